// The main window on a small screen: its place, its caption and its status message.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>

#include "app/aux_windows.h"
#include "app/pages/page_table.h"
#include "core/conf_settings.h"
#include "page_context.h"
#include "window_fixture.h"

namespace torvel::app {
namespace {

using testing::Fixture;
using testing::onNextDialog;

TEST(WindowGeometry, FitsTheAvailableScreen) {
    struct Case {
        QSize wanted;
        QSize minimum;
        QRect available;
        QMargins frame;
        QRect expected;
    };
    const Case cases[] = {
        // The first start's size on a 1024×768 screen with a 28-pixel panel.
        {{1126, 760}, {900, 600}, {0, 0, 1024, 740}, {}, {0, 0, 1024, 740}},
        // Fits: centred.
        {{800, 600}, {700, 500}, {0, 0, 1024, 740}, {}, {112, 70, 800, 600}},
        // A second screen to the right, its panel on top.
        {{1366, 800}, {900, 600}, {1920, 30, 1024, 738}, {}, {1920, 30, 1024, 738}},
        // Room for the title bar and borders.
        {{1126, 760}, {900, 600}, {0, 0, 1024, 740}, {4, 30, 4, 4}, {4, 30, 1016, 706}},
        // Larger than the screen can hold at its smallest: the top-left corner stays on the screen.
        {{1200, 900}, {1100, 800}, {0, 0, 1024, 740}, {}, {0, 0, 1100, 800}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitWindowGeometry(c.wanted, c.minimum, c.available, c.frame), c.expected)
            << c.wanted.width() << "x" << c.wanted.height() << " in " << c.available.width() << "x"
            << c.available.height();
    }
}

TEST(WindowGeometry, FirstStartOnA1024x768ScreenShowsTheMenus) {
    Fixture f;
    const QRect available(0, 0, 1024, 740);
    f.window.showAsStored(available);
    EXPECT_TRUE(available.contains(f.window.frameGeometry()))
        << f.window.x() << "," << f.window.y() << " " << f.window.width() << "x" << f.window.height();
    EXPECT_EQ(f.window.frameGeometry().width(), 1024);
}

// Whichever tab comes to the front, the caption is its own at once, never the one of the page left.
TEST(MainWindow, CaptionFollowsTheTabAtOnce) {
    Fixture f;
    MainWindow& w = f.window;
    w.show();
    const QString prefix = w.windowTitle().section(QLatin1Char('['), 0, 0);
    struct Step {
        const char* page;
        QString caption;  // after the prefix; a trailing "*" stands for the rest of the caption
    };
    const Step steps[] = {
        {"TabSheet_Labdata", QStringLiteral("[Исследования - *")},
        {"TabSheet_Grafik_Issled", QStringLiteral("[Графики] ")},
        {"TabSheet_Control", QStringLiteral("[Управление] ")},
        {"TabSheet_Patients", QStringLiteral("[Список пациентов]")},
        {"TabSheet_Norm", QStringLiteral("[Нормы] ")},
        {"TabSheet_Grafik_Issled", QStringLiteral("[Графики] ")},
        {"TabSheet_Labdata", QStringLiteral("[Исследования - *")},
    };
    for (const auto& s : steps) {
        w.pages()->setCurrentWidget(w.pages()->findChild<QWidget*>(QString::fromLatin1(s.page)));
        const QString shown = w.windowTitle().mid(prefix.size());
        if (s.caption.endsWith(QLatin1Char('*'))) {
            EXPECT_TRUE(shown.startsWith(s.caption.chopped(1))) << s.page << ": " << shown.toStdString();
        } else {
            EXPECT_EQ(shown, s.caption) << s.page;
        }
    }
}

// The configuration message does not fit the panel at 1024 pixels: it is shown whole across the bar.
TEST(MainWindow, ACutStatusMessageIsShownWhole) {
    Fixture f;
    f.window.resize(1024, 740);
    f.window.show();
    const QString text = QString::fromUtf8(ConfSettings::kFileMissing);
    EXPECT_EQ(f.window.status().panel(6)->text(), text);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.window.statusBar()->currentMessage() == text; }, 5000));
}

// "О методе" at 1024×768: paragraphs wrap to the window, for people to look at.
TEST(MethodHelp, WrapsParagraphsAndRenders) {
    const QString help = QString::fromUtf8(kMethodHelpText);
    for (const QString& paragraph : help.split(QStringLiteral("\n\n"))) {
        EXPECT_FALSE(paragraph.trimmed().contains(QLatin1Char('\n'))) << paragraph.toStdString();
    }
    EXPECT_FALSE(help.contains(QStringLiteral("диспетчер")));
    bool rendered = false;
    onNextDialog([&](QWidget* d) {
        const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
        QDir().mkpath(dir);
        auto* text = d->findChild<QPlainTextEdit*>();
        EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_LE(d->width(), 1024);
        rendered = d->grab().toImage().save(dir + QStringLiteral("/method-help.png"));
        static_cast<QDialog*>(d)->accept();
    });
    showMethodHelp(nullptr);
    EXPECT_TRUE(rendered);
}

}  // namespace
}  // namespace torvel::app
