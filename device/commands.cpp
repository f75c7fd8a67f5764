/*
 * Builds the parameterised command texts, either by formatting numbers with fixed zero padding or
 * by joining the texts of input fields.
 */
#include "device/commands.h"

#include <cstdio>

namespace torvel::device::commands {

namespace {
std::string padded(const char* prefix, int value, int width) {
    char buf[32];
    // %0*d takes the width as an argument: setR1(7) gives "R1=007". Longer values are not cut, so
    // setR1(1234) gives "R1=1234".
    std::snprintf(buf, sizeof buf, "%s%0*d", prefix, width, value);
    return buf;
}
}  // namespace

std::string setR1(int value) {
    return padded("R1=", value, 3);
}

std::string setFrequency(int value) {
    return padded("Freq=", value, 6);
}

std::string setR2(std::string_view fieldText, int value) {
    // The padding is chosen from value, not from the length of fieldText, so the two must agree.
    const char* pad = value < 10 ? "00" : value < 100 ? "0" : "";
    return "R2=" + std::string(pad) + std::string(fieldText);
}

std::string setTemperature(std::string_view whole, std::string_view tenths) {
    return "T=" + std::string(whole) + "," + std::string(tenths);
}

}  // namespace torvel::device::commands
