#include "app/pages/stored_chart_page.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/pages/live_chart_files.h"
#include "app/pages/patient_dialog.h"
#include "app/study_runs.h"
#include "charts/chart_editor.h"
#include "charts/indicator_grid.h"
#include "charts/pens.h"
#include "core/norm_rules.h"
#include "core/study_record.h"
#include "db/database.h"
#include "db/norms.h"
#include "db/patients.h"
#include "db/studies.h"

namespace torvel::app {

namespace {

constexpr double kCursorStart = 45;
const QString kTitle = QStringLiteral("График исследования пациента");

// Amplitude and time fields of A0..A6 (A0 at time 0) and the amplitude slot whose text decides.
struct PointFields {
    int amplitude;
    int time;  // 0: at time 0
    bool zeroHides;
};
constexpr PointFields kPoints[7] = {{1, 0, false},  {2, 3, false},  {5, 6, true},  {8, 9, true},
                                    {11, 12, true}, {14, 15, true}, {18, 19, true}};

}  // namespace

// What one slot shows: the study, its patient, the texts of its values.
struct StoredSlot {
    db::Study study;
    db::Patient patient;
    std::array<QString, kSlotCount> texts;
};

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
    chart_->setTitle(kTitle);
    chart_->setXRange(0, 70);
    chart_->setYRange(0, 1000);
    for (int n = 1; n <= kSlots; ++n) {
        (void)chart_->addLine(storedPen(n));
    }
    for (int n = 1; n <= kSlots; ++n) {
        (void)chart_->addPoints(storedPen(n).color());
    }
    chart_->setCursorShown(true);
    chart_->setCursorSeries(0);
    leftLayout->addWidget(chart_, 1);

    auto* controls = new QHBoxLayout;
    labels_ = new QCheckBox(QStringLiteral("Подпись точек"), left);
    labels_->setObjectName(QStringLiteral("CheckBox_Label_Point_Base"));
    labels_->setChecked(context_.settings.conf.value("Chart_Grafik_Issled", "Label_Point") != 0);
    compactView_ = new QRadioButton(QStringLiteral("Показать только основные параметры"), left);
    compactView_->setObjectName(QStringLiteral("RadioButton3"));
    fullView_ = new QRadioButton(QStringLiteral("Показать все параметры"), left);
    fullView_->setObjectName(QStringLiteral("RadioButton4"));
    fullView_->setChecked(true);
    auto* setup = new QPushButton(QStringLiteral("Настройка графика"), left);
    setup->setObjectName(QStringLiteral("Button_Setup_Chart_Grafik_Issled"));
    controls->addWidget(labels_);
    controls->addWidget(compactView_);
    controls->addWidget(fullView_);
    controls->addStretch(1);
    controls->addWidget(setup);
    leftLayout->addLayout(controls);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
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
    rightLayout->addWidget(grid_);
    rightLayout->addWidget(compact_);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    if (QAction* save = context_.action ? context_.action("Action_Save_Chart_Base_Excel") : nullptr) {
        save->setEnabled(true);
        // The first study shown is the one saved, whatever is overlaid on it.
        connect(save, &QAction::triggered, this, [this] {
            emit context_.window.pageRequested(QStringLiteral("TabSheet_Grafik_Issled"));
            saveCurveSheet(context_, this, *chart_, lineSeries(0),
                           QStringLiteral("Сохранить график исследования из базы данных в формате Excel"));
        });
    }
    connect(&context_.shown, &ShownStudies::changed, this, &StoredChartPage::rebuild);
    connect(&context_.window, &WindowState::normsChanged, this, &StoredChartPage::rebuild);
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
    const auto& conf = context_.settings.conf;
    const std::string s = "Series" + std::to_string(n);
    return charts::penOf({conf.value("Chart", s + "_Pen_Width"), conf.value("Chart", s + "_Pen_Color"),
                          conf.value("Chart", s + "_Pen_Style")});
}

void StoredChartPage::rebuild() {
    for (int k = 0; k < kSlots; ++k) {
        chart_->clear(lineSeries(k));
        chart_->clear(pointSeries(k));
    }
    grid_->clearStudies();
    references_.clear();
    names_.clear();
    chart_->setTitle(kTitle);
    if (context_.database == nullptr) {
        return;
    }
    // Values are judged against the current patient's norm row, as in the study list.
    std::optional<db::NormRow> norm;
    if (const auto& p = context_.patient.patient()) {
        try {
            norm = db::NormRepository(*context_.database).forPatient(*p, db::nowLocal());
        } catch (const std::exception& e) {
            emit context_.window.statusMessage(QString::fromUtf8(e.what()));
        }
    }
    const char sep = decimalSeparator();
    grid_->setNorms(normTexts(norm, sep).ranges);
    const db::StudyRepository studies(*context_.database);
    const db::PatientRepository patients(*context_.database);
    int slot = 0;
    for (const qint64 id : context_.shown.ids()) {
        if (slot >= kSlots) {
            break;
        }
        auto study = studies.get(id);
        if (!study) {
            continue;  // deleted meanwhile
        }
        StoredSlot source{*study, patients.get(study->NN).value_or(db::Patient{}), {}};
        for (int k = 1; k <= kSlotCount; ++k) {
            const auto& d = study->D[static_cast<std::size_t>(k - 1)];
            source.texts[static_cast<std::size_t>(k - 1)] =
                d ? QString::fromStdString(formatWithPattern(*d, context_.settings.names.row(k).format, sep))
                  : QString();
        }
        charts::StoredColumn column{source.patient.F,
                                    source.patient.I,
                                    source.patient.O,
                                    study->DATAI.toString(QStringLiteral("dd.MM.yyyy")),
                                    study->DATAI.toString(QStringLiteral("hh:mm:ss")),
                                    source.texts,
                                    {},
                                    chart_->pen(lineSeries(slot))};
        for (int k = 1; norm && k <= kSlotCount; ++k) {
            const auto i = static_cast<std::size_t>(k - 1);
            column.red[i] = study->D[i] && outOfNorm(*study->D[i], norm->min[i], norm->max[i]);
        }
        grid_->addStudy(column);
        addSlot(slot, source);
        ++slot;
    }
    if (!names_.isEmpty()) {
        const QString title =
            kTitle + QStringLiteral(" - [") + names_.join(QStringLiteral(", ")) + QLatin1Char(']');
        chart_->setTitle(title);
        emit context_.window.captionRequested(QStringLiteral("[Графики - ") +
                                              names_.join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
    // Curves above the fixed axis would be cut off: the axis grows to hold them, in hundreds.
    double top = 1000;
    for (int k = 0; k < slot; ++k) {
        for (const int series : {lineSeries(k), pointSeries(k)}) {
            for (int i = 0; i < chart_->pointCount(series); ++i) {
                top = std::max(top, chart_->point(series, i).y());
            }
        }
    }
    chart_->setYRange(0, std::ceil(top / 100) * 100);
    chart_->setCursorX(kCursorStart);
    showCursor(kCursorStart);
    applyView();
}

void StoredChartPage::addSlot(int slot, const StoredSlot& source) {
    const QByteArray& blob = source.study.LABDATA.value_or(QByteArray());
    const auto curve = decodeCurve(std::span(reinterpret_cast<const std::uint8_t*>(blob.constData()),
                                             static_cast<std::size_t>(blob.size())));
    std::vector<QPointF> line;
    line.reserve(curve.samples.size());
    for (std::size_t i = 0; i < curve.samples.size(); ++i) {
        line.emplace_back(static_cast<double>(i) / 10.0, curve.samples[i]);
    }
    chart_->setData(lineSeries(slot), line);

    // The seven points as the row holds them; each plotted only when its value shows.
    charts::ExactPoints refs;
    std::vector<QPointF> dots;
    for (std::size_t p = 0; p < 7; ++p) {
        const auto& f = kPoints[p];
        const auto& y = source.study.D[static_cast<std::size_t>(f.amplitude - 1)];
        const auto& x =
            f.time == 0 ? std::optional<double>(0.0) : source.study.D[static_cast<std::size_t>(f.time - 1)];
        refs.amplitude[p] = y.value_or(0);
        refs.time[p] = x.value_or(0);
        const QString& text = source.texts[static_cast<std::size_t>(f.amplitude - 1)];
        if (!text.isEmpty() && !(f.zeroHides && text == QStringLiteral("0"))) {
            dots.emplace_back(refs.time[p], refs.amplitude[p]);
        }
    }
    chart_->setData(pointSeries(slot), dots);
    QStringList labels;
    for (const QPointF& d : dots) {
        const auto label = charts::pointLabel(d.x(), d.y(), refs, decimalSeparator());
        labels << (label ? QString::fromStdString(*label) : QString());
    }
    chart_->setLabels(pointSeries(slot), labels);
    chart_->setLabelsVisible(pointSeries(slot), labels_->isChecked());
    references_.push_back(refs);

    const QString name = fullName(source.patient).simplified();
    if (!names_.contains(name)) {
        names_ << name;
    }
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
    const auto stored = charts::storedPen(*pen);
    const std::string s = "Series" + std::to_string(slot + 1);
    auto& conf = context_.settings.conf;
    conf.set("Chart", s + "_Pen_Width", stored.width);
    conf.set("Chart", s + "_Pen_Color", stored.colour);
    conf.set("Chart", s + "_Pen_Style", stored.style);
}

void StoredChartPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!names_.isEmpty()) {
        emit context_.window.captionRequested(QStringLiteral("[Графики - ") +
                                              names_.join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
}

}  // namespace torvel::app
