// Analyser 2's port on a first start: the first present serial device that is not
// analyser 1's, and "Управление" saying so when its port's device is missing.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>

#include "app/pages/control_page.h"
#include "device/io/port_paths.h"
#include "session/settings_files.h"

namespace torvel::app {
namespace {

TEST(SecondPort, TheFirstPresentDeviceThatIsNotAnalyserOnes) {
    struct Case {
        int taken;
        QStringList present;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {1, {}, std::nullopt},
        {1, {"/dev/ttyUSB0"}, std::nullopt},  // only analyser 1's
        {1, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, 2},
        {1, {"/dev/ttyUSB0", "/dev/ttyUSB3"}, 4},
        {1, {"/dev/ttyACM1"}, 2},  // analyser 1's device is absent: the present one is still free
        {1, {"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB1"}, 2},
        {2, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, 1},
        {1, {"/dev/ttyS0", "/dev/ttyS1"}, std::nullopt},  // no port number stands for these
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device::io::firstFreePortNumber(c.taken, c.present), c.expected)
            << c.taken << " " << c.present.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(SecondPort, AFirstStartTakesTheFreeDeviceAndALaterOneKeepsTheFile) {
    QTemporaryDir dir;
    SettingsFiles settings(ProgramFolder{dir.path().toStdString()});
    (void)settings.load();
    settings.chooseSecondPort({"/dev/ttyUSB0"});
    EXPECT_EQ(settings.conf.value("Com_Port", "Number_Port_2"), 3) << "none free: the initial number stays";
    settings.chooseSecondPort({"/dev/ttyUSB0", "/dev/ttyUSB1"});
    EXPECT_EQ(settings.conf.value("Com_Port", "Number_Port_2"), 2);
    ASSERT_TRUE(settings.saveAll());

    settings.conf.set("Com_Port", "Number_Port_2", 5);
    ASSERT_TRUE(settings.saveAll());
    (void)settings.load();
    settings.chooseSecondPort({"/dev/ttyUSB0", "/dev/ttyUSB1"});
    EXPECT_EQ(settings.conf.value("Com_Port", "Number_Port_2"), 5) << "the user's choice is kept";
}

TEST(SecondPort, ControlPageSaysWhenItsDeviceIsMissing) {
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("analyser2"));
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString missing = dir.filePath(QStringLiteral("none"));
    qputenv("TORVEL_PORT_3", missing.toLocal8Bit());
    qputenv("TORVEL_PORT_4", present.toLocal8Bit());
    SettingsFiles settings(ProgramFolder{dir.path().toStdString()});
    (void)settings.load();
    ControlPage page(settings);
    auto* notice = page.findChild<QLabel*>(QStringLiteral("Label_Port_2_Notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isHidden()) << "hidden with one analyser";

    page.showAnalyserTwo(true);
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->text(),
              QStringLiteral("Порт анализатора 2 не задан: устройства %1 (COM3) в системе нет. "
                             "Подключите анализатор 2 и выберите номер его порта.")
                  .arg(missing));
    page.findChild<QSpinBox*>(QStringLiteral("UpDown_Number_Port_2"))->setValue(4);
    EXPECT_TRUE(notice->isHidden());
    page.findChild<QSpinBox*>(QStringLiteral("UpDown_Number_Port_2"))->setValue(3);
    EXPECT_FALSE(notice->isHidden());
    page.showAnalyserTwo(false);
    EXPECT_TRUE(notice->isHidden());
    qunsetenv("TORVEL_PORT_3");
    qunsetenv("TORVEL_PORT_4");
}

}  // namespace
}  // namespace torvel::app
