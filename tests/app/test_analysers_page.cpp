// "Анализаторы": eight tiles at a glance, brought up to date by one throttle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/pages/analysers_page.h"

namespace torvel::app {
namespace {

QLabel* label(const AnalysersPage& page, const char* part, int n) {
    return page.findChild<QLabel*>(QStringLiteral("Label_%1_%2").arg(QString::fromLatin1(part)).arg(n));
}

// Eight analysers in every state, with long names and large values.
void fill(AnalysersPage& page) {
    const AnalyserActivity states[] = {AnalyserActivity::Study, AnalyserActivity::Paused,
                                       AnalyserActivity::Idle, AnalyserActivity::NoLink,
                                       AnalyserActivity::Calibration};
    for (int n = 1; n <= page.count(); ++n) {
        page.setState(n, states[(n - 1) % 5]);
        page.setPatient(
            n, QStringLiteral("Константинопольская-Преображенская Александра-Мария Вячеславовна %1").arg(n));
        page.setElapsed(n, 99 * 3600 + 59 * 60 + 59 - n);
        for (int i = 0; i <= 900; ++i) {
            page.addPoint(n, i * 0.1, i < 100 ? 65535.0 * i / 100 : 65535.0 - i * n);
        }
        if (n % 2 == 0) {
            page.setProblem(
                n, QStringLiteral("Нет ответа от прибора: проверьте кабель и питание анализатора %1, "
                                  "затем нажмите «Соединить»")
                       .arg(n));
        }
    }
}

// Every control is named for assistive technology, and none is cut: labels
// that may be cut end in "…" and keep their whole text as the hint.
void expectReadable(const AnalysersPage& page) {
    for (const QWidget* w : page.findChildren<QWidget*>()) {
        if (qobject_cast<const QLabel*>(w) != nullptr || qobject_cast<const QPushButton*>(w) != nullptr) {
            if (w->objectName().startsWith(QStringLiteral("Label_Analyser_"))) {
                continue;  // the title is its own name
            }
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
    for (int n = 1; n <= page.count(); ++n) {
        const auto* tile = page.findChild<QWidget*>(QStringLiteral("Tile_Analyser_%1").arg(n));
        ASSERT_NE(tile, nullptr);
        EXPECT_FALSE(tile->accessibleName().isEmpty());
        for (const char* part : {"State", "Elapsed", "Value"}) {
            const QLabel* l = label(page, part, n);
            EXPECT_GE(l->width(), l->sizeHint().width()) << part << n;
            EXPECT_GE(l->height(), l->fontMetrics().height()) << part << n;
        }
        const auto* open = page.findChild<QPushButton*>(QStringLiteral("Button_Open_Analyser_%1").arg(n));
        EXPECT_GE(open->width(), open->sizeHint().width());
        EXPECT_GE(open->height(), open->sizeHint().height());
        EXPECT_TRUE(tile->rect().contains(open->geometry())) << n;
        EXPECT_TRUE(label(page, "Patient", n)->toolTip().contains(QStringLiteral("Вячеславовна")));
    }
}

TEST(AnalysersPage, EightTilesFitTheSmallScreensWithLongNamesAndLargeValues) {
    const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
    QDir().mkpath(dir);
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
        AnalysersPage page(8);
        page.resize(size);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        fill(page);
        page.repaintChanged();
        QApplication::processEvents();
        EXPECT_EQ(label(page, "State", 1)->text(), QStringLiteral("Исследование"));
        EXPECT_EQ(label(page, "State", 4)->text(), QStringLiteral("Нет связи"));
        EXPECT_EQ(label(page, "Elapsed", 1)->text(), QStringLiteral("Время: 99:59:58"));
        EXPECT_EQ(label(page, "Problem", 1)->text(), QStringLiteral("Ошибок нет"));
        expectReadable(page);
        const QString file =
            dir + QStringLiteral("/analysers-%1x%2.png").arg(size.width()).arg(size.height());
        EXPECT_TRUE(page.grab().save(file));
    }
}

// Points and texts only mark a tile; one throttle pass brings every marked tile up to date, and each
// curve then paints once however many points came.
TEST(AnalysersPage, RepaintsOncePerThrottlePassWhateverArrives) {
    AnalysersPage page(8);
    page.resize(1024, 768);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.repaintChanged();
    QApplication::processEvents();
    const int paintsBefore = page.curvePaints();
    const int passesBefore = page.repaints();
    EXPECT_FALSE(page.repaintPending());

    fill(page);  // 8 × 901 points and every text
    EXPECT_TRUE(page.repaintPending());
    EXPECT_EQ(page.repaints(), passesBefore);
    EXPECT_EQ(label(page, "State", 1)->text(), QStringLiteral("Свободен"));  // not yet shown
    EXPECT_EQ(label(page, "Value", 1)->text(), QStringLiteral("Значение: —"));

    page.repaintChanged();
    EXPECT_FALSE(page.repaintPending());
    EXPECT_EQ(page.repaints(), passesBefore + 1);
    EXPECT_EQ(label(page, "State", 1)->text(), QStringLiteral("Исследование"));
    QApplication::processEvents();
    EXPECT_EQ(page.curvePaints() - paintsBefore, 8);

    // One tile changed: only its curve paints again.
    page.addPoint(3, 90.1, 12);
    page.addPoint(99, 1, 1);  // no such analyser: ignored
    page.repaintChanged();
    QApplication::processEvents();
    EXPECT_EQ(page.curvePaints() - paintsBefore, 9);
    EXPECT_EQ(label(page, "Value", 3)->text(), QStringLiteral("Значение: 12"));

    page.clearCurve(3);
    page.repaintChanged();
    EXPECT_EQ(label(page, "Value", 3)->text(), QStringLiteral("Значение: —"));
}

TEST(AnalysersPage, TileButtonAsksForItsAnalysersPages) {
    AnalysersPage page(5);
    QSignalSpy asked(&page, &AnalysersPage::openRequested);
    page.findChild<QPushButton*>(QStringLiteral("Button_Open_Analyser_5"))->click();
    page.findChild<QPushButton*>(QStringLiteral("Button_Open_Analyser_2"))->click();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0][0].toInt(), 5);
    EXPECT_EQ(asked[1][0].toInt(), 2);
    EXPECT_EQ(page.findChild<QPushButton*>(QStringLiteral("Button_Open_Analyser_5"))->accessibleName(),
              QStringLiteral("Открыть страницы анализатора 5"));
}

}  // namespace
}  // namespace torvel::app
