// Texts of the device links shown to the user.
#pragma once

namespace torvel::device::texts {

inline constexpr const char* kOpenPortError = "Ошибка открытия порта: COM";  // + digit + "!"
inline constexpr const char* kPortConnected = "Соединен с портом: COM";      // + digit
inline constexpr const char* kPortClosed = "Отключен порт: COM";             // + digit
inline constexpr const char* kNoAnswer = "Не отвечает коагулометр!\r Проверьте подключение!";
inline constexpr const char* kNotConnected = "    прибор    \r\nне подключен";
inline constexpr const char* kNoServerAddress = "Не введен адрес сервера!";
inline constexpr const char* kNoServerPort = "Не введен порт сервера!";
inline constexpr const char* kCannotConnect = "Не удается соединиться с указанным сервером";
inline constexpr const char* kWifiConnected = "Соединен по Wi-Fi";
inline constexpr const char* kWifiDisconnected = "Нет Соединения";
inline constexpr const char* kWifiClosed = "Соединение Wi-Fi с прибором закрыто!";
inline constexpr const char* kSendFailed = "Не получилось отправить сообщение прибору!";

}  // namespace torvel::device::texts
