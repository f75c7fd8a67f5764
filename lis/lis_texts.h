// Texts of the laboratory information system's links shown to the user.
#pragma once

namespace torvel::lis::texts {

// ASTM: the E1381 link and the records.
inline constexpr const char* kAstmNoReply = "ЛИС не ответила за 15 с";
inline constexpr const char* kAstmFrameRejected = "ЛИС отвергла кадр 7 раз (6 повторов)";
inline constexpr const char* kAstmBusy = "ЛИС занята и не принимает связь";
inline constexpr const char* kAstmLineTaken = "ЛИС не уступает линию";
inline constexpr const char* kAstmNotSent = "Передача в ЛИС не начата: предыдущая ещё идёт";
inline constexpr const char* kAstmEmpty = "Нечего передавать в ЛИС";
inline constexpr const char* kAstmReceiveTimeout = "Передача от ЛИС прервана: нет кадра 30 с";
inline constexpr const char* kAstmPatientNotFound = "ЛИС не знает пациента с этим номером истории болезни";
inline constexpr const char* kAstmWrongPatient = "ЛИС прислала данные другого пациента";

// Both protocols: the link and the answer.
inline constexpr const char* kLinkNoConnection = "Нет связи с ЛИС";
inline constexpr const char* kLinkDropped = "Связь с ЛИС прервана";
inline constexpr const char* kLinkNoReply = "ЛИС не ответила за %1 с";  // %1: seconds
inline constexpr const char* kHl7Rejected = "ЛИС отклонила сообщение";  // + " (AE)" and its text

}  // namespace torvel::lis::texts
