// Texts of the laboratory information system (LIS) in the window: the settings group,
// the status bar's panel and the patient look-up (the session's own texts are in
// session/lis_texts.h).
#pragma once

namespace torvel::app::lis_window_texts {

inline constexpr const char* kGroup = "ЛИС (лабораторная информационная система)";
inline constexpr const char* kEnabled = "Связь с ЛИС";
inline constexpr const char* kProtocol = "Протокол:";
inline constexpr const char* kProtocolHl7 = "HL7 v2.5.1 (MLLP, TCP)";
inline constexpr const char* kProtocolAstm = "ASTM E1394 (E1381)";
inline constexpr const char* kHost = "Адрес сервера ЛИС:";
inline constexpr const char* kPort = "Порт:";
inline constexpr const char* kDevice = "Последовательный порт (ASTM):";
inline constexpr const char* kDevicePlaceholder = "пусто — по TCP";
inline constexpr const char* kDeviceHint =
    "Устройство последовательного порта, например /dev/ttyUSB0; пусто — по TCP";
inline constexpr const char* kConnection = "Соединение:";
inline constexpr const char* kPersistent = "одно, постоянно открытое";
inline constexpr const char* kPerMessage = "новое для каждого сообщения";
inline constexpr const char* kReply = "Ожидание ответа ЛИС:";
inline constexpr const char* kRetryCeiling = "Наибольший интервал повтора:";
inline constexpr const char* kSecondsSuffix = " с";
inline constexpr const char* kAutoSend = "Отправлять законченные исследования автоматически";
inline constexpr const char* kAttachment = "Приложить:";
inline constexpr const char* kAttachNone = "ничего";
inline constexpr const char* kAttachCurve = "график (PNG)";
inline constexpr const char* kAttachReport = "протокол (PDF)";
inline constexpr const char* kCharset = "Кодировка (ASTM):";
inline constexpr const char* kFacility = "Учреждение-отправитель:";
inline constexpr const char* kReceivingApplication = "Приложение-получатель:";
inline constexpr const char* kReceivingFacility = "Учреждение-получатель:";

inline constexpr const char* kLookup = "Запросить в ЛИС";
inline constexpr const char* kLookupHint = "Заполнить данные пациента по номеру истории болезни из ЛИС";
inline constexpr const char* kLookupRunning = "Запрос в ЛИС…";
inline constexpr const char* kLookupNoNumber = "Введите номер истории болезни для запроса в ЛИС.";
inline constexpr const char* kLookupFound = "Данные пациента получены из ЛИС: проверьте их и сохраните.";
inline constexpr const char* kLookupOtherPatient =
    "ЛИС ответила данными другого пациента (история болезни %1): поля оставлены без изменений.";
inline constexpr const char* kLookupNotFound = "ЛИС не нашла пациента с этим номером истории болезни.";

inline constexpr const char* kQueued = "Исследований поставлено в очередь отправки в ЛИС: %1";

inline constexpr const char* kPanelName = "Очередь отправки в ЛИС";

}  // namespace torvel::app::lis_window_texts
