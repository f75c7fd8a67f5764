#include "app/pages/lis_settings_box.h"

#include <QFormLayout>
#include <QLabel>

#include "app/lis_window_texts.h"

namespace torvel::app {

namespace {

namespace t = lis_window_texts;

// Every control of the group carries its caption as its accessible name.
template <typename W>
W* named(W* widget, const char* objectName, const char* caption) {
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setAccessibleName(QString::fromUtf8(caption).remove(QLatin1Char(':')));
    return widget;
}

QComboBox* choice(const char* objectName, const char* caption, std::initializer_list<const char*> items,
                  QWidget* parent) {
    auto* box = named(new QComboBox(parent), objectName, caption);
    for (const char* item : items) {
        box->addItem(QString::fromUtf8(item));
    }
    return box;
}

QSpinBox* seconds(const char* objectName, const char* caption, int low, int high, QWidget* parent) {
    auto* spin = named(new QSpinBox(parent), objectName, caption);
    spin->setRange(low, high);
    spin->setSuffix(QString::fromUtf8(t::kSecondsSuffix));
    return spin;
}

QLineEdit* textEdit(const char* objectName, const char* caption, const std::string& value, QWidget* parent) {
    auto* edit = named(new QLineEdit(QString::fromStdString(value), parent), objectName, caption);
    return edit;
}

}  // namespace

LisSettingsBox::LisSettingsBox(LisSettings& settings, QWidget* parent)
    : QGroupBox(QString::fromUtf8(t::kGroup), parent), settings_(settings) {
    setObjectName(QStringLiteral("GroupBox_Lis"));
    const LisSettings& s = settings_;
    enabled_ =
        named(new QCheckBox(QString::fromUtf8(t::kEnabled), this), "CheckBox_Lis_Enabled", t::kEnabled);
    enabled_->setChecked(s.enabled);
    protocol_ = choice("ComboBox_Lis_Protocol", t::kProtocol, {t::kProtocolHl7, t::kProtocolAstm}, this);
    protocol_->setCurrentIndex(static_cast<int>(s.protocol));
    host_ = textEdit("Edit_Lis_Host", t::kHost, s.host, this);
    port_ = named(new QSpinBox(this), "UpDown_Lis_Port", t::kPort);
    port_->setRange(1, 65535);
    port_->setValue(s.port);
    device_ = textEdit("Edit_Lis_Device", t::kDevice, s.serialDevice, this);
    device_->setPlaceholderText(QString::fromUtf8(t::kDevicePlaceholder));
    device_->setToolTip(QString::fromUtf8(t::kDeviceHint));
    connection_ = choice("ComboBox_Lis_Connection", t::kConnection, {t::kPersistent, t::kPerMessage}, this);
    connection_->setCurrentIndex(s.persistent ? 0 : 1);
    reply_ = seconds("UpDown_Lis_Reply", t::kReply, 1, 600, this);
    reply_->setValue(s.replySeconds);
    retryCeiling_ = seconds("UpDown_Lis_Retry_Ceiling", t::kRetryCeiling, 1, 86400, this);
    retryCeiling_->setValue(s.retryCeilingSeconds);
    autoSend_ =
        named(new QCheckBox(QString::fromUtf8(t::kAutoSend), this), "CheckBox_Lis_Auto_Send", t::kAutoSend);
    autoSend_->setChecked(s.autoSend);
    attachment_ = choice("ComboBox_Lis_Attach", t::kAttachment,
                         {t::kAttachNone, t::kAttachCurve, t::kAttachReport}, this);
    attachment_->setCurrentIndex(static_cast<int>(s.attachment));
    charset_ = choice("ComboBox_Lis_Charset", t::kCharset, {"UTF-8", "Windows-1251"}, this);
    charset_->setCurrentIndex(static_cast<int>(s.charset));
    facility_ = textEdit("Edit_Lis_Facility", t::kFacility, s.facility, this);
    receivingApplication_ =
        textEdit("Edit_Lis_Receiving_Application", t::kReceivingApplication, s.receivingApplication, this);
    receivingFacility_ =
        textEdit("Edit_Lis_Receiving_Facility", t::kReceivingFacility, s.receivingFacility, this);

    auto* form = new QFormLayout(this);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(enabled_);
    const std::pair<const char*, QWidget*> rows[] = {
        {t::kProtocol, protocol_},
        {t::kHost, host_},
        {t::kPort, port_},
        {t::kDevice, device_},
        {t::kConnection, connection_},
        {t::kReply, reply_},
        {t::kRetryCeiling, retryCeiling_},
        {t::kAttachment, attachment_},
        {t::kCharset, charset_},
        {t::kFacility, facility_},
        {t::kReceivingApplication, receivingApplication_},
        {t::kReceivingFacility, receivingFacility_},
    };
    for (const auto& [caption, field] : rows) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(field);
        form->addRow(label, field);
    }
    form->addRow(autoSend_);

    // A typed text counts once the field is left; every other control at once.
    for (QCheckBox* box : {enabled_, autoSend_}) {
        connect(box, &QCheckBox::toggled, this, &LisSettingsBox::store);
    }
    for (QComboBox* box : {protocol_, connection_, attachment_, charset_}) {
        connect(box, &QComboBox::currentIndexChanged, this, &LisSettingsBox::store);
    }
    for (QSpinBox* spin : {port_, reply_, retryCeiling_}) {
        connect(spin, &QSpinBox::valueChanged, this, &LisSettingsBox::store);
    }
    for (QLineEdit* edit : {host_, device_, facility_, receivingApplication_, receivingFacility_}) {
        connect(edit, &QLineEdit::editingFinished, this, &LisSettingsBox::store);
    }
    updateEnabled();
}

LisSettings LisSettingsBox::values() const {
    LisSettings s = settings_;
    s.enabled = enabled_->isChecked();
    s.protocol = static_cast<LisSettings::Protocol>(protocol_->currentIndex());
    s.host = host_->text().trimmed().toStdString();
    s.port = port_->value();
    s.serialDevice = device_->text().trimmed().toStdString();
    s.persistent = connection_->currentIndex() == 0;
    s.replySeconds = reply_->value();
    s.autoSend = autoSend_->isChecked();
    s.attachment = static_cast<LisSettings::Attachment>(attachment_->currentIndex());
    s.charset = static_cast<LisSettings::Charset>(charset_->currentIndex());
    s.retryCeilingSeconds = retryCeiling_->value();
    s.facility = facility_->text().trimmed().toStdString();
    s.receivingApplication = receivingApplication_->text().trimmed().toStdString();
    s.receivingFacility = receivingFacility_->text().trimmed().toStdString();
    return s;
}

void LisSettingsBox::store() {
    updateEnabled();
    const LisSettings now = values();
    if (now == settings_) {
        return;  // leaving a field unchanged does not open the link again
    }
    settings_ = now;
    emit changed();
}

void LisSettingsBox::setAdministrator(bool administrator) {
    administrator_ = administrator;
    updateEnabled();
}

void LisSettingsBox::updateEnabled() {
    // The details follow the switch; the serial line and the character set are ASTM's only.
    const bool on = administrator_ && enabled_->isChecked();
    const bool astm = protocol_->currentIndex() == static_cast<int>(LisSettings::Protocol::Astm);
    enabled_->setEnabled(administrator_);
    for (QWidget* w : std::initializer_list<QWidget*>{protocol_, host_, port_, connection_, reply_,
                                                      retryCeiling_, autoSend_, attachment_, facility_,
                                                      receivingApplication_, receivingFacility_}) {
        w->setEnabled(on);
    }
    device_->setEnabled(on && astm);
    charset_->setEnabled(on && astm);
}

}  // namespace torvel::app
