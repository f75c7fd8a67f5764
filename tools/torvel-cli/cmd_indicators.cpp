// torvel-cli indicators: the indicators of one curve, as a stored or a live pass.
#include <iostream>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "core/curve_file.h"
#include "core/indicator_texts.h"
#include "core/indicators.h"
#include "core/number_text.h"

namespace torvel::cli {

namespace {

void printJson(const IndicatorFields& fields) {
    std::cout << "{\n";
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto& f = fields[static_cast<std::size_t>(k - 1)];
        std::cout << "  \"" << slotInfo(k).field << "\": " << (f ? roundTripText(*f) : std::string("null"))
                  << (k < kSlotCount ? ",\n" : "\n");
    }
    std::cout << "}\n";
}

}  // namespace

int runIndicators(ArgList args) {
    const bool live = args.takeFlag("--live");
    const bool text = args.takeFlag("--text");
    IndicatorSettings settings;
    for (const auto& s : args.takeAll("--setting")) {
        const auto eq = s.find('=');
        const std::string message = eq == std::string::npos
                                        ? "Параметр расчёта задаётся как ИМЯ=ЗНАЧЕНИЕ: \"" + s + "\""
                                        : setIndicatorSetting(settings, s.substr(0, eq), s.substr(eq + 1));
        if (!message.empty()) {
            std::cerr << message << "\n";
            return kExitUsage;
        }
    }
    std::string error;
    const auto files = args.positionals(error);
    if (!error.empty() || files.size() != 1) {
        std::cerr << (error.empty() ? "Нужно указать один файл кривой" : error) << "\n"
                  << "torvel-cli indicators [--live] [--text] [--setting ИМЯ=ЗНАЧЕНИЕ ...] ФАЙЛ\n";
        return kExitUsage;
    }

    const auto read = readCurveFile(files.front());
    if (!read.error.empty()) {
        std::cerr << read.error << "\n";
        return kExitFailure;
    }
    const auto& curve = read.curve;
    if (curve.samples.empty()) {
        std::cerr << "В файле нет ни одного отсчёта: " << files.front() << "\n";
        return kExitFailure;
    }
    if (curve.truncated) {
        std::cerr << "Внимание: в кривой " << curve.storedCount << " отсчётов, учтены первые " << kMaxSamples
                  << "\n";
    }

    IndicatorEngine engine([&settings] { return settings; });
    IndicatorCells cells;
    if (live) {
        TA time{};
        DA data{};
        const int count = static_cast<int>(curve.samples.size());
        for (int i = 0; i < count; ++i) {
            time[i] = liveSampleTime(i);
            data[i] = curve.samples[static_cast<std::size_t>(i)];
        }
        engine.setLiveDisplay(1, &cells);
        engine.SalcTekPokaz(1, count - 1, time, data);
    } else {
        CurveBuffers buffers;
        fillRecalcBuffers(curve, buffers);
        engine.setStoredDisplay(&cells);
        engine.SalcBasePokaz(buffers);
    }
    const auto fields = fieldsToStore(engine.state(), cells);
    if (text) {
        printIndicatorTable(fields);
    } else {
        printJson(fields);
    }
    return kExitOk;
}

}  // namespace torvel::cli
