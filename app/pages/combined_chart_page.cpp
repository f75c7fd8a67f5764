#include "app/pages/combined_chart_page.h"
#include "app/run_pens.h"

#include <algorithm>

#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/session_names.h"
#include "charts/live_points.h"
#include "charts/pens.h"
#include "session/study_runs.h"

namespace torvel::app {

namespace {

// "Общий график двух текущих исследований", with the number of studies the chart holds.
QString chartTitle(int studies) {
    static const char* const kHowMany[] = {"двух", "трёх", "четырёх", "пяти", "шести", "семи", "восьми"};
    static_assert(std::size(kHowMany) == kMaxAnalysers - 1);
    const auto i = static_cast<std::size_t>(std::clamp(studies, 2, kMaxAnalysers) - 2);
    return QStringLiteral("Общий график %1 текущих исследований").arg(QString::fromUtf8(kHowMany[i]));
}

}  // namespace

CombinedChartPage::CombinedChartPage(AppContext& context, StudyRunSet& runs, QWidget* parent)
    : QWidget(parent),
      context_(context),
      chart_(new charts::ChartView(this)),
      grid_(new charts::ComparisonGrid(std::max(kMinSlots, runs.count()), this)),
      labels_(new QCheckBox(QStringLiteral("Подпись точек"), this)) {
    const int shown = grid_->rowCount();
    auto* layout = new QVBoxLayout(this);
    chart_->setObjectName(QStringLiteral("Chart_Three_Issl"));
    chart_->setChartName(QStringLiteral("Общий график"));
    chart_->setTitle(chartTitle(shown));
    chart_->setXRange(0, 60);
    chart_->setYRange(0, 1000);
    chart_->setYGrowth(true);
    // The first two in the colours of the two-analyser program, the others in their analyser's.
    const QColor pointColours[] = {QColor(Qt::blue), QColor(0xFF, 0x80, 0x00)};
    const QColor lineColours[] = {QColor(Qt::red), QColor(0x80, 0x00, 0x80)};
    for (int n = 1; n <= shown; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        const bool designed = i < std::size(lineColours);
        curves_.push_back(chart_->addLine(designed ? QPen(lineColours[i], 3) : curvePen(runs.run(n))));
        dots_.push_back(chart_->addPoints(designed ? pointColours[i] : pointColour(runs.run(n))));
    }
    keepCurvesApart();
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
    grid_->setFixedHeight(grid_->horizontalHeader()->sizeHint().height() + shown * 20 +
                          grid_->horizontalScrollBar()->sizeHint().height() + 6);
    layout->addWidget(grid_);

    for (StudyRun* run : runs.all()) {
        follow(run->number(), *run);
    }
    connect(&runs, &StudyRunSet::comparisonAxis, this, [this](int max) { chart_->setXRange(0, max); });
}

void CombinedChartPage::keepCurvesApart() {
    std::vector<QPen> before{chart_->pen(curves_.front())};
    for (std::size_t i = 1; i < curves_.size(); ++i) {
        chart_->setPen(curves_[i], charts::penApartFrom(chart_->pen(curves_[i]), before));
        before.push_back(chart_->pen(curves_[i]));
    }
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
    // Each study in the colours of its live chart at its start, unless two curves would look alike:
    // then the later one takes a colour apart from those before it.
    chart_->setPen(curveSeries(n), curvePen(run));
    chart_->setPointColour(pointSeries(n), pointColour(run));
    keepCurvesApart();
    chart_->clear(curveSeries(n));
    chart_->clear(pointSeries(n));
    grid_->clearValues(n);
    grid_->setStudy(n, h.surname, h.started);
    grid_->setHints(n, session::normTexts(h.norm, decimalSeparator()).hints);
}

void CombinedChartPage::refresh(int n, const StudyRun& run) {
    const char sep = decimalSeparator();
    grid_->setValues(n, run.cells(), run.header().intervals, sep);
    charts::showLivePoints(*chart_, pointSeries(n), run.cells(), sep, labels_->isChecked());
}

}  // namespace torvel::app
