#include "app/pages/control_page.h"

#include "core/calc_settings.h"
#include "device/command_router.h"
#include "device/commands.h"
#include "device/io/port_paths.h"
#include "session/link_hub.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace torvel::app {

namespace {

struct SpinSpec {
    const char* name;     // the up-down's objectName
    const char* section;  // its settings key
    const char* key;
    const char* caption;
    bool protectedField;  // read-only in user mode
};

// Calculation and study settings with their captions and ranges.
constexpr SpinSpec kCalc[] = {
    {"UpDown_T1", "Algoritm", "Calc_T1", "T1 при нарастающем графике и A1=Aх при Т=X мин.:", true},
    {"UpDown_A1", "Algoritm", "Calc_A1_Min", "Если график сначала снижается, считать A1=A min+:", true},
    {"UpDown_A2", "Algoritm", "Calc_A2", "Амплитуда A2 больше чем А1 на значение (отн. ед.):", true},
    {"UpDown_Level_Tg", "Calc_Param", "Level_Tg", "Отношение tg угла для определения точки A3 (%):", true},
    {"UpDown_A5", "Algoritm", "Level_A5", "Дельта амплитуд для принятия точки максимальной:", true},
    {"UpDown_T5", "Algoritm", "Level_T5", "Время ожидания повышения амплитуды (в минутах):", true},
};

constexpr SpinSpec kStudy[] = {
    {"UpDown_Time_Issl_1", "Time", "Time_Issl_1", "Время исследования:", false},
    {"UpDown_Pomeh_1", "New_Issl", "Smooth_Level_1", "Уровень помех:", true},
    {"UpDown_Initial_level_1", "New_Issl", "Initial_level_1", "Начальный уровень (анализатор 1):", false},
    {"UpDown_Initial_level_2", "New_Issl", "Initial_level_2", "Начальный уровень (анализатор 2):", false},
    {"UpDown_Level_Zero_1", "Elektric_1", "Level_Zero_1", "Уровень нуля для Графиков", true},
};

// A caption of the form; long ones stand above their field when the page is narrow.
QLabel* wrapped(const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setToolTip(l->text());
    return l;
}

QFormLayout* form(QWidget* box) {
    auto* f = new QFormLayout(box);
    f->setRowWrapPolicy(QFormLayout::WrapLongRows);
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return f;
}

QString deviceText(SettingsFiles& settings, int number) {
    return device::io::serialDevicePath(number, QString::fromStdString(settings.devicePort(number)));
}

// Analyser 2 is looked for only on its port's device: one that is not there is said, not left to a
// failed start.
QString portTwoNotice(SettingsFiles& settings, int number) {
    const QString device = deviceText(settings, number);
    return QFileInfo::exists(device)
               ? QString()
               : QStringLiteral(
                     "Порт анализатора 2 не задан: устройства %1 (COM%2) в системе нет. Подключите "
                     "анализатор 2 и выберите номер его порта.")
                     .arg(device)
                     .arg(number);
}

}  // namespace

ControlPage::ControlPage(SettingsFiles& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("TabSheet_Control"));
    auto* outer = new QHBoxLayout(this);
    outer->addWidget(buildNames(), 1);

    // Settings.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the forms wrap instead
    auto* right = new QWidget(scroll);
    auto* rightLayout = new QVBoxLayout(right);
    for (QGroupBox* box : {buildCalculation(right), buildStudy(right), buildPorts(right), buildWifi(right),
                           buildDevice(right), buildAnalyserCount(right)}) {
        rightLayout->addWidget(box);
    }
    lis_ = new LisSettingsBox(settings_.lis, right);
    rightLayout->addWidget(lis_);
    rightLayout->addStretch();
    scroll->setWidget(right);
    outer->addWidget(scroll, 1);

    setAdministrator(false);
    showAnalyserTwo(false);
}

QGroupBox* ControlPage::buildNames() {
    auto* namesBox =
        new QGroupBox(QStringLiteral("Таблица имён и обозначений рассчитываемых параметров"), this);
    auto* namesLayout = new QVBoxLayout(namesBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Изменения в таблице:"), namesBox));
    const std::pair<const char*, const char*> kButtons[] = {{"BitBtn_Save_Alias_Names", "Сохранить"},
                                                            {"BitBtn_Cansel_Edit_Alias_Names", "Отменить"},
                                                            {"BitBtn_Default_Alias_Names", "Восстановить"}};
    for (const auto& [name, caption] : kButtons) {
        auto* b = new QPushButton(QString::fromUtf8(caption), namesBox);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        const std::string which = name;
        connect(b, &QPushButton::clicked, this, [this, which] {
            if (which == "BitBtn_Save_Alias_Names") {
                saveNames();
            } else if (which == "BitBtn_Cansel_Edit_Alias_Names") {
                cancelNames();
            } else {
                restoreDefaults();
            }
        });
    }
    namesLayout->addLayout(buttons);
    names_ = new QTableWidget(20, 3, namesBox);
    names_->setObjectName(QStringLiteral("StringGrid_Alias_Name"));
    names_->setHorizontalHeaderLabels(
        {QStringLiteral("Параметр"), QStringLiteral("Обозн."), QStringLiteral("Формат отображения")});
    QStringList rows;
    for (int k = 1; k <= 20; ++k) {
        rows << QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
    }
    names_->setVerticalHeaderLabels(rows);
    for (int c = 0; c < 3; ++c) {
        names_->setColumnWidth(c, static_cast<int>(settings_.conf.value(
                                      "StringGrid_Alias_Name", "ColWidths_" + std::to_string(c + 1))));
    }
    // The name column gives way so that the designation and the format stay whole on a narrow screen.
    names_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    names_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    names_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    namesLayout->addWidget(names_);
    fillNames();
    return namesBox;
}

QGroupBox* ControlPage::buildCalculation(QWidget* parent) {
    auto* calcBox = new QGroupBox(QStringLiteral("Параметры расчёта показателей"), parent);
    auto* calc = form(calcBox);
    // The calculation settings take effect at once: every pass and recalculation reads them from the
    // settings (every spin field writes through, see spin()).
    for (const auto& s : kCalc) {
        calc->addRow(wrapped(s.caption, calcBox), spin(s.name, s.section, s.key));
    }
    a1Rule_ = new QComboBox(calcBox);
    a1Rule_->setObjectName(QStringLiteral("ComboBox_A1"));
    a1Rule_->addItems({QStringLiteral("A1 = A0"), QStringLiteral("A1 = Aх при Т1 = X мин.")});
    a1Rule_->setCurrentIndex(static_cast<int>(settings_.conf.value("Algoritm", "Calc_A1")));
    calc->addRow(wrapped("A1 при нарастающем графике как:", calcBox), a1Rule_);
    maRule_ = new QComboBox(calcBox);
    maRule_->setObjectName(QStringLiteral("ComboBox_Calc_MA"));
    maRule_->addItems({QStringLiteral("MA = A5 - A1"), QStringLiteral("MA = A5 - A0")});
    maRule_->setCurrentIndex(static_cast<int>(settings_.conf.value("Algoritm", "Calc_MA")));
    calc->addRow(wrapped("Как вычислять значение МА:", calcBox), maRule_);
    connect(a1Rule_, &QComboBox::currentIndexChanged, this,
            [this](int i) { settings_.conf.set("Algoritm", "Calc_A1", i); });
    connect(maRule_, &QComboBox::currentIndexChanged, this,
            [this](int i) { settings_.conf.set("Algoritm", "Calc_MA", i); });
    protectedCombos_ = {a1Rule_, maRule_};
    return calcBox;
}

QGroupBox* ControlPage::buildStudy(QWidget* parent) {
    auto* studyBox = new QGroupBox(QStringLiteral("Параметры исследования"), parent);
    auto* study = form(studyBox);
    for (const auto& s : kStudy) {
        auto* sb = spin(s.name, s.section, s.key);
        if (!s.protectedField) {
            protectedSpins_.pop_back();
        }
        study->addRow(wrapped(s.caption, studyBox), sb);
    }
    const std::pair<const char*, std::pair<const char*, const char*>> kChecks[] = {
        {"CheckBox_Filter_1", {"Smooth_1", "Сглаживать помехи"}},
        {"CheckBox_Set_Initial_level_1", {"Set_Initial_level_1", "Приводить (анализатор 1)"}},
        {"CheckBox_Set_Initial_level_2", {"Set_Initial_level_2", "Приводить (анализатор 2)"}},
    };
    for (const auto& [name, keyCaption] : kChecks) {
        auto* box = new QCheckBox(QString::fromUtf8(keyCaption.second), studyBox);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(settings_.conf.value("New_Issl", keyCaption.first) != 0);
        connect(box, &QCheckBox::toggled, this,
                [this, key = keyCaption.first](bool on) { settings_.conf.set("New_Issl", key, on ? 1 : 0); });
        study->addRow(box);
    }
    for (const char* name : {"UpDown_Initial_level_2", "CheckBox_Set_Initial_level_2"}) {
        QWidget* w = findChild<QWidget*>(QString::fromLatin1(name));
        analyserTwo_.push_back(w);
        if (auto* label = qobject_cast<QLabel*>(study->labelForField(w))) {
            analyserTwo_.push_back(label);
        }
    }
    return studyBox;
}

QGroupBox* ControlPage::buildPorts(QWidget* parent) {
    auto* portsBox = new QGroupBox(QStringLiteral("Порты анализаторов"), parent);
    auto* ports = new QGridLayout(portsBox);
    for (int n = 1; n <= 2; ++n) {
        const std::string digit = std::to_string(n);
        // Two rows an analyser: the number and the device it maps to, then the buttons.
        const int row = (n - 1) * 2;
        ports->addWidget(new QLabel(QStringLiteral("Исследование №%1:").arg(n), portsBox), row, 0);
        auto* number = spin(("UpDown_Number_Port_" + digit).c_str(), "Com_Port", "Number_Port_" + digit);
        protectedSpins_.pop_back();
        number->setAccessibleName(QStringLiteral("Номер порта исследования №%1").arg(n));
        number->setMaximumWidth(number->fontMetrics().horizontalAdvance(QStringLiteral("99")) + 48);
        ports->addWidget(number, row, 1);
        auto* name = new QLineEdit(QStringLiteral("COM%1").arg(number->value()), portsBox);
        name->setObjectName(QString::fromStdString("Edit_Name_Port_" + digit));
        name->setAccessibleName(QStringLiteral("Порт исследования №%1").arg(n));
        name->setReadOnly(true);
        name->setMaximumWidth(name->fontMetrics().horizontalAdvance(QStringLiteral("COM99")) + 16);
        auto* path = new QLabel(deviceText(settings_, number->value()), portsBox);
        path->setObjectName(QString::fromStdString("Label_Device_Port_" + digit));
        path->setToolTip(QStringLiteral("Устройство, которое соответствует номеру порта"));
        connect(number, &QSpinBox::valueChanged, name, [this, name, path](int v) {
            name->setText(QStringLiteral("COM%1").arg(v));
            path->setText(deviceText(settings_, v));
        });
        ports->addWidget(name, row, 2);
        ports->addWidget(path, row, 3);
        auto* open = new QPushButton(QStringLiteral("Соединить"), portsBox);
        open->setObjectName(QString::fromStdString("Button_Open_Port_" + digit));
        auto* close = new QPushButton(QStringLiteral("Отключить"), portsBox);
        close->setObjectName(QString::fromStdString("Button_Close_Port_" + digit));
        close->setEnabled(false);
        auto* buttonsRow = new QHBoxLayout;
        buttonsRow->addWidget(open);
        buttonsRow->addWidget(close);
        buttonsRow->addStretch();
        ports->addLayout(buttonsRow, row + 1, 1, 1, 3);
        if (n == 2) {
            analyserTwo_.insert(analyserTwo_.end(),
                                {ports->itemAtPosition(row, 0)->widget(), number, name, path, open, close});
            portTwoNotice_ = new QLabel(portsBox);
            portTwoNotice_->setObjectName(QStringLiteral("Label_Port_2_Notice"));
            portTwoNotice_->setWordWrap(true);
            portTwoNotice_->setStyleSheet(QStringLiteral("color: #C00000;"));
            ports->addWidget(portTwoNotice_, row + 2, 0, 1, 4);
            connect(number, &QSpinBox::valueChanged, this, [this] { showPortTwoNotice(); });
        }
    }
    return portsBox;
}

QGroupBox* ControlPage::buildWifi(QWidget* parent) {
    auto* wifiBox = new QGroupBox(QStringLiteral("Соединение Wi-Fi"), parent);
    auto* wifi = form(wifiBox);
    ip_ = new QLineEdit(QString::fromStdString(settings_.wifi.address), wifiBox);
    ip_->setObjectName(QStringLiteral("Edit_IP"));
    port_ = new QLineEdit(QString::fromStdString(settings_.wifi.port), wifiBox);
    port_->setObjectName(QStringLiteral("Edit_Port"));
    message_ = new QLineEdit(QString::fromStdString(settings_.wifi.message), wifiBox);
    message_->setObjectName(QStringLiteral("Edit_Send_Text"));
    addCrc_ = new QCheckBox(QStringLiteral("+CRC"), wifiBox);
    addCrc_->setObjectName(QStringLiteral("CheckBox_Add_CRC"));
    addCrc_->setChecked(settings_.wifi.addCrc);
    wifi->addRow(QStringLiteral("IP-Адрес:"), ip_);
    wifi->addRow(QStringLiteral("Порт:"), port_);
    wifi->addRow(QStringLiteral("Сообщение:"), message_);
    wifi->addRow(addCrc_);
    auto* connectButton = new QPushButton(QStringLiteral("Соединить"), wifiBox);
    connectButton->setObjectName(QStringLiteral("Button_Connect"));
    auto* disconnectButton = new QPushButton(QStringLiteral("Отключить"), wifiBox);
    disconnectButton->setObjectName(QStringLiteral("Button_Disconnect"));
    disconnectButton->setEnabled(false);
    auto* wifiButtons = new QHBoxLayout;
    wifiButtons->addWidget(connectButton);
    wifiButtons->addWidget(disconnectButton);
    wifi->addRow(wifiButtons);
    protectedEdits_ = {ip_, port_, message_};
    return wifiBox;
}

QGroupBox* ControlPage::buildDevice(QWidget* parent) {
    auto* deviceBox = new QGroupBox(QStringLiteral("Настройки анализатора"), parent);
    auto* device = new QHBoxLayout(deviceBox);
    auto* save = new QPushButton(QStringLiteral("Сохранить настройки"), deviceBox);
    save->setObjectName(QStringLiteral("Button_Save_Nastr"));
    auto* reset = new QPushButton(QStringLiteral("Сбросить настройки"), deviceBox);
    reset->setObjectName(QStringLiteral("Button_Sbros"));
    r2_ = new QSpinBox(deviceBox);
    r2_->setObjectName(QStringLiteral("EdR13"));
    r2_->setRange(0, 255);
    r2_->setValue(settings_.zak.EdR13);
    protectedSpins_.push_back(r2_);
    r2Button_ = new QPushButton(QStringLiteral("OK"), deviceBox);
    r2Button_->setObjectName(QStringLiteral("Button1"));
    device->addWidget(save);
    device->addWidget(reset);
    device->addWidget(new QLabel(QStringLiteral("R2:"), deviceBox));
    device->addWidget(r2_);
    device->addWidget(r2Button_);
    connect(save, &QPushButton::clicked, this, [this] { route(std::string(device::commands::kSaveSet)); });
    connect(reset, &QPushButton::clicked, this, [this] {
        const auto result = route(std::string(device::commands::kReset));
        if (result == device::RouteResult::SentToPort) {
            // The analyser restarts: port 1 is closed 3 s later.
            QTimer::singleShot(3000, this, [this] { links_->closePort(1); });
        }
        emit settingsReset();
    });
    connect(r2Button_, &QPushButton::clicked, this,
            [this] { route(device::commands::setR2(r2_->text().toStdString(), r2_->value())); });
    return deviceBox;
}

QGroupBox* ControlPage::buildAnalyserCount(QWidget* parent) {
    auto* countBox = new QGroupBox(QStringLiteral("Число анализаторов"), parent);
    auto* count = new QVBoxLayout(countBox);
    auto* two = new QRadioButton(QStringLiteral("2 Аппарата \"ХАЛВИК\""), countBox);
    two->setObjectName(QStringLiteral("RadioButton7"));
    auto* one = new QRadioButton(QStringLiteral("1 Аппарат \"ХАЛВИК\""), countBox);
    one->setObjectName(QStringLiteral("RadioButton8"));
    one->setChecked(true);  // every start begins with one analyser
    count->addWidget(two);
    count->addWidget(one);
    connect(two, &QRadioButton::toggled, this, &ControlPage::analysersChosen);
    return countBox;
}

void ControlPage::fixAnalyserCount(bool two) {
    auto* choice = findChild<QRadioButton*>(QString::fromLatin1(two ? "RadioButton7" : "RadioButton8"));
    const QSignalBlocker quiet(choice);
    choice->setChecked(true);
    auto* box = qobject_cast<QGroupBox*>(choice->parentWidget());
    box->setEnabled(false);
    box->setToolTip(QStringLiteral("Число анализаторов задано в настройках программы ([Analysers] Count)"));
}

void ControlPage::showAnalyserTwo(bool shown) {
    analyserTwoShown_ = shown;
    for (QWidget* w : analyserTwo_) {
        w->setVisible(shown);
    }
    showPortTwoNotice();
}

void ControlPage::showPortTwoNotice() {
    const QString text =
        portTwoNotice(settings_, findChild<QSpinBox*>(QStringLiteral("UpDown_Number_Port_2"))->value());
    portTwoNotice_->setText(text);
    portTwoNotice_->setVisible(analyserTwoShown_ && !text.isEmpty());
}

void ControlPage::setLinks(LinkHub* links) {
    links_ = links;
    for (int n = 1; n <= 2; ++n) {
        auto* open = findChild<QPushButton*>(QStringLiteral("Button_Open_Port_%1").arg(n));
        auto* close = findChild<QPushButton*>(QStringLiteral("Button_Close_Port_%1").arg(n));
        auto* number = findChild<QSpinBox*>(QStringLiteral("UpDown_Number_Port_%1").arg(n));
        connect(open, &QPushButton::clicked, this,
                [this, n, number] { links_->openPort(n, number->value()); });
        connect(close, &QPushButton::clicked, this, [this, n] { links_->closePort(n); });
    }
    connect(findChild<QPushButton*>(QStringLiteral("Button_Connect")), &QPushButton::clicked, this,
            [this] { links_->connectWifi(ip_->text().toStdString(), port_->text().toStdString()); });
    connect(findChild<QPushButton*>(QStringLiteral("Button_Disconnect")), &QPushButton::clicked, this,
            [this] { links_->disconnectWifi(); });
    refreshLinkButtons();
}

void ControlPage::refreshLinkButtons() {
    if (links_ == nullptr) {
        return;
    }
    for (int n = 1; n <= 2; ++n) {
        const bool open = links_->port(n).isOpen();
        findChild<QPushButton*>(QStringLiteral("Button_Open_Port_%1").arg(n))->setEnabled(!open);
        findChild<QSpinBox*>(QStringLiteral("UpDown_Number_Port_%1").arg(n))->setEnabled(!open);
        findChild<QPushButton*>(QStringLiteral("Button_Close_Port_%1").arg(n))->setEnabled(open);
    }
    const bool connected = links_->wifi().isConnected();
    findChild<QPushButton*>(QStringLiteral("Button_Connect"))->setEnabled(!connected);
    findChild<QPushButton*>(QStringLiteral("Button_Disconnect"))->setEnabled(connected);
}

QSpinBox* ControlPage::spin(const char* name, const char* section, const std::string& key) {
    // Range from the settings key table, value from the settings.
    const ConfKey& k = confKey(section, key);
    auto* s = new QSpinBox(this);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(static_cast<int>(k.min), static_cast<int>(k.max));
    s->setValue(static_cast<int>(settings_.conf.value(section, key)));
    // Every change goes through to the settings at once: a running study and every pass read them there.
    connect(s, &QSpinBox::valueChanged, this,
            [this, section = std::string(section), key](int v) { settings_.conf.set(section, key, v); });
    protectedSpins_.push_back(s);
    return s;
}

device::RouteResult ControlPage::route(const std::string& command) {
    return device::routeCommand(command, links_->port(1), links_->wifi(), *links_);
}

void ControlPage::setAdministrator(bool administrator) {
    names_->setEnabled(administrator);
    lis_->setAdministrator(administrator);
    r2Button_->setVisible(administrator);
    for (QSpinBox* s : protectedSpins_) {
        s->setReadOnly(!administrator);
        s->setButtonSymbols(administrator ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    }
    for (QComboBox* c : protectedCombos_) {
        c->setEnabled(administrator);
    }
    for (QLineEdit* e : protectedEdits_) {
        e->setReadOnly(!administrator);
    }
}

void ControlPage::fillNames() {
    for (int k = 1; k <= 20; ++k) {
        const auto& r = settings_.names.row(k);
        const std::string* cells[] = {&r.name, &r.designation, &r.format};
        for (int c = 0; c < 3; ++c) {
            names_->setItem(k - 1, c, new QTableWidgetItem(QString::fromStdString(*cells[c])));
        }
    }
}

void ControlPage::readNamesFromGrid() {
    for (int k = 1; k <= 20; ++k) {
        NameRow& r = settings_.names.row(k);
        std::string* cells[] = {&r.name, &r.designation, &r.format};
        for (int c = 0; c < 3; ++c) {
            const QTableWidgetItem* item = names_->item(k - 1, c);
            *cells[c] = item != nullptr ? item->text().toStdString() : std::string();
        }
    }
}

void ControlPage::saveNames() {
    readNamesFromGrid();
    QString error;
    if (!settings_.saveNames(&error)) {
        emit statusMessage(error);
    }
}

void ControlPage::cancelNames() {
    const std::string message = settings_.reloadNames();
    fillNames();
    emit statusMessage(QString::fromStdString(message));
}

void ControlPage::restoreDefaults() {
    // The calculation settings and the zero level go back to their values without a settings file.
    const auto initial = [](const char* section, const char* key) {
        return static_cast<int>(confKey(section, key).withoutFile);
    };
    for (const auto& s : kCalc) {
        findChild<QSpinBox*>(QString::fromLatin1(s.name))->setValue(initial(s.section, s.key));
    }
    findChild<QSpinBox*>(QStringLiteral("UpDown_Level_Zero_1"))
        ->setValue(initial("Elektric_1", "Level_Zero_1"));
    a1Rule_->setCurrentIndex(initial("Algoritm", "Calc_A1"));
    maRule_->setCurrentIndex(initial("Algoritm", "Calc_MA"));
    const WifiSettings defaults;
    ip_->setText(QString::fromStdString(defaults.address));
    port_->setText(QString::fromStdString(defaults.port));
    message_->setText(QString::fromStdString(defaults.message));
    settings_.names.restoreBuiltIn();
    fillNames();
}

void ControlPage::setBringToLevelLocked(int analyser, bool locked) {
    if (auto* box = findChild<QCheckBox*>(QStringLiteral("CheckBox_Set_Initial_level_%1").arg(analyser))) {
        box->setEnabled(!locked);
        box->setToolTip(locked ? QStringLiteral("Не меняется, пока идёт исследование") : QString());
    }
}

IndicatorSettings ControlPage::indicatorSettings() const {
    return indicatorSettingsOf(settings_.conf);  // the controls write every change through to the settings
}

void ControlPage::storeInto(SettingsFiles& settings) {
    readNamesFromGrid();
    for (const auto* specs : {static_cast<const SpinSpec*>(kCalc), static_cast<const SpinSpec*>(kStudy)}) {
        const std::size_t n = specs == kCalc ? std::size(kCalc) : std::size(kStudy);
        for (std::size_t i = 0; i < n; ++i) {
            settings.conf.set(specs[i].section, specs[i].key,
                              findChild<QSpinBox*>(QString::fromLatin1(specs[i].name))->value());
        }
    }
    settings.conf.set("Algoritm", "Calc_A1", a1Rule_->currentIndex());
    settings.conf.set("Algoritm", "Calc_MA", maRule_->currentIndex());
    settings.conf.set("New_Issl", "Smooth_1",
                      findChild<QCheckBox*>(QStringLiteral("CheckBox_Filter_1"))->isChecked());
    settings.conf.set("New_Issl", "Set_Initial_level_1",
                      findChild<QCheckBox*>(QStringLiteral("CheckBox_Set_Initial_level_1"))->isChecked());
    settings.conf.set("New_Issl", "Set_Initial_level_2",
                      findChild<QCheckBox*>(QStringLiteral("CheckBox_Set_Initial_level_2"))->isChecked());
    for (int n = 1; n <= 2; ++n) {
        settings.conf.set("Com_Port", "Number_Port_" + std::to_string(n),
                          findChild<QSpinBox*>(QStringLiteral("UpDown_Number_Port_%1").arg(n))->value());
    }
    for (int c = 0; c < 3; ++c) {
        settings.conf.set("StringGrid_Alias_Name", "ColWidths_" + std::to_string(c + 1),
                          names_->columnWidth(c));
    }
    settings.zak.EdR13 = r2_->value();
    settings.wifi.address = ip_->text().toStdString();
    settings.wifi.port = port_->text().toStdString();
    settings.wifi.message = message_->text().toStdString();
    settings.wifi.addCrc = addCrc_->isChecked();
    settings.lis = lis_->values();
}

}  // namespace torvel::app
