// Texts the window and the command line share.
#pragma once

#include <QString>

#include <string_view>

namespace torvel::session::texts {

// Captions of the message boxes.
inline constexpr const char* kErrorCaption = "Критическая ошибка!";
inline constexpr const char* kInfoCaption = "Информация";

}  // namespace torvel::session::texts

namespace torvel::session {

// The lower layers' texts are UTF-8.
inline QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace torvel::session
