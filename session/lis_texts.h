// Texts of the link to the laboratory information system (LIS).
#pragma once

namespace torvel::session::lis_texts {

inline constexpr const char* kSendToLis = "Отправить в ЛИС";
inline constexpr const char* kStateWaiting = "В очереди";
inline constexpr const char* kStateSent = "Отправлено";
inline constexpr const char* kStateFailed = "Ошибка";
// The status bar's panel: "ЛИС: отправлено 12, в очереди 1, ошибок 0".
inline constexpr const char* kPanel = "ЛИС: отправлено %1, в очереди %2, ошибок %3";
inline constexpr const char* kPanelOff = "ЛИС: выключена";
inline constexpr const char* kLookupOff = "Связь с ЛИС выключена в настройках.";
inline constexpr const char* kLinkStopped = "Связь с ЛИС остановлена";
inline constexpr const char* kLinkBusy = "Связь с ЛИС занята другим обменом";
inline constexpr const char* kStudyGone = "Исследование удалено из базы, отправлять нечего";

}  // namespace torvel::session::lis_texts
