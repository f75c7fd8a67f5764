#include "app/pages/calibration_page.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/session_names.h"
#include "charts/pens.h"
#include "device/setup_machine.h"
#include "session/calibration.h"

namespace torvel::app {

namespace {

QString meterColour(int colour) {
    switch (static_cast<device::MeterColour>(colour)) {
        case device::MeterColour::Red:
            return QStringLiteral("#FF0000");
        case device::MeterColour::Yellow:
            return QStringLiteral("#FFFF00");
        case device::MeterColour::Green:
            return QStringLiteral("#00FF00");
        case device::MeterColour::White:
            break;
    }
    return QStringLiteral("#FFFFFF");
}

QLabel* valueLabel(const QString& objectName, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    l->setMinimumWidth(48);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

QPushButton* button(const QString& caption, const QString& objectName, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    return b;
}

}  // namespace

CalibrationPage::CalibrationPage(AppContext& context, Calibration& calibration, QWidget* parent)
    : QWidget(parent),
      context_(context),
      calibration_(calibration),
      n_(calibration.number()),
      kind_(calibration.kind()) {
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    guidance_ = new QLabel(this);
    guidance_->setObjectName(name("Label70", "Label54"));
    guidance_->setWordWrap(true);
    guidance_->setAlignment(Qt::AlignCenter);
    guidance_->setStyleSheet(QStringLiteral("color: #000080;"));
    guidance_->hide();
    left->addWidget(guidance_);
    chart_ = new charts::ChartView(this);
    chart_->setObjectName(name("Chart_Calibr", "Chart_Calibr2"));
    chart_->setChartName(QStringLiteral("График тестирования анализатора %1").arg(n_));
    chart_->setMinimumSize(300, 220);
    chart_->setXRange(0, Calibration::kAxisMinutes);
    chart_->setYRange(0, 1000);
    chart_->setYGrowth(true);
    curve_ = chart_->addLine(QPen());
    setCurvePen(false);
    left->addWidget(chart_, 1);
    result_ = new QLabel(this);
    result_->setObjectName(name("Label58", "Label53"));
    result_->setAlignment(Qt::AlignCenter);
    result_->setWordWrap(true);
    result_->setStyleSheet(QStringLiteral("color: #008000; font-weight: bold; font-size: 18px;"));
    result_->hide();
    left->addWidget(result_);
    left->addWidget(buildReadings());
    layout->addLayout(left, 1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(name("ScrollBox_Calibr_1", "ScrollBox_Calibr_2"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildControls());
    scroll->setFixedWidth(scroll->widget()->sizeHint().width() + 20);
    layout->addWidget(scroll);

    connectCalibration();
    if (calibration_.analyser().menuCommands()) {
        bindMenu();
    }
    if (kind_.manualWhenTwoAnalysers) {
        // Two analysers switched on: this one starts in manual mode.
        connect(&context_.window, &WindowState::analysersChanged, this, [this](bool two) {
            if (two) {
                manual_->setChecked(true);
            }
        });
    }
    (calibration_.manual() ? manual_ : automatic_)->setChecked(true);
    applyState();
}

QString CalibrationPage::name(const char* one, const char* two) const {
    return QString::fromLatin1(kind_.pick(one, two));
}

QWidget* CalibrationPage::buildReadings() {
    auto* box = new QGroupBox(QStringLiteral("Показания анализатора"), this);
    auto* grid = new QGridLayout(box);
    const QString suffix = QString::fromLatin1(kind_.calibrationSuffix);
    current_ = valueLabel(QStringLiteral("Label_U_Test_%1").arg(n_), QStringLiteral("000"), box);
    reference_ = valueLabel(QStringLiteral("Label_U_old") + suffix, QString(), box);
    temperature_ = valueLabel(QStringLiteral("Label_Temp") + suffix, QStringLiteral("00,00"), box);
    frequencyText_ = valueLabel(QStringLiteral("Label1_Frez") + suffix, QString(), box);
    referenceFrequency_ = valueLabel(QStringLiteral("Label_Fr_old") + suffix, QString(), box);
    r1Text_ = valueLabel(QStringLiteral("Label_R1") + suffix, QString(), box);
    r2Text_ = valueLabel(QStringLiteral("Label_R2") + suffix, QString(), box);
    const std::pair<const char*, QLabel*> cells[] = {{"Сигнал:", current_},
                                                     {"Опорный сигнал:", reference_},
                                                     {"Температура:", temperature_},
                                                     {"Частота:", frequencyText_},
                                                     {"Опорная частота:", referenceFrequency_},
                                                     {"R1:", r1Text_},
                                                     {"R2:", r2Text_}};
    int i = 0;
    for (const auto& [caption, label] : cells) {
        auto* c = new QLabel(QString::fromUtf8(caption), box);
        c->setBuddy(label);
        grid->addWidget(c, i / 3, (i % 3) * 2);
        grid->addWidget(label, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    return box;
}

QWidget* CalibrationPage::buildControls() {
    auto* panel = new QWidget(this);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(buildMode(panel));
    v->addWidget(buildFields(panel));
    v->addWidget(buildMeters(panel));
    v->addWidget(buildTest(panel));
    if (kind_.thermostat) {
        v->addWidget(buildTemperature(panel));
    }
    v->addStretch(1);
    return panel;
}

QWidget* CalibrationPage::buildMode(QWidget* parent) {
    auto* box = new QGroupBox(QStringLiteral("Калибровка"), parent);
    auto* v = new QVBoxLayout(box);
    automatic_ = new QRadioButton(QStringLiteral("Автокалибровка"), box);
    automatic_->setObjectName(name("RadioButton1", "RadioButton10"));
    manual_ = new QRadioButton(QStringLiteral("Ручная калибровка"), box);
    manual_->setObjectName(name("RadioButton2", "RadioButton9"));
    v->addWidget(automatic_);
    v->addWidget(manual_);
    auto* buttons = new QGridLayout;
    autoStart_ = button(QStringLiteral("Автокалибровка"), name("BitBtn2", "BitBtn9"), box);
    autoStop_ = button(QStringLiteral("Откл. тест прибора"), name("BitBtn3", "BitBtn10"), box);
    testStart_ = button(QString::fromUtf8(kind_.testStartCaption),
                        QStringLiteral("BitBtn_Begin_Test_%1").arg(n_), box);
    testStop_ =
        button(QStringLiteral("Остановить тест прибора"), QStringLiteral("BitBtn_Stop_Test_%1").arg(n_), box);
    buttons->addWidget(autoStart_, 0, 0);
    buttons->addWidget(autoStop_, 0, 1);
    buttons->addWidget(testStart_, 1, 0);
    buttons->addWidget(testStop_, 1, 1);
    v->addLayout(buttons);

    connect(manual_, &QRadioButton::toggled, this, [this](bool manual) {
        calibration_.setManual(manual);
        emit context_.window.pageRequested(QStringLiteral("TabSheet_Calibr_%1").arg(n_));
    });
    connect(autoStart_, &QPushButton::clicked, this, [this] { calibration_.startAutomatic(); });
    connect(autoStop_, &QPushButton::clicked, this, [this] { calibration_.switchOffAutomatic(); });
    connect(testStart_, &QPushButton::clicked, this, [this] { calibration_.startManual(); });
    connect(testStop_, &QPushButton::clicked, this, [this] { calibration_.stopManual(); });
    return box;
}

QWidget* CalibrationPage::buildFields(QWidget* parent) {
    auto* box = new QGroupBox(QStringLiteral("Настройки датчика"), parent);
    auto* form = new QFormLayout(box);
    frequency_ = new QSpinBox(box);
    frequency_->setObjectName(name("EdF", "EditF2"));
    // Only what "Freq=" may carry: six digits strictly between 2000 and 4000.
    frequency_->setRange(2001, 3999);
    frequency_->setValue(calibration_.frequency());
    frequency_->setToolTip(QStringLiteral("Допустимы значения от 2001 до 3999"));
    level_ = new QSpinBox(box);
    level_->setObjectName(name("EdR", "EditR2"));
    level_->setRange(0, 255);
    level_->setValue(calibration_.level());
    level_->setToolTip(QStringLiteral("R1 = 255 − уровень сигнала"));
    form->addRow(QStringLiteral("Резонансная частота"), frequency_);
    form->addRow(QStringLiteral("Уровень сигнала"), level_);
    if (kind_.passportFrequency) {
        auto* passport = new QLabel(QString::number(calibration_.frequency()), box);
        passport->setObjectName(QStringLiteral("sMemo1"));
        passport->setFrameShape(QFrame::StyledPanel);
        form->addRow(QStringLiteral("Паспортная резонансная частота"), passport);
    }
    connect(frequency_, &QSpinBox::valueChanged, this, [this](int v) {
        if (v != calibration_.frequency()) {
            calibration_.setFrequency(v);
        }
    });
    connect(level_, &QSpinBox::valueChanged, this, [this](int v) {
        if (v != calibration_.level()) {
            calibration_.setLevel(v);
        }
    });
    return box;
}

QWidget* CalibrationPage::buildMeters(QWidget* parent) {
    auto* box = new QGroupBox(QStringLiteral("Ход калибровки"), parent);
    auto* grid = new QGridLayout(box);
    const char* captions[] = {"R1", "Fрез", "R2"};
    const char* titles[] = {"R1", "Резонансная частота", "R2"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), box);
        label->setObjectName(QStringLiteral("Label_sMeter%1").arg(kind_.firstMeter + i));
        auto* bar = new QProgressBar(box);
        bar->setObjectName(QStringLiteral("sMeter%1").arg(kind_.firstMeter + i));
        bar->setAccessibleName(QString::fromUtf8(titles[i]));
        bar->setRange(0, 100);
        bar->setFormat(QStringLiteral("%p%"));
        label->setBuddy(bar);
        grid->addWidget(label, i, 0);
        grid->addWidget(bar, i, 1);
        meters_[static_cast<std::size_t>(i)] = bar;
        meterLabels_[static_cast<std::size_t>(i)] = label;
        showMeter(i, 0, static_cast<int>(device::MeterColour::White), false);
    }
    return box;
}

QWidget* CalibrationPage::buildTest(QWidget* parent) {
    auto* box = new QGroupBox(QStringLiteral("Тестирование"), parent);
    auto* form = new QFormLayout(box);
    testTime_ = new QSpinBox(box);
    testTime_->setObjectName(QStringLiteral("Edit_Time_Test") + QString::fromLatin1(kind_.calibrationSuffix));
    testTime_->setRange(1, 60);
    testTime_->setSuffix(QStringLiteral(" мин"));
    testTime_->setValue(calibration_.testMinutes());
    form->addRow(QStringLiteral("Время тестирования:"), testTime_);
    connect(testTime_, &QSpinBox::valueChanged, this, [this](int v) { calibration_.setTestMinutes(v); });
    if (kind_.liquidChoice) {
        liquid_ = new QComboBox(box);
        liquid_->setObjectName(QStringLiteral("ComboBox_Liquid_Type"));
        liquid_->addItems({QStringLiteral("Дистиллированная вода"), QStringLiteral("Глицерин")});
        liquid_->setCurrentIndex(calibration_.liquid() == device::Liquid::Glycerol ? 1 : 0);
        form->addRow(QStringLiteral("Тестируемая жидкость:"), liquid_);
        connect(liquid_, &QComboBox::currentIndexChanged, this, [this](int i) {
            calibration_.setLiquid(i == 1 ? device::Liquid::Glycerol : device::Liquid::Water);
        });
    }
    return box;
}

QWidget* CalibrationPage::buildTemperature(QWidget* parent) {
    auto* box = new QGroupBox(QStringLiteral("Установить температуру"), parent);
    auto* h = new QHBoxLayout(box);
    auto* whole = new QSpinBox(box);
    whole->setObjectName(QStringLiteral("EdTemp1"));
    whole->setRange(30, 41);
    whole->setValue(37);
    whole->setAccessibleName(QStringLiteral("Температура, градусы"));
    auto* tenths = new QSpinBox(box);
    tenths->setObjectName(QStringLiteral("EdTemp2"));
    tenths->setRange(0, 5);
    tenths->setSingleStep(5);
    tenths->setValue(0);
    tenths->setAccessibleName(QStringLiteral("Температура, десятые"));
    auto* ok = button(QStringLiteral("OK"), QStringLiteral("BitBtn4"), box);
    ok->setAccessibleName(QStringLiteral("Установить температуру"));
    h->addWidget(whole);
    h->addWidget(new QLabel(QStringLiteral(","), box));
    h->addWidget(tenths);
    h->addWidget(new QLabel(QStringLiteral("°C"), box));
    h->addWidget(ok);
    connect(ok, &QPushButton::clicked, this,
            [this, whole, tenths] { calibration_.setTemperature(whole->value(), tenths->value()); });
    return box;
}

void CalibrationPage::connectCalibration() {
    connect(&calibration_, &Calibration::stateChanged, this, &CalibrationPage::applyState);
    connect(&calibration_, &Calibration::meterChanged, this, &CalibrationPage::showMeter);
    connect(&calibration_, &Calibration::guidanceChanged, this,
            [this](const QString& text, int size, bool visible) {
                if (!text.isEmpty()) {
                    guidance_->setText(text);
                }
                guidance_->setStyleSheet(QStringLiteral("color: #000080; font-size: %1pt;").arg(size));
                guidance_->setVisible(visible);
            });
    connect(&calibration_, &Calibration::readingShown, this,
            [this](const QString& value, const QString& t, const QString& f, const QString& r1,
                   const QString& r2) {
                current_->setText(value);
                temperature_->setText(t);
                frequencyText_->setText(f);
                r1Text_->setText(r1);
                r2Text_->setText(r2);
            });
    connect(&calibration_, &Calibration::referenceShown, this, [this](int value, int frequency) {
        reference_->setText(QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0')));
        referenceFrequency_->setText(QString::number(frequency));
    });
    connect(&calibration_, &Calibration::testCleared, this, [this](double axis) {
        chart_->clear(curve_);
        chart_->setYRange(0, 1000);
        chart_->setXRange(0, axis);
    });
    connect(&calibration_, &Calibration::testAxis, this, [this](double axis) {
        if (chart_->xRange().second != axis) {
            chart_->setXRange(0, axis);
        }
    });
    connect(&calibration_, &Calibration::testPoint, this,
            [this](double x, int y) { chart_->addPoint(curve_, x, y); });
    connect(&calibration_, &Calibration::testPenGreen, this, &CalibrationPage::setCurvePen);
    connect(&calibration_, &Calibration::resultChanged, this, [this](const QString& text, bool visible) {
        result_->setText(text);
        result_->setVisible(visible);
    });
    connect(&calibration_, &Calibration::fieldsChanged, this, [this] {
        frequency_->setValue(calibration_.frequency());
        level_->setValue(calibration_.level());
        if (liquid_ != nullptr) {
            liquid_->setCurrentIndex(calibration_.liquid() == device::Liquid::Glycerol ? 1 : 0);
        }
    });
}

void CalibrationPage::bindMenu() {
    const std::pair<const char*, QPushButton*> bound[] = {{"Action_Begin_Test_1", testStart_},
                                                          {"Action_Stop_Test_1", testStop_}};
    for (const auto& [actionName, target] : bound) {
        if (QAction* a = context_.action(actionName)) {
            connect(a, &QAction::triggered, target, &QPushButton::click);
        }
    }
}

void CalibrationPage::applyState() {
    const bool manual = calibration_.manual();
    // A finished calibration is switched off as a running one is.
    const bool automaticRuns = calibration_.automaticRunning() || calibration_.automaticFinished();
    const bool testRuns = calibration_.manualRunning();
    autoStart_->setVisible(!manual);
    autoStop_->setVisible(!manual);
    testStart_->setVisible(manual);
    testStop_->setVisible(manual);
    autoStart_->setEnabled(!automaticRuns);
    autoStop_->setEnabled(automaticRuns);
    testStart_->setEnabled(!testRuns);
    testStop_->setEnabled(testRuns);
    // The fields are the user's in manual mode; the automatic set-up writes them.
    for (QSpinBox* field : {frequency_, level_}) {
        field->setReadOnly(!manual);
        field->setButtonSymbols(manual ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    }
    if (liquid_ != nullptr) {
        liquid_->setEnabled(manual);
    }
    if (calibration_.analyser().menuCommands()) {
        context_.action("Action_Begin_Test_1")->setEnabled(manual && !testRuns);
        context_.action("Action_Stop_Test_1")->setEnabled(manual && testRuns);
    }
}

void CalibrationPage::showMeter(int i, int position, int colour, bool labelGreen) {
    auto* bar = meters_[static_cast<std::size_t>(i)];
    bar->setValue(position);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #808080; background: #FFFFFF; "
                                      "text-align: center; } QProgressBar::chunk { background: %1; }")
                           .arg(meterColour(colour)));
    meterLabels_[static_cast<std::size_t>(i)]->setStyleSheet(
        QStringLiteral("font-weight: bold; color: %1;")
            .arg(labelGreen ? QStringLiteral("#006400") : QStringLiteral("#FF0000")));
}

void CalibrationPage::setCurvePen(bool green) {
    QPen pen = charts::settingsPen(context_.settings.conf, kind_.calibrationChart, kind_.calibrationPenKey);
    if (green) {
        pen.setColor(QColor(0, 0xC0, 0));
    }
    chart_->setPen(curve_, pen);
}

}  // namespace torvel::app
