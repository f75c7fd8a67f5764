// The command vocabulary of the analyser (texts in UTF-8; frames are Windows-1251).
#pragma once

#include <string>
#include <string_view>

namespace torvel::device::commands {

inline constexpr std::string_view kSend = "Send";
inline constexpr std::string_view kLedOn = "LED=1";
inline constexpr std::string_view kLedOff = "LED=0";
inline constexpr std::string_view kHeatOn = "Heat=1";
inline constexpr std::string_view kHeatOff = "Heat=0";
inline constexpr std::string_view kLcdStudy1 = "LCD1=  Исследование !";
inline constexpr std::string_view kLcdStudy2 = "LCD1=Исследование!";
inline constexpr std::string_view kLcdIdle = "LCD1=Zuvavozororidiz!";
inline constexpr std::string_view kLcdCalibration = "LCD1=Идет калибровка!";
inline constexpr std::string_view kSaveSet = "SAVESET";
inline constexpr std::string_view kReset = "RESET";

// "R1=" with the value zero-padded to three digits (000..255).
[[nodiscard]] std::string setR1(int value);
// "Freq=" with the value zero-padded to six digits.
[[nodiscard]] std::string setFrequency(int value);
// "R2=" with the field text padded by "00" below 10 and "0" below 100.
[[nodiscard]] std::string setR2(std::string_view fieldText, int value);
// "T=" + whole degrees + "," + tenths, from the texts of the two fields.
[[nodiscard]] std::string setTemperature(std::string_view whole, std::string_view tenths);

}  // namespace torvel::device::commands
