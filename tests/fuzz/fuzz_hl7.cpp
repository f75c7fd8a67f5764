// What a laboratory system may send us: the bytes, cut into reads at points the input chooses,
// go through the MLLP reader, and each message (and the whole input) through the reply parsers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lis/hl7.h"
#include "lis/mllp.h"

namespace {

void parseReplies(std::string_view text) {
    std::string error;
    const auto ack = torvel::lis::parseAck(text, &error);
    if (!ack && error.empty()) {
        __builtin_trap();  // a refused reply always says why
    }
    error.clear();
    const auto patient = torvel::lis::parseRspK22(text, "12^3", &error);
    if (patient ? patient->id != "12^3" : error.empty()) {
        __builtin_trap();  // only the patient asked for, or a reason
    }
    if (const auto m = torvel::lis::parseHl7(text)) {
        for (const auto& s : m->segments) {
            if (s.fields.size() > torvel::lis::kHl7MaxFields) {
                __builtin_trap();
            }
            const auto value = m->value(s, 3, 1);
            if (torvel::lis::hl7Unescape(torvel::lis::hl7Escape(value)) != value) {
                __builtin_trap();  // escaping is undone exactly
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    parseReplies(all);
    constexpr std::size_t kMax = 256;
    torvel::lis::MllpReader reader(kMax);
    std::size_t at = 0;
    while (at < size) {
        // One control byte: how many bytes the next read brings.
        const std::uint8_t control = data[at++];
        const std::size_t take = std::min<std::size_t>(1 + (control & 0x3F), size - at);
        reader.feed(all.substr(at, take));
        at += take;
        while (auto m = reader.next()) {
            if (m->size() > kMax) {
                __builtin_trap();  // never more than the limit
            }
            parseReplies(*m);
        }
    }
    return 0;
}
