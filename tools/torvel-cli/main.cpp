// torvel-cli: the program's jobs without the window.
#include <cstring>
#include <iostream>
#include <string_view>

#include "commands.h"

namespace {

constexpr std::string_view kUsage =
    "Использование:\n"
    "  torvel-cli indicators [--live] [--text] [--setting ИМЯ=ЗНАЧЕНИЕ ...] ФАЙЛ\n"
    "      показатели кривой из ФАЙЛа (по отсчёту в строке или блоб *.bin)\n";

struct Command {
    std::string_view name;
    int (*run)(torvel::cli::ArgList);
};

constexpr Command kCommands[] = {
    {"indicators", torvel::cli::runIndicators},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        (argc < 2 ? std::cerr : std::cout) << kUsage;
        return argc < 2 ? torvel::cli::kExitUsage : torvel::cli::kExitOk;
    }
    const std::string_view name = argv[1];
    for (const auto& cmd : kCommands) {
        if (cmd.name == name) {
            return cmd.run(torvel::cli::ArgList({argv + 2, argv + argc}));
        }
    }
    std::cerr << "Неизвестная команда: " << name << "\n" << kUsage;
    return torvel::cli::kExitUsage;
}
