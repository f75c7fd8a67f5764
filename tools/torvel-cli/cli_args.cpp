#include "cli_args.h"

#include <algorithm>

namespace torvel::cli {

std::optional<std::string> ArgList::takeSubcommand() {
    if (args_.empty() || args_.front().rfind("-", 0) == 0) {
        return std::nullopt;
    }
    std::string first = args_.front();
    args_.erase(args_.begin());
    return first;
}

bool ArgList::takeFlag(const std::string& name) {
    const auto it = std::find(args_.begin(), args_.end(), name);
    if (it == args_.end()) {
        return false;
    }
    args_.erase(it);
    return true;
}

std::vector<std::string> ArgList::takeAll(const std::string& name) {
    std::vector<std::string> values;
    const std::string prefix = name + "=";
    for (std::size_t i = 0; i < args_.size();) {
        if (args_[i] == name) {
            if (i + 1 >= args_.size()) {
                error_ = "У параметра " + name + " нет значения";
                args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            values.push_back(args_[i + 1]);
            args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i),
                        args_.begin() + static_cast<std::ptrdiff_t>(i + 2));
        } else if (args_[i].rfind(prefix, 0) == 0) {
            values.push_back(args_[i].substr(prefix.size()));
            args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return values;
}

bool ArgList::has(const std::string& name) const {
    return std::any_of(args_.begin(), args_.end(),
                       [&name](const std::string& a) { return a == name || a.rfind(name + "=", 0) == 0; });
}

std::optional<std::string> ArgList::take(const std::string& name) {
    auto values = takeAll(name);
    if (values.empty()) {
        return std::nullopt;
    }
    return values.back();
}

std::vector<std::string> ArgList::positionals(std::string& error) const {
    if (!error_.empty()) {
        error = error_;
        return {};
    }
    for (const auto& a : args_) {
        if (a.size() > 1 && a[0] == '-' && a != "--") {
            error = "Неизвестный параметр: " + a;
            return {};
        }
    }
    std::vector<std::string> rest;
    for (const auto& a : args_) {
        if (a != "--") {
            rest.push_back(a);
        }
    }
    return rest;
}

}  // namespace torvel::cli
