// Texts of the sensor set-up and the device test.
#pragma once

namespace torvel::device::texts {

inline constexpr const char* kNoAnswerFiveTimes = "От прибора нет ответа более 5 раз подряд!";
inline constexpr const char* kSweepFailed = "Поиск  резонансной частоты завершился неудачей!";
inline constexpr const char* kGuideLevel = "Настройка уровня графика";
inline constexpr const char* kGuideFrequency = "Настройка резонансной частоты";
inline constexpr const char* kGuideWaterLevel = "Подстройка уровня сигнала";
inline constexpr const char* kFrequencyOutOfRange =
    "Прибор сообщает частоту вне диапазона 2000–4000. Настройка остановлена: проверьте прибор и "
    "задайте частоту вручную.";
inline constexpr const char* kWaterPrompt = "Опустите датчик в воду и нажмите \"ДА\"";
inline constexpr const char* kCalibrationDone = "Калибровка окончена!";
inline constexpr const char* kDeviceReady = "Прибор готов!";

inline constexpr const char* kManualLevel =
    "Используя стрелки вверх/вниз уровня сигнала, установите амплитуду графика на 500±25 о.е.";
inline constexpr const char* kManualFrequency = "Найдите резонансную частоту";
inline constexpr const char* kManualLiquid =
    "Поместите в термостат кювету с калибровочной жидкостью, изменяя уровень сигнала, установите амплитуду "
    "графика на 50±25 о.е.";
inline constexpr const char* kGlycerolPrompt =
    "Установите в термостат кювету с глицерином, дождитесь выхода графика на \"плато\"";
inline constexpr const char* kGlycerolLower = "Опустите чувствительность во вкладке калибровка";
inline constexpr const char* kGlycerolRaise = "Поднимите чувствительность во вкладке калибровка";
inline constexpr const char* kGlycerolDone = "Подстройка чувствительности окончена!";

}  // namespace torvel::device::texts
