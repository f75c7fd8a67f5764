#include "app/pages/stored_chart_page.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/pages/live_chart_files.h"
#include "app/pages/page_commands.h"
#include "app/pages/report_preview.h"
#include "app/session_names.h"
#include "charts/chart_editor.h"
#include "charts/indicator_grid.h"
#include "charts/pens.h"
#include "charts/stored_chart.h"

namespace torvel::app {

namespace {

// Without a width of the user's, the grid has room for this many studies.
constexpr int kRoomyStudies = 3;

}  // namespace

StoredChartPage::StoredChartPage(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QHBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    chart_ = new charts::ChartView(left);
    chart_->setObjectName(QStringLiteral("Chart_Grafik_Issled"));
    chart_->setChartName(QStringLiteral("График сохранённых исследований"));
    chart_->setMinimumSize(320, 260);
    chart_->setTitle(reports::StoredSet{}.title());
    chart_->setXRange(0, 70);
    chart_->setYRange(0, 1000);
    charts::addStoredSeries(*chart_, [this](int n) { return storedPen(n); });
    chart_->setCursorShown(true);
    chart_->setCursorSeries(0);
    leftLayout->addWidget(chart_, 1);

    labels_ = new QCheckBox(QStringLiteral("Подпись точек"), left);
    labels_->setObjectName(QStringLiteral("CheckBox_Label_Point_Base"));
    labels_->setChecked(context_.settings.conf.value("Chart_Grafik_Issled", "Label_Point") != 0);
    auto* setup = new QPushButton(QStringLiteral("Настройка графика"), left);
    setup->setObjectName(QStringLiteral("Button_Setup_Chart_Grafik_Issled"));
    // The chart's side stacks its controls in short rows, so that it can leave the grid the room it needs.
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(labels_);
    labelRow->addStretch(1);
    auto* print = new QPushButton(QStringLiteral("Печать графика"), left);
    print->setObjectName(QStringLiteral("Button_Print_Grafik_Issled"));
    auto* pdf = new QPushButton(QStringLiteral("Сохранить в PDF"), left);
    pdf->setObjectName(QStringLiteral("Button_Pdf_Grafik_Issled"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(print);
    buttonRow->addWidget(pdf);
    buttonRow->addWidget(setup);
    leftLayout->addLayout(labelRow);
    leftLayout->addLayout(buttonRow);
    leftLayout->addLayout(buildAxes(left));

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // The choice of view stands over the grids it switches.
    auto* views = new QHBoxLayout;
    compactView_ = new QRadioButton(QStringLiteral("Показать только основные параметры"), right);
    compactView_->setObjectName(QStringLiteral("RadioButton3"));
    fullView_ = new QRadioButton(QStringLiteral("Показать все параметры"), right);
    fullView_->setObjectName(QStringLiteral("RadioButton4"));
    fullView_->setChecked(true);
    views->addWidget(compactView_);
    views->addWidget(fullView_);
    views->addStretch(1);
    rightLayout->addLayout(views);
    grid_ = new charts::StoredInfoGrid(right);
    grid_->setObjectName(QStringLiteral("StringGrid_Inf_Graf"));
    grid_->setAccessibleName(QStringLiteral("Показатели исследований на графике"));
    grid_->setNames(context_.settings.names);
    compact_ = new QTableWidget(right);
    compact_->setObjectName(QStringLiteral("StringGrid_Inf_Graf2"));
    compact_->setAccessibleName(QStringLiteral("Основные показатели исследования"));
    charts::setUpGridLook(*compact_);
    compact_->horizontalHeader()->setVisible(false);
    compact_->hide();
    grid_->setMinimumWidth(grid_->widthFor(1));
    rightLayout->addWidget(grid_);
    rightLayout->addWidget(compact_);
    split_ = split;
    split_->setObjectName(QStringLiteral("Splitter_Grafik_Issled"));
    split->addWidget(left);
    split->addWidget(right);
    // A wider or narrower window changes the chart; the grid keeps the width the user gave it.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);
    connect(split, &QSplitter::splitterMoved, this, [this] {
        context_.settings.conf.set("Chart_Grafik_Issled", "Grid_Width", split_->sizes().at(1));
    });

    if (QAction* save = context_.action ? context_.action("Action_Save_Chart_Base_Excel") : nullptr) {
        save->setEnabled(true);
        // The first study shown is the one saved, whatever is overlaid on it.
        connect(save, &QAction::triggered, this, [this] {
            emit context_.window.pageRequested(QStringLiteral("TabSheet_Grafik_Issled"));
            saveCurveSheet(context_, this, *chart_, lineSeries(0),
                           QStringLiteral("Сохранить график исследования из базы данных в формате Excel"));
        });
    }
    if (QAction* printAction = context_.action ? context_.action("Action_Print_Graf_Base") : nullptr) {
        printAction->setEnabled(true);
        connect(printAction, &QAction::triggered, this, &StoredChartPage::print);
    }
    connect(print, &QPushButton::clicked, this, &StoredChartPage::print);
    connect(pdf, &QPushButton::clicked, this, [this] {
        const QString file =
            context_.prompts.askSaveFile(this, QStringLiteral("Сохранить отчёт в формате PDF"),
                                         QStringLiteral("Документ PDF (*.pdf)"), QStringLiteral("pdf"));
        if (!file.isEmpty()) {
            savePdf(file);
        }
    });
    connect(&context_.shown, &ShownStudies::changed, this, guarded(context_.prompts, [this] { rebuild(); }));
    // The shown studies as they are now: recalculated, deleted, judged by new norm rows, with their
    // patients' new names; the cursor stays where the user left it.
    const auto refreshed = guarded(context_.prompts, [this] { refresh(); });
    connect(&context_.window, &WindowState::normsChanged, this, refreshed);
    connect(&context_.window, &WindowState::databaseChanged, this, refreshed);
    connect(&context_.window, &WindowState::changedElsewhere, this, refreshed);
    connect(&context_.window, &WindowState::studyWritten, this, guarded(context_.prompts, [this](qint64 id) {
        if (context_.shown.ids().contains(id)) {
            refresh();
        }
    }));
    connect(chart_, &charts::ChartView::cursorMoved, this, [this](double x, double) { showCursor(x); });
    connect(labels_, &QCheckBox::toggled, this, &StoredChartPage::setLabelsShown);
    connect(compactView_, &QRadioButton::toggled, this, &StoredChartPage::applyView);
    connect(setup, &QPushButton::clicked, this, [this] { charts::editChart(*chart_, this); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (row == charts::StoredInfoGrid::kLineRow && column >= charts::StoredInfoGrid::kFirstStudy) {
            editPen(column - charts::StoredInfoGrid::kFirstStudy);
        }
    });
}

QPen StoredChartPage::storedPen(int n) const {
    return charts::settingsPen(context_.settings.conf, "Chart", "Series" + std::to_string(n));
}

void StoredChartPage::refresh() {
    if (!context_.shown.ids().isEmpty()) {
        rebuild(chart_->cursorX(), isVisible());  // a page behind another leaves the caption alone
    }
}

void StoredChartPage::rebuild(double cursor, bool announce) {
    for (int k = 0; k < kSlots; ++k) {
        chart_->clear(lineSeries(k));
        chart_->clear(pointSeries(k));
    }
    grid_->clearStudies();
    set_ = {};
    if (context_.database != nullptr) {
        try {
            set_ = reports::loadStoredSet(*context_.database, context_.shown.ids(), context_.settings.names,
                                          decimalSeparator());
        } catch (const std::exception& e) {
            emit context_.window.statusMessage(QString::fromUtf8(e.what()));
        }
    }
    grid_->setNorms(set_.normRanges);
    std::vector<int> drawn;
    for (std::size_t i = 0; i < set_.studies.size(); ++i) {
        const auto& v = set_.studies[i];
        const int slot = static_cast<int>(i);
        grid_->addStudy(
            {v.surname, v.name, v.patronymic, v.date, v.time, v.texts, v.red, chart_->pen(lineSeries(slot))});
        charts::drawStoredStudy(*chart_, lineSeries(slot), pointSeries(slot), v.samples, v.values, v.texts,
                                decimalSeparator());
        chart_->setLabelsVisible(pointSeries(slot), labels_->isChecked());
        drawn.insert(drawn.end(), {lineSeries(slot), pointSeries(slot)});
    }
    chart_->setTitle(set_.title());
    if (announce && !set_.patients.isEmpty()) {
        emit context_.window.captionRequested(caption());
    }
    // Curves above the fixed axis would be cut off: the axis grows to hold them, in hundreds.
    charts::fitValueAxis(*chart_, drawn);
    chart_->setCursorX(cursor);
    showCursor(cursor);
    applyView();
}

QString StoredChartPage::caption() const {
    return QStringLiteral("[Графики - ") + set_.patients.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void StoredChartPage::showCursor(double minutes) {
    const long j = std::lround(minutes * 10);
    std::vector<std::optional<double>> values;
    for (int s = 0; s < grid_->studies(); ++s) {
        const int series = lineSeries(s);
        // Beyond the end of a shorter curve (or before its start) there is no value.
        values.push_back(j >= 0 && j < chart_->pointCount(series)
                             ? std::optional<double>(chart_->point(series, static_cast<int>(j)).y())
                             : std::nullopt);
    }
    grid_->setCursorValues(minutes, values, decimalSeparator());
}

void StoredChartPage::setLabelsShown(bool shown) {
    for (int s = 0; s < grid_->studies(); ++s) {
        chart_->setLabelsVisible(pointSeries(s), shown);
    }
}

QLayout* StoredChartPage::buildAxes(QWidget* parent) {
    auto* rows = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    struct Edit {
        const char* name;
        const char* key;
        int min, max;
        const char* accessible;
    };
    const Edit edits[] = {{"Edit_Min_X_B", "BottomAxis_Minimum", 0, 149, "Ось времени: от"},
                          {"Edit_Max_X_B", "BottomAxis_Maximum", 1, 150, "Ось времени: до"},
                          {"Edit_Min_Y_B", "LeftAxis_Minimum", 0, 1199, "Ось амплитуды: от"},
                          {"Edit_Max_Y_B", "LeftAxis_Maximum", 1, 1200, "Ось амплитуды: до"}};
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        const Edit& e = edits[i];
        auto* spin = new QSpinBox(parent);
        spin->setObjectName(QString::fromLatin1(e.name));
        spin->setAccessibleName(QString::fromUtf8(e.accessible));
        spin->setRange(e.min, e.max);
        spin->setValue(static_cast<int>(context_.settings.conf.value("Chart_Grafik_Issled", e.key)));
        connect(spin, &QSpinBox::valueChanged, this,
                [this, key = e.key](int v) { context_.settings.conf.set("Chart_Grafik_Issled", key, v); });
        axes_[i] = spin;
        if (i == 2) {
            row->addStretch(1);
            rows->addLayout(row);
            row = new QHBoxLayout;
        }
        if (i == 0 || i == 2) {
            row->addWidget(new QLabel(
                i == 0 ? QStringLiteral("Время, мин: от") : QStringLiteral("Амплитуда: от"), parent));
        } else {
            row->addWidget(new QLabel(QStringLiteral("до"), parent));
        }
        row->addWidget(spin);
    }
    auto* apply = new QPushButton(QStringLiteral("Оси"), parent);
    apply->setObjectName(QStringLiteral("Button_Set_Axis_B"));
    apply->setToolTip(QStringLiteral("Установить пределы осей графика"));
    connect(apply, &QPushButton::clicked, this, &StoredChartPage::applyAxes);
    row->addWidget(apply);
    row->addStretch(1);
    rows->addLayout(row);
    return rows;
}

void StoredChartPage::applyAxes() {
    const int minX = axes_[0]->value(), maxX = axes_[1]->value(), minY = axes_[2]->value(),
              maxY = axes_[3]->value();
    if (minX < maxX && minY < maxY) {
        chart_->setXRange(minX, maxX);
        chart_->setYRange(minY, maxY);
        return;
    }
    context_.prompts.showError(
        QStringLiteral("Критическая ошибка!"),
        QStringLiteral("         Минимальное значение оси\rне может быть больше максимального!"));
}

void StoredChartPage::applyView() {
    const bool compact = compactView_->isChecked();
    if (compact) {
        charts::fillCompactGrid(*grid_, *compact_);
    }
    compact_->setVisible(compact);
    grid_->setVisible(!compact);
}

void StoredChartPage::editPen(int slot) {
    const auto pen = charts::editPen(chart_->pen(lineSeries(slot)), QStringLiteral("Цвет и тип линии"), this);
    if (!pen) {
        return;
    }
    chart_->setPen(lineSeries(slot), *pen);
    chart_->setPointColour(pointSeries(slot), pen->color());
    grid_->setPen(slot, *pen);
    charts::setSettingsPen(context_.settings.conf, "Chart", "Series" + std::to_string(slot + 1), *pen);
}

reports::ReportInput StoredChartPage::report() const {
    reports::ReportInput in{set_, context_.settings.names, {}, {}, {}, {}, decimalSeparator()};
    for (int s = 0; s < grid_->studies(); ++s) {
        in.pens.push_back(chart_->pen(lineSeries(s)));
        const QTableWidgetItem* value =
            grid_->item(charts::StoredInfoGrid::kCursorRow, charts::StoredInfoGrid::kFirstStudy + s);
        in.cursorValues.push_back(value != nullptr ? value->text() : QString());
    }
    const QTableWidgetItem* time = grid_->item(charts::StoredInfoGrid::kCursorRow, 1);
    in.cursorTime = time != nullptr ? time->text() : QString();
    // The title shortened to the picture ("… и ещё N"), not cut off at both ends.
    in.chart =
        reportPicture(*chart_, set_.title(QFontMetricsF(chart_->titleFont()), reports::kChartTitleWidth));
    return in;
}

void StoredChartPage::print() {
    emit context_.window.pageRequested(QStringLiteral("TabSheet_Grafik_Issled"));
    if (!set_.patients.isEmpty()) {
        emit context_.window.captionRequested(caption());
    }
    previewReport(report(), QStringLiteral("Печать графика исследования из базы данных"),
                  QStringLiteral("Графики исследований"), this);
}

bool StoredChartPage::savePdf(const QString& file) {
    std::string error;
    if (!reports::writeReportPdf(report(), file.toStdString(), &error)) {
        context_.prompts.showError(QStringLiteral("Файл"), QString::fromStdString(error));
        return false;
    }
    emit context_.window.statusMessage(QStringLiteral("Отчёт сохранён: %1").arg(file));
    return true;
}

void StoredChartPage::applyGridWidth() {
    layout()->activate();  // the splitter's width at the page's size
    const int total = split_->width() - split_->handleWidth();
    const auto kept = context_.settings.conf.value("Chart_Grafik_Issled", "Grid_Width");
    const int wanted = kept > 0 ? static_cast<int>(kept) : grid_->widthFor(kRoomyStudies);
    // The chart keeps at least its own minimum; the splitter holds both within their minimums.
    const int grid = std::min(wanted, total - split_->widget(0)->minimumSizeHint().width());
    split_->setSizes({total - grid, grid});
}

void StoredChartPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!gridWidthApplied_) {
        gridWidthApplied_ = true;
        applyGridWidth();
    }
    if (!set_.patients.isEmpty()) {
        emit context_.window.captionRequested(caption());
    }
}

}  // namespace torvel::app
