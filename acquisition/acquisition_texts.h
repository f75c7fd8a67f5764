// Texts of the study runs shown to the user.
#pragma once

namespace torvel::acquisition::texts {

inline constexpr const char* kNoPort = "Не открыт COM-порт для соединения!";
inline constexpr const char* kNoAnswer = "Не отвечает коагулометр!\r Проверьте подключение!";
inline constexpr const char* kStudyEnded = "Исследование окончено, удалите кювету, очистите иглу";
inline constexpr const char* kDeviceMissing1 = "Внимание! Устройство \"ОРБИТ\" не найдено !!!";
inline constexpr const char* kDeviceMissing2 = "Внимание! Устройство \"ЛИРА-7\" не найдено !!!";
inline constexpr const char* kNoValue = "XXX";

}  // namespace torvel::acquisition::texts
