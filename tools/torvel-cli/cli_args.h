// Command-line arguments of one torvel-cli command, taken option by option.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace torvel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class ArgList {
  public:
    explicit ArgList(std::vector<std::string> args) : args_(std::move(args)) {}

    // Removes and returns the first argument when it is not an option (a subcommand).
    std::optional<std::string> takeSubcommand();
    // Removes "--name" and says whether it was there.
    bool takeFlag(const std::string& name);
    // Removes every "--name VALUE" / "--name=VALUE" and returns the values in order.
    std::vector<std::string> takeAll(const std::string& name);
    // Whether "--name" (with or without "=VALUE") is among the arguments; nothing is taken.
    [[nodiscard]] bool has(const std::string& name) const;
    // The last value of "--name", if any.
    std::optional<std::string> take(const std::string& name);
    // What is left; an option still among it is an error.
    [[nodiscard]] std::vector<std::string> positionals(std::string& error) const;
    // An option given without its value.
    [[nodiscard]] const std::string& error() const { return error_; }

  private:
    std::vector<std::string> args_;
    std::string error_;
};

}  // namespace torvel::cli
