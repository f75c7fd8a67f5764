// Texts of the HL7 side: the reasons a reply of the LIS is not taken (shown with the queue's
// entry or under the patient dialog), and the fixed texts our messages carry.
#pragma once

namespace torvel::lis {

inline constexpr const char* kHl7Empty = "Пустой ответ ЛИС";
inline constexpr const char* kHl7TooLong = "Ответ ЛИС слишком длинный";
inline constexpr const char* kHl7NoMsh = "Ответ ЛИС не является сообщением HL7 (нет сегмента MSH)";
inline constexpr const char* kHl7BadDelimiters = "Ответ ЛИС: неверные разделители в сегменте MSH";
inline constexpr const char* kHl7NotAck = "Ответ ЛИС не является подтверждением (ACK)";
inline constexpr const char* kHl7NoMsa = "В ответе ЛИС нет сегмента MSA";
inline constexpr const char* kHl7BadAckCode = "Неизвестный код подтверждения ЛИС";
inline constexpr const char* kHl7PatientNotFound = "Пациент не найден в ЛИС";
inline constexpr const char* kHl7AnotherPatient = "ЛИС ответила данными другого пациента";
inline constexpr const char* kHl7QueryRejected = "ЛИС отклонила запрос";

// OBR-4: the study as one ordered service, in the local coding.
inline constexpr const char* kHl7ServiceCode = "COAG";
inline constexpr const char* kHl7ServiceText = "Исследование гемостаза";
// The attachment's OBX-3.
inline constexpr const char* kHl7CurveCode = "CURVE";
inline constexpr const char* kHl7CurveText = "Кривая исследования";
inline constexpr const char* kHl7ReportCode = "REPORT";
inline constexpr const char* kHl7ReportText = "Протокол исследования";

}  // namespace torvel::lis
