// The program's own chart file (*.tvchart): a chart's title and its series with
// their pens, points and point labels, as JSON:
//   {"format": "torvel-chart", "version": 1, "title": "…",
//    "series": [{"name": "LineSeries1", "kind": "line", "pen": {"width": 1, "colour": 255, "style": 1},
//                "points": [[0, 500], [0.1, 510], …], "labels": ["", "A1=…\r…", …]}, …]}
// "colour" is the settings files' colour value (red in the low byte), "style" their pen style code 1..6.
#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torvel::reports {

struct ChartFileSeries {
    QString name;
    bool points = false;  // a point series (kind "points") rather than a line
    long long width = 1;
    long long colour = 255;
    long long style = 1;
    std::vector<QPointF> data;
    QStringList labels;  // one a point, or none
};

struct ChartFile {
    QString title;
    std::vector<ChartFileSeries> series;
};

inline constexpr std::uintmax_t kMaxChartFileBytes = 16u << 20;
inline constexpr std::size_t kMaxChartFilePoints = 100000;

bool writeChartFile(const std::filesystem::path& file, const ChartFile& chart, std::string* error);

struct ChartFileRead {
    ChartFile chart;
    std::string error;  // in Russian; empty when the file was read
};
[[nodiscard]] ChartFileRead readChartFile(const std::filesystem::path& file);

}  // namespace torvel::reports
