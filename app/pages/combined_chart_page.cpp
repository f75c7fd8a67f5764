#include "app/pages/combined_chart_page.h"

#include <algorithm>

#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/app_state.h"
#include "app/study_runs.h"
#include "charts/live_points.h"
#include "charts/pens.h"

namespace torvel::app {

CombinedChartPage::CombinedChartPage(AppContext& context, StudyRunSet& runs, QWidget* parent)
    : QWidget(parent),
      context_(context),
      chart_(new charts::ChartView(this)),
      grid_(new charts::ComparisonGrid(this)),
      labels_(new QCheckBox(QStringLiteral("Подпись точек"), this)) {
    auto* layout = new QVBoxLayout(this);
    chart_->setObjectName(QStringLiteral("Chart_Three_Issl"));
    chart_->setChartName(QStringLiteral("Общий график"));
    chart_->setTitle(QStringLiteral("Общий график двух текущих исследований"));
    chart_->setXRange(0, 60);
    chart_->setYRange(0, 1000);
    chart_->setYGrowth(true);
    const QColor pointColours[] = {QColor(Qt::blue), QColor(0xFF, 0x80, 0x00)};
    const QColor lineColours[] = {QColor(Qt::red), QColor(0x80, 0x00, 0x80)};
    for (int n = 1; n <= kSlots; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        curves_[i] = chart_->addLine(QPen(lineColours[i], 3));
        dots_[i] = chart_->addPoints(pointColours[i]);
    }
    chart_->setCursorShown(false);
    layout->addWidget(chart_, 1);

    labels_->setObjectName(QStringLiteral("CheckBox_Label_Point_Three_Issl"));
    labels_->setToolTip(QStringLiteral("Отобразить подписи точек на графике"));
    labels_->setChecked(context_.settings.conf.value("Chart_Three_Issl", "Label_Point") != 0);
    connect(labels_, &QCheckBox::toggled, this, [this](bool on) {
        context_.settings.conf.set("Chart_Three_Issl", "Label_Point", on ? 1 : 0);
        for (const int s : dots_) {
            chart_->setLabelsVisible(s, on);
        }
    });
    layout->addWidget(labels_);

    grid_->setObjectName(QStringLiteral("StringGrid_Three_Issl"));
    grid_->setDesignations(context_.settings.names);
    grid_->setColumnWidth(0, 130);
    grid_->setColumnWidth(1, 140);
    for (int c = 2; c < grid_->columnCount(); ++c) {
        grid_->setColumnWidth(c, grid_->fontMetrics().horizontalAdvance(QStringLiteral("100,0 мин.")) + 16);
    }
    grid_->setFixedHeight(grid_->horizontalHeader()->sizeHint().height() + 2 * 20 +
                          grid_->horizontalScrollBar()->sizeHint().height() + 6);
    layout->addWidget(grid_);

    for (int n = 1; n <= std::min(kSlots, runs.count()); ++n) {
        follow(n, runs.run(n));
    }
    connect(&runs, &StudyRunSet::comparisonAxis, this, [this](int max) { chart_->setXRange(0, max); });
}

void CombinedChartPage::follow(int n, StudyRun& run) {
    connect(&run, &StudyRun::started, this, [this, n, &run] { onStarted(n, run); });
    connect(&run, &StudyRun::liveCleared, this, [this, n, &run] {
        // The curve restarts here as on the live chart: the readings before the start was found stood
        // at time 0 and would draw a line up the axis.
        chart_->clear(curveSeries(n));
        chart_->clear(pointSeries(n));
        if (run.kind().combinedGridClearsWithCurve) {
            grid_->clearValues(n);
        }
    });
    connect(&run, &StudyRun::livePoint, this,
            [this, n](double x, double y) { chart_->addPoint(curveSeries(n), x, y); });
    connect(&run, &StudyRun::indicatorsShown, this, [this, n, &run] { refresh(n, run); });
}

void CombinedChartPage::onStarted(int n, const StudyRun& run) {
    const StudyHeader& h = run.header();
    // Each study in the colours of its live chart at its start, unless the two curves would look alike:
    // then the second one's takes a colour apart from the first one's.
    chart_->setPen(curveSeries(n), run.curvePen());
    chart_->setPointColour(pointSeries(n), run.pointColour());
    chart_->setPen(curveSeries(2),
                   charts::penApartFrom(chart_->pen(curveSeries(2)), chart_->pen(curveSeries(1))));
    chart_->clear(curveSeries(n));
    chart_->clear(pointSeries(n));
    grid_->clearValues(n);
    grid_->setStudy(n, h.surname, h.started);
    grid_->setHints(n, normTexts(h.norm, decimalSeparator()).hints);
}

void CombinedChartPage::refresh(int n, const StudyRun& run) {
    const char sep = decimalSeparator();
    grid_->setValues(n, run.cells(), run.header().intervals, sep);
    charts::showLivePoints(*chart_, pointSeries(n), run.cells(), sep, labels_->isChecked());
}

}  // namespace torvel::app
