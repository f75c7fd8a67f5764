// Settings files in any encoding; what is written back reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/conf_settings.h"
#include "core/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ini = torvel::IniFile::decode({reinterpret_cast<const char*>(data), size});
    if (!ini) {
        return 0;
    }
    torvel::ConfSettings conf;
    std::vector<std::string> notices;
    conf.read(*ini, &notices);
    torvel::IniFile out = *ini;
    conf.write(out);
    const std::string text = out.text();
    if (torvel::IniFile::parse(text).text() != text) {
        __builtin_trap();  // a written file must read back as itself
    }
    return 0;
}
