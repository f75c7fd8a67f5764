#include "reports/chart_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <string>

#include "core/safe_file.h"

namespace torvel::reports {

namespace {

constexpr const char* kFormat = "torvel-chart";
constexpr int kVersion = 1;

}  // namespace

bool writeChartFile(const std::filesystem::path& file, const ChartFile& chart, std::string* error) {
    QJsonArray series;
    for (const auto& s : chart.series) {
        QJsonArray points;
        for (const QPointF& p : s.data) {
            points.append(QJsonArray{p.x(), p.y()});
        }
        QJsonObject o{{QStringLiteral("name"), s.name},
                      {QStringLiteral("kind"), s.points ? QStringLiteral("points") : QStringLiteral("line")},
                      {QStringLiteral("pen"), QJsonObject{{QStringLiteral("width"), s.width},
                                                          {QStringLiteral("colour"), s.colour},
                                                          {QStringLiteral("style"), s.style}}},
                      {QStringLiteral("points"), points}};
        if (!s.labels.isEmpty()) {
            o.insert(QStringLiteral("labels"), QJsonArray::fromStringList(s.labels));
        }
        series.append(o);
    }
    const QJsonObject root{{QStringLiteral("format"), QString::fromLatin1(kFormat)},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("title"), chart.title},
                           {QStringLiteral("series"), series}};
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    const std::string problem =
        writeFileAtomically(file, {bytes.constData(), static_cast<std::size_t>(bytes.size())});
    if (!problem.empty() && error != nullptr) {
        *error = problem;
    }
    return problem.empty();
}

ChartFileRead readChartFile(const std::filesystem::path& file) {
    ChartFileRead out;
    const auto read = readFileLimited(file, kMaxChartFileBytes);
    if (!read.ok()) {
        out.error = read.error;
        return out;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(read.bytes), &parse);
    const QJsonObject root = doc.object();
    if (parse.error != QJsonParseError::NoError ||
        root.value(QStringLiteral("format")).toString() != kFormat) {
        out.error = "Это не файл графика программы (*.tvchart)";
        return out;
    }
    const QJsonValue version = root.value(QStringLiteral("version"));
    if (version.toInteger(0) > kVersion) {
        out.error = "Файл графика записан более новой версией программы";
        return out;
    }
    if (version.toInteger(0) != kVersion) {
        out.error = "Файл графика повреждён: неверный номер версии формата";
        return out;
    }
    // Anything but a list of series objects is a damaged file, not an empty chart
    // (an empty chart would clear the one shown).
    const QJsonValue list = root.value(QStringLiteral("series"));
    if (!list.isArray()) {
        out.error = "Файл графика повреждён: в нём нет списка рядов (series)";
        return out;
    }
    out.chart.title = root.value(QStringLiteral("title")).toString();
    std::size_t total = 0;
    int number = 0;
    for (const auto& value : list.toArray()) {
        ++number;
        if (!value.isObject()) {
            out.error = "Файл графика повреждён: ряд " + std::to_string(number) + " не описан";
            out.chart = {};
            return out;
        }
        const QJsonObject o = value.toObject();
        ChartFileSeries s;
        s.name = o.value(QStringLiteral("name")).toString();
        s.points = o.value(QStringLiteral("kind")).toString() == QStringLiteral("points");
        const QJsonObject pen = o.value(QStringLiteral("pen")).toObject();
        s.width = pen.value(QStringLiteral("width")).toInteger(1);
        s.colour = pen.value(QStringLiteral("colour")).toInteger(255);
        s.style = pen.value(QStringLiteral("style")).toInteger(1);
        for (const auto& p : o.value(QStringLiteral("points")).toArray()) {
            const QJsonArray xy = p.toArray();
            const double x = xy.at(0).toDouble(NAN), y = xy.at(1).toDouble(NAN);
            // The limit is on the whole file: the series where it runs out is not to blame.
            if (++total > kMaxChartFilePoints) {
                out.error =
                    "Файл графика повреждён: в нём больше " + std::to_string(kMaxChartFilePoints) + " точек";
                out.chart = {};
                return out;
            }
            if (xy.size() != 2 || !std::isfinite(x) || !std::isfinite(y)) {
                out.error = "Файл графика повреждён: неверная точка в ряде «" + s.name.toStdString() + "»";
                out.chart = {};
                return out;
            }
            s.data.emplace_back(x, y);
        }
        for (const auto& l : o.value(QStringLiteral("labels")).toArray()) {
            s.labels << l.toString();
        }
        out.chart.series.push_back(std::move(s));
    }
    return out;
}

}  // namespace torvel::reports
