// "Управление" on its own: the group of the link to the laboratory information system.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

#include "app/pages/control_page.h"
#include "page_context.h"
#include "window_fixture.h"

namespace torvel::app {
namespace {

using testing::Fixture;
using testing::PageContext;

template <typename W>
W* child(const QWidget& parent, const char* name) {
    auto* w = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void setText(QLineEdit* edit, const char* text) {
    edit->setText(QString::fromUtf8(text));
    emit edit->editingFinished();  // as when the user leaves the field
}

TEST(ControlPage, TheLisGroupIsOffAndTheAdministrators) {
    PageContext pc;
    ControlPage page(pc.settings);
    const QWidget& box = *page.lisBox();
    auto* on = child<QCheckBox>(box, "CheckBox_Lis_Enabled");
    EXPECT_FALSE(on->isChecked());
    EXPECT_FALSE(on->isEnabled()) << "user mode";
    // Every control says what it is to a screen reader.
    for (QWidget* w : box.findChildren<QWidget*>()) {
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QSpinBox*>(w) ||
            (qobject_cast<QLineEdit*>(w) && !qobject_cast<QSpinBox*>(w->parentWidget()))) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
    page.setAdministrator(true);
    EXPECT_TRUE(on->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(box, "Edit_Lis_Host")->isEnabled()) << "the details follow the switch";
    on->setChecked(true);
    EXPECT_TRUE(child<QLineEdit>(box, "Edit_Lis_Host")->isEnabled());
    // The serial line and the character set are ASTM's only.
    EXPECT_FALSE(child<QLineEdit>(box, "Edit_Lis_Device")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(box, "ComboBox_Lis_Charset")->isEnabled());
    child<QComboBox>(box, "ComboBox_Lis_Protocol")->setCurrentIndex(1);
    EXPECT_TRUE(child<QLineEdit>(box, "Edit_Lis_Device")->isEnabled());
    EXPECT_TRUE(child<QComboBox>(box, "ComboBox_Lis_Charset")->isEnabled());
    page.setAdministrator(false);
    EXPECT_FALSE(on->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(box, "Edit_Lis_Device")->isEnabled());
}

// Every control writes through to the settings at once, which are written to [LIS] and read back.
TEST(ControlPage, TheLisGroupRoundTripsItsSettings) {
    PageContext pc;
    pc.settings.load();
    LisSettings wanted;
    {
        ControlPage page(pc.settings);
        page.setAdministrator(true);
        const QWidget& box = *page.lisBox();
        QSignalSpy changed(page.lisBox(), &LisSettingsBox::changed);
        child<QCheckBox>(box, "CheckBox_Lis_Enabled")->setChecked(true);
        child<QComboBox>(box, "ComboBox_Lis_Protocol")->setCurrentIndex(1);
        setText(child<QLineEdit>(box, "Edit_Lis_Host"), "lis.example");
        child<QSpinBox>(box, "UpDown_Lis_Port")->setValue(5000);
        setText(child<QLineEdit>(box, "Edit_Lis_Device"), "/dev/ttyUSB3");
        child<QComboBox>(box, "ComboBox_Lis_Connection")->setCurrentIndex(1);
        child<QSpinBox>(box, "UpDown_Lis_Reply")->setValue(30);
        child<QCheckBox>(box, "CheckBox_Lis_Auto_Send")->setChecked(false);
        child<QComboBox>(box, "ComboBox_Lis_Attach")->setCurrentIndex(2);
        child<QComboBox>(box, "ComboBox_Lis_Charset")->setCurrentIndex(1);
        child<QSpinBox>(box, "UpDown_Lis_Retry_Ceiling")->setValue(1200);
        setText(child<QLineEdit>(box, "Edit_Lis_Facility"), "Больница №1");
        setText(child<QLineEdit>(box, "Edit_Lis_Receiving_Application"), "ЛИС");
        setText(child<QLineEdit>(box, "Edit_Lis_Receiving_Facility"), "Лаборатория");
        const int edits = static_cast<int>(changed.count());
        emit child<QLineEdit>(box, "Edit_Lis_Host")->editingFinished();
        EXPECT_EQ(changed.count(), edits) << "leaving a field unchanged changes nothing";
        EXPECT_EQ(edits, 14);

        wanted = LisSettings{.enabled = true,
                             .protocol = LisSettings::Protocol::Astm,
                             .host = "lis.example",
                             .port = 5000,
                             .serialDevice = "/dev/ttyUSB3",
                             .persistent = false,
                             .replySeconds = 30,
                             .autoSend = false,
                             .attachment = LisSettings::Attachment::Report,
                             .charset = LisSettings::Charset::Windows1251,
                             .retryCeilingSeconds = 1200,
                             .facility = "Больница №1",
                             .receivingApplication = "ЛИС",
                             .receivingFacility = "Лаборатория"};
        EXPECT_EQ(pc.settings.lis, wanted);
        page.storeInto(pc.settings);
        EXPECT_EQ(pc.settings.lis, wanted);
    }
    QString error;
    ASSERT_TRUE(pc.settings.saveAll(&error)) << error.toStdString();
    SettingsFiles again(ProgramFolder{pc.dir.path().toStdString()});
    again.load();
    EXPECT_EQ(again.lis, wanted);
    ControlPage shown(again);
    EXPECT_EQ(shown.lisBox()->values(), wanted) << "the controls show what was read";
    EXPECT_TRUE(child<QCheckBox>(*shown.lisBox(), "CheckBox_Lis_Enabled")->isChecked());
    EXPECT_EQ(child<QLineEdit>(*shown.lisBox(), "Edit_Lis_Facility")->text(), QStringLiteral("Больница №1"));
}

// The page with its LIS group in view at the two screen sizes it is made for, for people to look at:
// the group fits the column without a horizontal scroll bar.
TEST(ControlPage, RendersTheLisGroupAt1366x800And1024x768) {
    Fixture f;
    MainWindow& w = f.window;
    auto* page = w.pages()->findChild<ControlPage*>();
    ASSERT_NE(page, nullptr);
    page->setAdministrator(true);
    child<QCheckBox>(*page->lisBox(), "CheckBox_Lis_Enabled")->setChecked(true);
    w.pages()->setCurrentWidget(page);
    w.show();
    const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
    QDir().mkpath(dir);
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
        w.resize(size);
        QApplication::processEvents();
        scroll->ensureWidgetVisible(page->lisBox());
        EXPECT_EQ(w.width(), size.width());
        EXPECT_LE(page->lisBox()->minimumSizeHint().width(), scroll->viewport()->width());
        EXPECT_TRUE(w.grab().toImage().save(
            QStringLiteral("%1/control-lis-%2x%3.png").arg(dir).arg(size.width()).arg(size.height())));
    }
}

}  // namespace
}  // namespace torvel::app
