// Texts our own small laboratory system prints (the command line's listener).
#pragma once

namespace torvel::lis::listener_texts {

inline constexpr const char* kResult = "результат: исследование ";
inline constexpr const char* kPatient = ", пациент ";
inline constexpr const char* kRange = ", норма ";
inline constexpr const char* kNoRange = "не задана";
inline constexpr const char* kFlag = ", флаг ";
inline constexpr const char* kNoFlag = "нет";
inline constexpr const char* kMessage = "сообщение ";
inline constexpr const char* kAccepted = "принято: ";
inline constexpr const char* kRepeat = "повтор: сообщение ";
inline constexpr const char* kRepeatTail = " уже принято, подтверждено снова";
inline constexpr const char* kRejected = "отклонено по --reject-next";
inline constexpr const char* kRejectText = "Сообщение отклонено тестовой ЛИС";
inline constexpr const char* kBadMessage = "неверное сообщение: ";
inline constexpr const char* kUnsupported = "неподдерживаемый тип сообщения: ";
inline constexpr const char* kLookup = "запрос пациента ";
inline constexpr const char* kFound = ": найден ";
inline constexpr const char* kNotFound = ": не найден";
inline constexpr const char* kAttachment = "вложение ";
inline constexpr const char* kBadPatientLine =
    "Строка %d файла пациентов: ожидается "
    "НИБ|фамилия|имя|отчество|ГГГГММДД|M/F";

}  // namespace torvel::lis::listener_texts
