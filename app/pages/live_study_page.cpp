/*
 * Builds the page for one analyser of a study run set: a live chart, a grid of indicators, and the
 * buttons and menu actions that drive that analyser's StudyRun. The page only reacts to the run.
 * Its signals start, clear and extend the live curve, fill the grids, switch the buttons, and show
 * device and storage warnings. Norm texts come from two places. While no run is active, they are
 * the current patient's norms read from the database. Once a study starts or an import is shown,
 * they come from the run header, whose stored norm curve and seven characteristic points can also
 * be drawn behind the live curve.
 */
#include "app/pages/live_study_page.h"
#include "app/run_pens.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/pages/live_chart_files.h"
#include "app/session_names.h"
#include "charts/chart_editor.h"
#include "charts/live_points.h"
#include "charts/pens.h"
#include "charts/point_labels.h"
#include "charts/stored_chart.h"
#include "core/number_text.h"
#include "core/study_record.h"
#include "db/database.h"
#include "session/study_runs.h"

namespace torvel::app {

namespace {

// Colour of the norm curve and its points, so they stand apart from the live series drawn over
// them.
constexpr QRgb kSilver = 0xC0C0C0;
// Rows of the compact grid: T1, IKK, T2, KTA, T3, IKD, IPS, T5, MA, ITS, IRLS.
constexpr int kCompactSlots[] = {3, 4, 6, 7, 9, 10, 13, 15, 16, 17, 20};

// Creates a named push button. Its accessible name is the caption without the '&' mnemonic marker
// and outer spaces, so "&Пауза" becomes "Пауза" and "Цвет и тип линии  " loses its trailing
// blanks.
QPushButton* button(const QString& caption, const QString& objectName, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')).trimmed());
    return b;
}

}  // namespace

// kind_ and n_ are bound from the run of this analyser, and every object name and caption on the
// page carries n_. Construction order matters. setupChart runs before the controls are built, and
// buildControls and buildGridPanel create current_, initial_, missing_, labels_, grid_ and
// compact_. The signal connections below use those widgets as receivers, so they must come after
// the widgets exist.
LiveStudyPage::LiveStudyPage(AppContext& context, StudyRunSet& runs, int analyser, QWidget* parent)
    : QWidget(parent),
      context_(context),
      runs_(runs),
      run_(runs.run(analyser)),
      kind_(run_.kind()),
      n_(analyser) {
    // Found so by tools that drive the window, whatever its tab's caption.
    setAccessibleName(QStringLiteral("Новое исследование %1").arg(n_));
    auto* layout = new QHBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    chart_ = new charts::ChartView(left);
    chart_->setObjectName(QStringLiteral("Chart%1").arg(n_));
    chart_->setChartName(QStringLiteral("График исследования %1").arg(n_));
    chart_->setMinimumSize(320, 260);
    setupChart();
    leftLayout->addWidget(chart_, 1);

    missing_ = new QLabel(
        QStringLiteral("Внимание! Устройство \"%1\" не найдено !!!").arg(QString::fromUtf8(kind_.deviceName)),
        left);
    missing_->setObjectName(name("DeviceNotPresentLabel_"));
    missing_->setToolTip(QStringLiteral("Если устройство не подключено, вы видите это сообщение!"));
    missing_->setAlignment(Qt::AlignCenter);
    missing_->setStyleSheet(QStringLiteral("color: #FF0000; font-weight: bold; font-size: 16px;"));
    missing_->hide();
    leftLayout->addWidget(missing_);
    storeProblem_ = new QLabel(left);
    storeProblem_->setObjectName(name("Label_Store_Problem_"));
    storeProblem_->setWordWrap(true);
    storeProblem_->setStyleSheet(
        QStringLiteral("color: #FF0000; font-weight: bold; background: #FFF0F0; padding: 4px;"));
    storeProblem_->hide();
    leftLayout->addWidget(storeProblem_);
    leftLayout->addWidget(buildControls());

    split->addWidget(left);
    split->addWidget(buildGridPanel());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    connect(&run_, &StudyRun::started, this, &LiveStudyPage::onStarted);
    // An imported curve reuses onStarted to reset the chart and load the header's norms into the
    // grids. It then replaces the live curve with the imported points in one call and fits both
    // axes to the curve and its points.
    connect(&run_, &StudyRun::importShown, this, [this] {
        onStarted();
        std::vector<QPointF> line;
        for (const auto& p : runs_.imported().points) {
            line.emplace_back(p.x, p.y);
        }
        chart_->setData(curve_, line);
        refreshPoints();
        charts::fitAxes(*chart_, {curve_, dots_});
    });
    connect(&run_, &StudyRun::titleChanged, this, [this] { chart_->setTitle(run_.header().title); });
    connect(&run_, &StudyRun::liveCleared, this, [this] {
        chart_->clear(curve_);
        chart_->clear(dots_);
    });
    connect(&run_, &StudyRun::livePoint, this,
            [this](double x, double y) { chart_->addPoint(curve_, x, y); });
    // Run text goes straight into the labels, replacing their "XXX" placeholders.
    connect(&run_, &StudyRun::currentValue, current_, &QLabel::setText);
    connect(&run_, &StudyRun::initialValue, initial_, &QLabel::setText);
    connect(&run_, &StudyRun::gridCleared, this, [this] {
        grid_->clearValues();
        if (compact_ != nullptr) {
            compact_->clearValues();
        }
    });
    connect(&run_, &StudyRun::indicatorsShown, this, &LiveStudyPage::refreshPoints);
    connect(&run_, &StudyRun::timeAxis, this, [this](int max) { chart_->setXRange(0, max); });
    connect(&run_, &StudyRun::controlsChanged, this, &LiveStudyPage::applyControls);
    // The run's bool decides whether the warning is visible. A false value hides it again.
    connect(&run_, &StudyRun::deviceMissing, missing_, &QLabel::setVisible);
    // An empty text means the storage problem is over, so the label hides.
    connect(&run_, &StudyRun::storeProblem, this, [this](const QString& text) {
        storeProblem_->setText(text);
        storeProblem_->setVisible(!text.isEmpty());
    });
    // Pen and point colour are read back from the run each time, so the chart always matches what
    // the run holds rather than what a dialog returned.
    connect(&run_, &StudyRun::pensChanged, this, [this] {
        chart_->setPen(curve_, curvePen(run_));
        chart_->setPointColour(dots_, pointColour(run_));
    });
    // Patient or norm changes refresh the idle norm texts. showIdleNorms ignores them while a run
    // is active, so a running study keeps the header's norms.
    connect(&context_.patient, &CurrentPatient::changed, this, &LiveStudyPage::showIdleNorms);
    connect(&context_.window, &WindowState::normsChanged, this, &LiveStudyPage::showIdleNorms);
    // Menu actions are only wired for analysers whose kind has menu commands. The same test guards
    // the action updates in applyControls.
    if (run_.analyser().menuCommands()) {
        bindMenu();
    }
    if (run_.analyser().fileCommands()) {
        // The file helper is parented to the page, so Qt deletes it with the page.
        new LiveChartFiles(context_, runs_, *chart_, curve_, dots_, this);
    }
    // Sets the initial state: idle norms in the grids and the button states the run reports now,
    // before any run signal arrives.
    showIdleNorms();
    applyControls();
}

// Appends the analyser number to a Latin-1 base, e.g. "BB_Start_Sbor_" with n_ = 2 gives
// "BB_Start_Sbor_2".
QString LiveStudyPage::name(const char* base) const {
    return QString::fromLatin1(base) + QString::number(n_);
}

void LiveStudyPage::setupChart() {
    // Without a norm curve the two norm series ids stay -1; clearNorm and setLabelsShown test for
    // that.
    if (kind_.normCurve) {
        // The norm curve lies behind the live one.
        normCurve_ = chart_->addLine(QPen(QColor::fromRgb(kSilver), 2));
        normDots_ = chart_->addPoints(QColor::fromRgb(kSilver));
        // The live points are named first; the norm's find room around them.
        chart_->setLabelPriority(normDots_, -1);
    }
    // The series ids returned here are kept for every later setData, clear and label call on the
    // live curve and its points.
    curve_ = chart_->addLine(curvePen(run_));
    dots_ = chart_->addPoints(pointColour(run_), kind_.darkPointLabels ? QColor(Qt::darkBlue) : QColor());
    chart_->setTitle(QStringLiteral("Новое исследование %1").arg(n_));
    // Until a study starts, the chart has the axes its settings give (where the kind keeps them).
    const auto& conf = context_.settings.conf;
    // Kinds that keep axes in settings read both maxima from the analyser's chart section. Other
    // kinds start at 0..60 on X and 0..1000 on Y.
    const bool stored = kind_.chartAxesFromSettings;
    chart_->setXRange(
        0,
        stored ? static_cast<double>(conf.value(run_.analyser().chartSection(), "BottomAxis_Maximum")) : 60);
    chart_->setYRange(
        0,
        stored ? static_cast<double>(conf.value(run_.analyser().chartSection(), "LeftAxis_Maximum")) : 1000);
    // A curve above 1000 widens the value axis rather than leaving the chart.
    chart_->setYGrowth(true);
    // The cursor follows the live curve and starts at X = 1; onStarted puts it back there for each
    // new study.
    chart_->setCursorSeries(curve_);
    chart_->setCursorShown(true);
    chart_->setReadoutShown(kind_.readout);
    chart_->setCursorX(1);
    chart_->setObjectName(QStringLiteral("Chart%1").arg(n_));
}

// Lays out four rows that span both grid columns: run buttons, current and initial values, display
// switches, and the pen, colour, setup and print buttons.
QWidget* LiveStudyPage::buildControls() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    start_ = button(QStringLiteral("&Запуск исследования"), name("BB_Start_Sbor_"), box);
    pause_ = button(QStringLiteral("&Пауза"), name("BB_Pause_Sbor_"), box);
    resume_ = button(QStringLiteral("&Продолжить"), name("BB_Dalee_Sbor_"), box);
    stop_ = button(QStringLiteral("&Остановить исследование"), name("BB_Stop_Sbor_"), box);
    start_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    pause_->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    resume_->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    stop_->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    stop_->setToolTip(QStringLiteral("Остановить можно приостановленное исследование"));
    for (QPushButton* b : {start_, pause_, resume_, stop_}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    // The buttons call the run's slots directly; menu actions reach the same slots by clicking
    // these buttons.
    connect(start_, &QPushButton::clicked, &run_, &StudyRun::start);
    connect(pause_, &QPushButton::clicked, &run_, &StudyRun::pause);
    connect(resume_, &QPushButton::clicked, &run_, &StudyRun::resume);
    connect(stop_, &QPushButton::clicked, &run_, &StudyRun::stop);
    grid->addLayout(buttons, 0, 0, 1, 2);

    auto* values = new QHBoxLayout;
    values->addWidget(new QLabel(QStringLiteral("Текущее значение:"), box));
    current_ = new QLabel(QStringLiteral("XXX"), box);
    current_->setObjectName(name("LB_U_"));
    current_->setAccessibleName(QStringLiteral("Текущее значение"));
    // The current value label is wide enough for five digits, and the initial value label copies
    // that width, so the row does not shift as values arrive.
    current_->setMinimumWidth(current_->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    current_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    values->addWidget(current_);
    values->addSpacing(12);
    values->addWidget(new QLabel(QStringLiteral("Начальное значение:"), box));
    initial_ = new QLabel(QStringLiteral("XXX"), box);
    initial_->setObjectName(name("LB_U_Nach_"));
    initial_->setAccessibleName(QStringLiteral("Начальное значение"));
    initial_->setMinimumWidth(current_->minimumWidth());
    values->addWidget(initial_);
    values->addStretch(1);
    grid->addLayout(values, 1, 0, 1, 2);

    auto* look = new QHBoxLayout;
    labels_ = new QCheckBox(QStringLiteral("Подпись точек"), box);
    labels_->setObjectName(name("CheckBox_Label_Point_"));
    labels_->setToolTip(QStringLiteral("Отобразить подписи точек на графике"));
    // The stored flag is any nonzero value. Setting it before the toggled connection means startup
    // does not write the setting back.
    labels_->setChecked(context_.settings.conf.value(run_.analyser().chartSection(), "Label_Point") != 0);
    connect(labels_, &QCheckBox::toggled, this, &LiveStudyPage::setLabelsShown);
    look->addWidget(labels_);
    if (kind_.normCurve) {
        normSwitch_ = new QCheckBox(QStringLiteral("Показать график нормы"), box);
        normSwitch_->setObjectName(QStringLiteral("CheckBox_Graf_Norm_1"));
        normSwitch_->setToolTip(
            QStringLiteral("Кривая нормы пациента за кривой исследования (во время исследования)"));
        normSwitch_->setChecked(context_.settings.conf.value("Norm", "Schow_Norm_1") != 0);
        // The norm switch stays disabled until applyControls enables it from the run's
        // normCorridorEnabled state.
        normSwitch_->setEnabled(false);
        // Each toggle saves the choice under the Norm section and redraws, or clears, the norm
        // series at once.
        connect(normSwitch_, &QCheckBox::toggled, this, [this](bool on) {
            context_.settings.conf.set("Norm", "Schow_Norm_1", on ? 1 : 0);
            drawNorm();
        });
        look->addWidget(normSwitch_);
    }
    look->addStretch(1);
    grid->addLayout(look, 2, 0, 1, 2);
    auto* penRow = new QHBoxLayout;
    auto* pen = button(QStringLiteral("Цвет и тип линии  "), name("ButtonPen_Graf_"), box);
    pen->setToolTip(QStringLiteral("Цвет и тип линии  графика %1").arg(n_));
    connect(pen, &QPushButton::clicked, this, [this] {
        // The editor returns an empty optional on cancel, which leaves the run's pen unchanged.
        // Nothing here repaints the chart; that happens only where pensChanged is handled.
        if (const auto p = charts::editPen(curvePen(run_), QStringLiteral("Цвет и тип линии"), this)) {
            setCurvePen(run_, *p);
        }
    });
    auto* colour = button(QStringLiteral("Цвет точек"), name("ButtonColor_Graf_"), box);
    colour->setToolTip(QStringLiteral("Цвет точек графика %1").arg(n_));
    connect(colour, &QPushButton::clicked, this, [this] {
        if (const auto c = charts::editColour(pointColour(run_), QStringLiteral("Цвет точек"), this)) {
            setPointColour(run_, *c);
        }
    });
    auto* setup = button(QStringLiteral("Настройка графика"), name("Button_Setup_Chart_"), box);
    setup->setToolTip(QStringLiteral("Настройка графика %1").arg(n_));
    connect(setup, &QPushButton::clicked, this, [this] { charts::editChart(*chart_, this); });
    auto* print = button(QStringLiteral("Печать графика"), name("Button_Print_Chart_"), box);
    print->setToolTip(QStringLiteral("Печать графика %1 и его показателей").arg(n_));
    // The report always uses the full grid, even when the compact grid is the one shown.
    connect(print, &QPushButton::clicked, this,
            [this] { printLiveReport(context_, run_, *chart_, *grid_, this); });
    for (QPushButton* b : {pen, colour, setup, print}) {
        penRow->addWidget(b);
    }
    penRow->addStretch(1);
    grid->addLayout(penRow, 3, 0, 1, 2);
    return box;
}

QWidget* LiveStudyPage::buildGridPanel() {
    auto* panel = new QWidget(this);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    grid_ = new charts::LiveIndicatorGrid(panel);
    grid_->setObjectName(QString::fromLatin1(kind_.runningGridName));
    grid_->setNames(context_.settings.names);
    // Wide enough for the longest norm range and value; the names take the rest.
    const auto widths = [](charts::LiveIndicatorGrid* g) {
        const QFontMetrics m = g->fontMetrics();
        g->setColumnWidth(0, m.horizontalAdvance(QStringLiteral("000")) + 8);
        g->setColumnWidth(2, m.horizontalAdvance(QStringLiteral("Обозн.")) + 16);
        g->setColumnWidth(3, m.horizontalAdvance(QStringLiteral("16,36...21,36")) + 14);
        g->setColumnWidth(4, m.horizontalAdvance(QStringLiteral("100,00 мин.")) + 14);
        g->setMinimumWidth(g->columnWidth(0) + g->columnWidth(2) + g->columnWidth(3) + g->columnWidth(4) +
                           m.horizontalAdvance(QStringLiteral("Время образования")) + 32);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    };
    widths(grid_);
    v->addWidget(grid_, 1);
    // The compact grid is a second full-size grid with rows hidden, so the same showValues,
    // setIntervals and setNorms calls fill both.
    if (kind_.compactGrid) {
        // The compact grid shows the main indices only; it follows every pass as the full one does.
        compact_ = new charts::LiveIndicatorGrid(panel);
        compact_->setObjectName(QStringLiteral("StringGrid_Running_Pokaz_2"));
        compact_->setNames(context_.settings.names);
        widths(compact_);
        // Shows only the rows listed in kCompactSlots. For example, k = 3 is listed, so row 2
        // stays visible; k = 5 is not, so row 4 is hidden.
        for (int k = 1; k <= kSlotCount; ++k) {
            compact_->setRowHidden(k - 1, std::find(std::begin(kCompactSlots), std::end(kCompactSlots), k) ==
                                              std::end(kCompactSlots));
        }
        compact_->hide();
        v->addWidget(compact_, 1);
        auto* main = new QRadioButton(QStringLiteral("Показать только основные параметры"), panel);
        main->setObjectName(QStringLiteral("OsnParam"));
        auto* all = new QRadioButton(QStringLiteral("Показать все параметры"), panel);
        all->setObjectName(QStringLiteral("OsnParam2"));
        all->setChecked(true);
        auto* group = new QButtonGroup(panel);
        group->addButton(main);
        group->addButton(all);
        // Only the compact button is connected. In the exclusive group, choosing "all" unchecks
        // it, and that false toggle swaps the grids back. The page starts with "all" checked and
        // the compact grid hidden.
        connect(main, &QRadioButton::toggled, this, [this](bool compact) {
            compact_->setVisible(compact);
            grid_->setVisible(!compact);
        });
        v->addWidget(main);
        v->addWidget(all);
    }
    return panel;
}

void LiveStudyPage::bindMenu() {
    // An absent action callback, or an unknown action name, leaves that command unbound without
    // error.
    const auto bind = [this](const char* action, QPushButton* target) {
        QAction* a = context_.action ? context_.action(action) : nullptr;
        if (a == nullptr) {
            return;
        }
        // A menu command first brings this page's tab forward and sets the caption, then clicks
        // the matching button. The click does nothing if the button is disabled, so the menu obeys
        // the same state as the button.
        connect(a, &QAction::triggered, this, [this, target] {
            emit context_.window.pageRequested(QStringLiteral("TabSheet_New_Issl_%1").arg(n_));
            emit context_.window.captionRequested(QStringLiteral("[Новое исследование %1] ").arg(n_));
            target->click();
        });
    };
    bind("Action_Start_Issll_1", start_);
    bind("Action_Pause_Issl_1", pause_);
    bind("Action_Dalee_Issl_1", resume_);
    bind("Action_Stop_Issl_1", stop_);
}

void LiveStudyPage::applyControls() {
    // Mirrors the run's control state onto the page. Start can change both visibility and enabled
    // state, pause and resume only visibility, and stop only its enabled state.
    const auto& c = run_.acquisition().controls();
    start_->setVisible(c.startVisible);
    start_->setEnabled(c.startEnabled);
    pause_->setVisible(c.pauseVisible);
    resume_->setVisible(c.resumeVisible);
    stop_->setEnabled(c.stopEnabled);
    if (normSwitch_ != nullptr) {
        normSwitch_->setEnabled(c.normCorridorEnabled);
    }
    if (run_.analyser().menuCommands() && context_.action) {
        // Each menu action follows its button: pause and resume are enabled exactly when their
        // buttons are visible, and start uses its own action flag.
        const std::pair<const char*, bool> states[] = {{"Action_Start_Issll_1", c.startActionEnabled},
                                                       {"Action_Pause_Issl_1", c.pauseVisible},
                                                       {"Action_Dalee_Issl_1", c.resumeVisible},
                                                       {"Action_Stop_Issl_1", c.stopEnabled}};
        for (const auto& [action, enabled] : states) {
            if (QAction* a = context_.action(action)) {
                a->setEnabled(enabled);
            }
        }
    }
}

// Starts each study from a clean chart: header title, empty live series, zoom undone, value axis
// back to 0..1000 and cursor at X = 1. The header's intervals and norm texts then go into
// whichever grids exist, and the norm series are redrawn from the header's norm.
void LiveStudyPage::onStarted() {
    const StudyHeader& h = run_.header();
    chart_->setTitle(h.title);
    chart_->clear(curve_);
    chart_->clear(dots_);
    chart_->restoreZoom();
    chart_->setYRange(0, 1000);
    chart_->setCursorX(1);
    const NormTexts texts = session::normTexts(h.norm, decimalSeparator());
    for (auto* g : {grid_, compact_}) {
        if (g != nullptr) {
            g->setIntervals(h.intervals);
            g->setNorms(texts.ranges, texts.hints);
        }
    }
    drawNorm();
}

void LiveStudyPage::showIdleNorms() {
    // While a run is active the header's norms stand. Without a database there is nothing to read.
    if (run_.active() || context_.database == nullptr) {
        return;
    }
    std::optional<db::NormRow> norm;
    if (const auto& p = context_.patient.patient()) {
        try {
            // The patient's norm is chosen for the current local time. If there is no patient or
            // the read fails, norm stays empty and normTexts receives nullopt.
            norm = db::NormRepository(*context_.database).forPatient(*p, db::nowLocal());
        } catch (const std::exception&) {
            // The norms page reports an unreadable norm table.
        }
    }
    const NormTexts texts = session::normTexts(norm, decimalSeparator());
    for (auto* g : {grid_, compact_}) {
        if (g != nullptr) {
            g->setNorms(texts.ranges, texts.hints);
        }
    }
}

// Both grids and the chart's points are filled from the same cells and decimal separator. The
// point labels show only while the labels box is checked.
void LiveStudyPage::refreshPoints() {
    const IndicatorCells& cells = run_.cells();
    const char sep = decimalSeparator();
    grid_->showValues(cells, sep);
    if (compact_ != nullptr) {
        compact_->showValues(cells, sep);
    }
    charts::showLivePoints(*chart_, dots_, cells, sep, labels_->isChecked());
}

void LiveStudyPage::clearNorm() {
    // normCurve_ and normDots_ are created together, so testing one id covers both.
    if (normCurve_ >= 0) {
        chart_->clear(normCurve_);
        chart_->clear(normDots_);
    }
}

void LiveStudyPage::drawNorm() {
    // Clearing first means that a switched-off norm, or a header without a norm, leaves no stale
    // norm series on the chart.
    clearNorm();
    if (normSwitch_ == nullptr || !normSwitch_->isChecked()) {
        return;
    }
    const auto& norm = run_.header().norm;
    if (!norm) {
        return;
    }
    // The stored curve is optional. Sample i is placed at storedSampleTime(i) with its decoded
    // value, and without a blob only the points below are drawn.
    if (norm->LABDATANORM) {
        const auto& blob = *norm->LABDATANORM;
        const auto curve = decodeCurve(std::span(reinterpret_cast<const std::uint8_t*>(blob.constData()),
                                                 static_cast<std::size_t>(blob.size())));
        std::vector<QPointF> line;
        line.reserve(curve.samples.size());
        for (std::size_t i = 0; i < curve.samples.size(); ++i) {
            line.emplace_back(storedSampleTime(static_cast<int>(i)), curve.samples[i]);
        }
        chart_->setData(normCurve_, line);
    }
    charts::ExactPoints refs;
    // Seven reference points are read from 1-based norm slots. Point 0 always gets time 0, because
    // its time slot is not read.
    for (std::size_t p = 0; p < 7; ++p) {
        refs.amplitude[p] = norm->norm[static_cast<std::size_t>(charts::kAmplitudeSlots[p] - 1)];
        refs.time[p] = p == 0 ? 0 : norm->norm[static_cast<std::size_t>(charts::kTimeSlots[p] - 1)];
    }
    std::vector<QPointF> points;
    QStringList texts;
    const char sep = decimalSeparator();
    for (std::size_t p = 0; p < 7; ++p) {
        // Points with zero amplitude are left out together with their labels, so points and texts
        // stay the same length. A label falls back to the plain amplitude text when pointLabel
        // returns nothing.
        if (refs.amplitude[p] != 0) {
            points.emplace_back(refs.time[p], refs.amplitude[p]);
            texts << QString::fromStdString(charts::pointLabel(refs.time[p], refs.amplitude[p], refs, sep)
                                                .value_or(generalText(refs.amplitude[p], sep)));
        }
    }
    chart_->setData(normDots_, points);
    chart_->setLabels(normDots_, texts);
    chart_->setLabelsVisible(normDots_, labels_->isChecked());
}

void LiveStudyPage::setLabelsShown(bool shown) {
    // The choice is stored in the analyser's chart section and applied at once to the live points
    // and, when present, the norm points. drawNorm later reads the same checkbox.
    context_.settings.conf.set(run_.analyser().chartSection(), "Label_Point", shown ? 1 : 0);
    chart_->setLabelsVisible(dots_, shown);
    if (normDots_ >= 0) {
        chart_->setLabelsVisible(normDots_, shown);
    }
}

}  // namespace torvel::app
