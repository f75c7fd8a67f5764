// Texts the window and the command line share.
#pragma once

namespace torvel::session::texts {

// Captions of the message boxes.
inline constexpr const char* kErrorCaption = "Критическая ошибка!";
inline constexpr const char* kInfoCaption = "Информация";

}  // namespace torvel::session::texts
