// Texts of the data layer shown to the user.
#pragma once

namespace torvel::db::texts {

// User-facing messages of the database merge and copy, kept as constant C strings in one
// namespace; two of them end in a carriage return and four end in a colon and a space.
inline constexpr const char* kMergeStructure = "Структура файла не сообветствует базе данных ЛИРА-7!";
inline constexpr const char* kMergeDone = "Добавление данных из новой базы успешно завершено!\r";
inline constexpr const char* kMergeAddedPatients = "Добавлено новых пациентов: ";
inline constexpr const char* kMergeAddedStudies = "Добавлено новых исследований: ";
inline constexpr const char* kMergeSamePatients = "Число одинаковых пациентов: ";
inline constexpr const char* kMergeSameStudies = "Число одинаковых исследований: ";
inline constexpr const char* kCopySaved = "Копия базы данных успешно сохранена вами в файле:\r";

}  // namespace torvel::db::texts
