// Texts of the main window.
#pragma once

namespace torvel::app::texts {

inline constexpr const char* kApplicationTitle = "Программа контроля свёртываемости крови";
inline constexpr const char* kCaptionPrefix = "Программа контроля свёртываемости крови Торвел - ";
inline constexpr const char* kCaptionPatients = "[Список пациентов]";
// Captions of the message boxes.
inline constexpr const char* kErrorCaption = "Критическая ошибка!";
inline constexpr const char* kInfoCaption = "Информация";

inline constexpr const char* kWeekdays[] = {"Воскресенье", "Понедельник", "Вторник", "Среда",
                                            "Четверг",     "Пятница",     "Суббота"};
inline constexpr const char* kDatePanel = "Дата: ";
inline constexpr const char* kTimePanel = "Время: ";
inline constexpr const char* kRunningPanel = "Программа работает: ";
inline constexpr const char* kStudyClockPanel = "Исследование 1: ";

}  // namespace torvel::app::texts
