// Texts of the main window.
#pragma once

#include "session/session_texts.h"

namespace torvel::app::texts {

inline constexpr const char* kApplicationTitle = "Программа контроля свёртываемости крови";
inline constexpr const char* kCaptionPrefix = "Программа контроля свёртываемости крови Торвел - ";
inline constexpr const char* kCaptionPatients = "[Список пациентов]";
// Captions of the message boxes.
using session::texts::kErrorCaption;
using session::texts::kInfoCaption;

// The exit dialog; a running study is named before the question.
inline constexpr const char* kExitQuestion = "Вы уверены, что хотите закрыть программу?";
inline constexpr const char* kExitStudyRunning =
    "Идет исследование на анализаторе %1. При закрытии программы оно будет остановлено: точки, "
    "записанные до сих пор, останутся в базе данных вместе с рассчитанными по ним показателями.";
inline constexpr const char* kExitStudiesRunning =
    "Идут исследования на анализаторах 1 и 2. При закрытии программы они будут остановлены: точки, "
    "записанные до сих пор, останутся в базе данных вместе с рассчитанными по ним показателями.";

// A study started with no current patient.
inline constexpr const char* kNoPatientCaption = "Запуск исследования";
inline constexpr const char* kNoPatient =
    "Исследование не начато: не выбран пациент, для которого оно проводится.\rДобавить нового пациента?";

inline constexpr const char* kWeekdays[] = {"Воскресенье", "Понедельник", "Вторник", "Среда",
                                            "Четверг",     "Пятница",     "Суббота"};
inline constexpr const char* kDatePanel = "Дата: ";
inline constexpr const char* kTimePanel = "Время: ";
inline constexpr const char* kRunningPanel = "Программа работает: ";
inline constexpr const char* kStudyClockPanel = "Исследование 1: ";

}  // namespace torvel::app::texts
