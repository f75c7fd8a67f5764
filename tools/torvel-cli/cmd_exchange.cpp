// torvel-cli export | import: a stored study's curve as a worksheet, and a
// worksheet's curve stored as a new study with the indicators of the live pass.
#include <QBuffer>
#include <QImage>

#include <iostream>

#include "acquisition/io/database_store.h"
#include "charts/pens.h"
#include "charts/stored_chart.h"
#include "cli_charts.h"
#include "cli_common.h"
#include "commands.h"
#include "core/calc_settings.h"
#include "core/safe_file.h"
#include "db/patients.h"
#include "db/seed.h"
#include "db/studies.h"
#include "reports/chart_file.h"
#include "reports/curve_import.h"
#include "reports/curve_sheet.h"
#include "reports/stored_report.h"
#include "reports/stored_set.h"

namespace torvel::cli {

namespace {

constexpr const char* kExportUsage =
    "torvel-cli export [--home ПАПКА] --study ID (--xls ФАЙЛ | --jpeg ФАЙЛ | --chart ФАЙЛ ...)";
constexpr const char* kImportUsage = "torvel-cli import [--home ПАПКА] ФАЙЛ --patient NN [--period K]";

std::optional<qint64> wholeNumber(const std::optional<std::string>& text) {
    bool ok = false;
    const qint64 v = text ? QString::fromStdString(*text).toLongLong(&ok) : 0;
    return ok ? std::optional(v) : std::nullopt;
}

}  // namespace

int runExport(ArgList args) {
    const auto folder = takeProgramFolder(args);
    const auto id = wholeNumber(args.take("--study"));
    const auto xls = args.take("--xls");
    const auto jpeg = args.take("--jpeg");
    const auto chartFile = args.take("--chart");
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, kExportUsage, rest)) {
        return kExitUsage;
    }
    if (!id || (!xls && !jpeg && !chartFile)) {
        std::cerr << "Укажите исследование и хотя бы один файл.\nИспользование: " << kExportUsage << "\n";
        return kExitUsage;
    }
    const auto database = openProgramDatabase(folder);
    const auto study = db::StudyRepository(*database).get(*id);
    if (!study) {
        std::cerr << "Исследование " << *id << " не найдено\n";
        return kExitFailure;
    }
    const NamesTable names = readNamesTable(folder);
    const auto set = reports::loadStoredSet(*database, {*id}, names, kSep);
    const auto& samples = set.studies.front().samples;
    std::string error;
    if (xls) {
        std::vector<reports::CurvePoint> points;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // A stored curve's own times, as the window saves it: 0, 0.1, 0.2 …
            points.push_back({storedSampleTime(static_cast<int>(i)), static_cast<double>(samples[i])});
        }
        if (!reports::writeCurveSheet(*xls, points, &error)) {
            std::cerr << error << "\n";
            return kExitFailure;
        }
        std::cout << "Записано точек: " << points.size() << " в " << *xls << "\n";
    }
    if (jpeg || chartFile) {
        // The study as "Графики" shows it: its curve and its labelled points.
        charts::ChartView chart;
        drawStoredChart(chart, set, readConfSettings(folder).conf, kSep, 45);
        if (jpeg) {
            const QImage picture =
                chart.render(QSize(reports::kChartPictureWidth, reports::kChartPictureHeight));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            (void)picture.save(&buffer, "JPG", 95);
            const std::string problem =
                writeFileAtomically(*jpeg, {bytes.constData(), static_cast<std::size_t>(bytes.size())});
            if (!problem.empty()) {
                std::cerr << problem << "\n";
                return kExitFailure;
            }
            std::cout << "Рисунок: " << *jpeg << "\n";
        }
        if (chartFile) {
            reports::ChartFile file{chart.title(), {}};
            for (const int series : {0, charts::kStoredSlots}) {
                reports::ChartFileSeries s;
                s.name = series == 0 ? QStringLiteral("LineSeries1") : QStringLiteral("DotSeries1");
                s.points = series != 0;
                const auto stored = charts::storedPen(chart.pen(series));
                s.width = stored.width;
                s.colour = series == 0 ? stored.colour : charts::colourValue(chart.pointColour(series));
                s.style = stored.style;
                for (int i = 0; i < chart.pointCount(series); ++i) {
                    s.data.push_back(chart.point(series, i));
                }
                s.labels = s.points ? chart.labels(series) : QStringList();
                file.series.push_back(std::move(s));
            }
            if (!reports::writeChartFile(*chartFile, file, &error)) {
                std::cerr << error << "\n";
                return kExitFailure;
            }
            std::cout << "График: " << *chartFile << "\n";
        }
    }
    return kExitOk;
}

int runImport(ArgList args) {
    const auto folder = takeProgramFolder(args);
    const auto patient = wholeNumber(args.take("--patient"));
    const auto periodText = args.take("--period");
    const auto period = periodText ? wholeNumber(periodText) : std::optional<qint64>(0);
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 1, kImportUsage, rest)) {
        return kExitUsage;
    }
    if (!patient || !period || *period < 0 || *period >= static_cast<qint64>(db::periodNames().size())) {
        std::cerr << "Укажите пациента (--patient NN) и период 0.." << db::periodNames().size() - 1
                  << " (--period K).\nИспользование: " << kImportUsage << "\n";
        return kExitUsage;
    }
    const auto read = reports::readCurveSheet(rest.front());
    if (!read.error.empty()) {
        std::cerr << rest.front() << ": " << read.error << ". Ничего не сохранено.\n";
        return kExitFailure;
    }
    std::vector<std::string> notices;
    const auto files = readConfSettings(folder);
    const IniFile* conf = files.confFile();
    const auto settings = readIndicatorSettings(conf, &notices);
    IndicatorEngine engine([&settings] { return settings; });
    IndicatorCells cells;
    const auto imported = reports::importCurve(read.points, engine, cells);
    if (!imported.error.empty()) {
        std::cerr << rest.front() << ": " << imported.error << ". Ничего не сохранено.\n";
        return kExitFailure;
    }
    const auto database = openProgramDatabase(folder);
    if (!db::PatientRepository(*database).get(*patient)) {
        std::cerr << "Пациент " << *patient << " не найден. Ничего не сохранено.\n";
        return kExitFailure;
    }
    acquisition::io::DatabaseStudyStore store(*database, [nn = *patient] { return nn; });
    std::int64_t row = 0;
    const auto result = store.storeStudy(static_cast<int>(*period), imported.blob, imported.fields, row);
    if (!result.ok) {
        std::cerr << "Ошибка записи в базу данных: " << result.error << "\n";
        return kExitFailure;
    }
    std::cout << "Сохранено исследование " << row << ": точек " << imported.points.size() << "\n";
    printIndicatorTable(imported.fields);
    return kExitOk;
}

}  // namespace torvel::cli
