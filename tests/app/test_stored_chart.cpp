// "Графики": stored studies shown and added from the shared list of shown
// studies, their points and labels, the grid with red values and the cursor readout.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>

#include "app/pages/stored_chart_page.h"
#include "app/pages/studies_page.h"
#include "db/norms.h"
#include "db/patients.h"
#include "db/studies.h"
#include "page_context.h"
#include "reports/curve_sheet.h"
#include "reports/stored_report.h"

namespace torvel::app {
namespace {

using testing::PageContext;

struct ChartFixture {
    ChartFixture() {
        first = patient("Графикова", "Анна");
        second = patient("Сравнова", "Вера");
        pc.patient.set(db::PatientRepository(*pc.database).get(first));
        auto norm =
            db::NormRepository(*pc.database).forPatient(*pc.patient.patient(), db::nowLocal()).value();
        norm.min[1] = 400, norm.max[1] = 600;  // A1: 600 is still in norm, 601 is not
        db::NormRepository(*pc.database).update(norm);
        page = std::make_unique<StoredChartPage>(pc.context);
    }
    qint64 patient(const char* surname, const char* name) {
        db::Patient p;
        p.F = QString::fromUtf8(surname);
        p.I = QString::fromUtf8(name);
        return db::PatientRepository(*pc.database).insert(p);
    }
    // A study of `samples` points rising from 500; A1 at `a1`, A2 shown as "0".
    qint64 study(qint64 nn, int samples, double a1) {
        db::Study s;
        s.NN = nn;
        s.DATAI = QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30));
        QByteArray blob;
        for (int k = 0; k < samples; ++k) {
            const int v = 500 + k;
            blob.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
        }
        s.LABDATA = blob;
        s.D[0] = 500;
        s.D[1] = a1;
        s.D[2] = 2.5;
        s.D[4] = 0;  // A2
        s.D[5] = 3;
        s.D[7] = 1036;  // A3
        s.D[8] = 26.5;
        return db::StudyRepository(*pc.database).insert(s);
    }

    PageContext pc;
    qint64 first = 0;
    qint64 second = 0;
    std::unique_ptr<StoredChartPage> page;
};

TEST(StoredChartPage, ShowAndAddOverlayStudiesWithTheirPointsValuesAndTitle) {
    ChartFixture f;
    QSignalSpy captions(&f.pc.window, &WindowState::captionRequested);
    auto* chart = f.page->chart();
    auto* grid = f.page->grid();
    const qint64 a = f.study(f.first, 700, 600);
    const qint64 b = f.study(f.first, 300, 601);
    const qint64 c = f.study(f.second, 400, 550);

    f.pc.shown.show(a);
    EXPECT_EQ(f.page->shownStudies(), 1);
    ASSERT_EQ(chart->pointCount(f.page->lineSeries(0)), 700);
    EXPECT_EQ(chart->point(f.page->lineSeries(0), 699), QPointF(69.9, 1199));
    EXPECT_EQ(chart->title(), QStringLiteral("График исследования пациента - [Графикова Анна]"));
    // A0, A1 and A3 are plotted; A2, shown as "0", is not.
    EXPECT_EQ(chart->pointCount(f.page->pointSeries(0)), 3);
    const QStringList labels = chart->labels(f.page->pointSeries(0));
    EXPECT_TRUE(labels.contains(QStringLiteral("A1=600\rT1=2,5 мин")) ||
                labels.contains(QStringLiteral("A1=600\rT1=2.5 мин")))
        << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Графикова"));
    EXPECT_EQ(grid->item(3, 3)->text(), QStringLiteral("04.03.2026"));
    EXPECT_EQ(grid->item(4, 3)->text(), QStringLiteral("10:20:30"));
    EXPECT_FALSE(grid->flags(0)[1]) << "a value equal to the bound is in norm";

    f.pc.shown.add({b});
    EXPECT_EQ(chart->title(), QStringLiteral("График исследования пациента - [Графикова Анна]"));
    EXPECT_TRUE(grid->flags(1)[1]) << "601 lies above the interval";
    EXPECT_EQ(grid->item(8, 4)->foreground().color(), QColor(Qt::red));
    f.pc.shown.add({c});
    EXPECT_EQ(f.page->shownStudies(), 3);
    EXPECT_EQ(chart->title(),
              QStringLiteral("График исследования пациента - [Графикова Анна, Сравнова Вера]"));
    EXPECT_EQ(captions.last().first().toString(),
              QStringLiteral("[Графики - Графикова Анна, Сравнова Вера]"));

    // The cursor reads every curve at its sample; the shorter curve has none at 50 minutes.
    f.page->showCursor(50);
    EXPECT_EQ(grid->item(6, 3)->text(), QStringLiteral("1000"));
    EXPECT_EQ(grid->item(6, 4)->text(), QString());
    EXPECT_EQ(grid->item(6, 5)->text(), QString());
    f.page->showCursor(10.04);
    EXPECT_EQ(grid->item(6, 4)->text(), QStringLiteral("600"));

    // The compact view shows the study of slot 0 only, and survives a new Show.
    f.page->findChild<QRadioButton*>(QStringLiteral("RadioButton3"))->click();
    EXPECT_TRUE(grid->isHidden());
    auto* compact = f.page->compactGrid();
    EXPECT_FALSE(compact->isHidden());
    EXPECT_EQ(compact->columnCount(), 4);
    EXPECT_EQ(compact->item(0, 3)->text(), QStringLiteral("Графикова"));
    f.pc.shown.show(c);
    EXPECT_EQ(compact->item(0, 3)->text(), QStringLiteral("Сравнова"));
    EXPECT_EQ(chart->pointCount(f.page->lineSeries(1)), 0) << "a Show empties the other slots";

    // "Сохранить график исследования из базы данных в формате Excel" writes the first study's curve only.
    f.pc.shown.add({a, b});
    const QString file = f.pc.dir.filePath(QStringLiteral("first.xls"));
    f.pc.answers.files = {file};
    f.pc.actionNamed("Action_Save_Chart_Base_Excel")->trigger();
    const auto saved = reports::readCurveSheet(file.toStdString());
    ASSERT_TRUE(saved.error.empty()) << saved.error;
    EXPECT_EQ(saved.points.size(), 400u);
}

// The red value of an indicator in the printed report, as its table holds it.
QString printedRed(const QString& text) {
    return QStringLiteral("<font color=\"#FF0000\">%1</font>").arg(text);
}

// A recalculation or a deletion on the study list shows on "Графики" and in its report at once,
// the cursor staying where it was and the caption left alone while the page is behind another.
TEST(StoredChartPage, FollowsARecalculationAndADeletionAtOnce) {
    ChartFixture f;
    const qint64 a = f.study(f.first, 300, 601);  // A1 601 stored, red; its curve never gives that
    const qint64 b = f.study(f.first, 200, 560);
    StudiesPage studies(f.pc.context);
    f.pc.shown.show(a);
    f.pc.shown.add({b});
    f.page->chart()->setCursorX(12);
    auto* grid = f.page->grid();
    ASSERT_EQ(grid->item(8, 3)->text(), QStringLiteral("601"));
    ASSERT_EQ(reports::reportHtml(f.page->report()).count(printedRed(QStringLiteral("601"))), 1);
    QSignalSpy captions(&f.pc.window, &WindowState::captionRequested);

    studies.grid()->setCurrentIndex(studies.model()->index(studies.model()->rowOf(a), 0));
    studies.recalculate();
    const auto recalculated = db::StudyRepository(*f.pc.database).get(a).value();
    ASSERT_NE(recalculated.D[1], std::optional<double>(601));
    EXPECT_EQ(f.page->shown().studies.at(0).values, recalculated.D);
    EXPECT_NE(grid->item(8, 3)->text(), QStringLiteral("601"));
    EXPECT_EQ(reports::reportHtml(f.page->report()).count(printedRed(QStringLiteral("601"))), 0);
    EXPECT_EQ(f.page->chart()->cursorX(), 12);

    studies.grid()->setCurrentIndex(studies.model()->index(studies.model()->rowOf(b), 0));
    testing::onNextDialog(
        [](QWidget* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click(); });
    studies.deleteStudy();
    ASSERT_FALSE(db::StudyRepository(*f.pc.database).get(b).has_value());
    EXPECT_EQ(f.page->shownStudies(), 1);
    EXPECT_EQ(f.page->chart()->pointCount(f.page->lineSeries(1)), 0);
    const auto report = f.page->report();
    ASSERT_EQ(report.set.studies.size(), 1u);
    EXPECT_EQ(report.set.studies.front().id, a);
    EXPECT_EQ(f.page->chart()->cursorX(), 12);
    EXPECT_EQ(captions.count(), 0);
}

// Studies of two patients overlaid: each is judged by the norm row of its own patient's age group on
// the study's date and sex, not by the current patient's, in the grid and in print alike.
TEST(StoredChartPage, EachStudyIsJudgedByItsOwnPatientsNormRow) {
    ChartFixture f;  // the current patient: a woman without a birth date, A1 in norm 400...600
    db::Patient boy;
    boy.F = QStringLiteral("Мальчиков");
    boy.I = QStringLiteral("Пётр");
    boy.SEX = true;
    boy.DATAR = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const qint64 boyNn = db::PatientRepository(*f.pc.database).insert(boy);
    const db::NormRepository norms(*f.pc.database);
    // Five years old on the study's date, in norm from 610; grown up now, in norm from 500.
    for (const auto& [age, min] : {std::pair{10, 610.0}, std::pair{30, 500.0}}) {
        auto row = norms.find(age, true).value();
        ASSERT_EQ(row.AGE, age);
        row.min[1] = min, row.norm[1] = 650, row.max[1] = 700;
        norms.update(row);
    }
    const qint64 hers = f.study(f.first, 300, 600);
    const qint64 his = f.study(boyNn, 300, 600);
    db::StudyRepository(*f.pc.database).setDate(his, QDateTime(QDate(2005, 6, 1), QTime(9, 0), Qt::UTC));

    f.pc.shown.show(hers);
    f.pc.shown.add({his});
    auto* grid = f.page->grid();
    ASSERT_EQ(f.page->shownStudies(), 2);
    const int a1Row = charts::StoredInfoGrid::kFirstIndicatorRow + 1;
    for (const int study : {0, 1}) {
        EXPECT_EQ(grid->item(a1Row, charts::StoredInfoGrid::kFirstStudy + study)->text(),
                  QStringLiteral("600"));
    }
    EXPECT_FALSE(grid->flags(0)[1]) << "her 600 lies on her upper bound";
    EXPECT_TRUE(grid->flags(1)[1]) << "his 600 lies below the 610 of a five-year-old boy";
    EXPECT_EQ(grid->item(a1Row, charts::StoredInfoGrid::kFirstStudy + 1)->foreground().color(),
              QColor(Qt::red));
    EXPECT_NE(grid->item(a1Row, charts::StoredInfoGrid::kFirstStudy)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(reports::reportHtml(f.page->report()).count(printedRed(QStringLiteral("600"))), 1);

    // Whoever is current, the judgement stays.
    f.pc.patient.set(db::PatientRepository(*f.pc.database).get(boyNn));
    emit f.pc.window.normsChanged();
    EXPECT_FALSE(grid->flags(0)[1]);
    EXPECT_TRUE(grid->flags(1)[1]);
}

// The text of a PDF file as pdftotext reads it (its fonts embedded, so that the Cyrillic text comes back).
QString pdfText(const QString& file) {
    const QString out = file + QStringLiteral(".txt");
    const std::string command = "pdftotext -layout '" + file.toStdString() + "' '" + out.toStdString() + "'";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    QFile text(out);
    return text.open(QIODevice::ReadOnly) ? QString::fromUtf8(text.readAll()) : QString();
}

TEST(StoredChartPage, ThePrintedReportInPdf) {
    ChartFixture f;
    QList<qint64> ids;
    for (int i = 0; i < 16; ++i) {
        ids << f.study(i % 2 == 0 ? f.first : f.second, 300 + 20 * i, i == 15 ? 601 : 560);
    }
    f.pc.shown.show(ids.front());
    f.pc.shown.add(ids.mid(1));
    const auto input = f.page->report();
    EXPECT_EQ(input.chart.size(), QSize(1200, 800));
    const QString html = reports::reportHtml(input);
    EXPECT_EQ(html.count(QStringLiteral("page-break-before")), 2) << "16 studies: three pages of tables";
    EXPECT_EQ(html.count(QStringLiteral("<font color=\"#FF0000\">601</font>")), 1)
        << "study 16's A1, on the third page";
    EXPECT_GT(html.lastIndexOf(QStringLiteral("601</font>")),
              html.lastIndexOf(QStringLiteral("page-break-before")));

    const QString pdf = f.pc.dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(f.page->savePdf(pdf));
    const QString text = pdfText(pdf);
    for (const char* expected : {"Графики исследований", "Таблица показателей исследований", "Графикова",
                                 "Сравнова", "Начальный показатель", "04.03.2026"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.left(2000).toStdString();
    }
}

TEST(StoredChartPage, ThePrintPreviewFillsTheWindowAndHasItsOwnCloseButton) {
    ChartFixture f;
    f.pc.shown.show(f.study(f.first, 300, 560));
    f.page->resize(1000, 700);  // the page is its own window here
    QSize shown;
    double zoom = 0;
    int pages = 0;
    bool closed = false;
    testing::onNextDialog([&](QWidget* dialog) {
        shown = dialog->size();
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        // The pages as wide as the window, once it has been laid out.
        (void)QTest::qWaitFor([&] { return preview->zoomFactor() > 0.5; });
        zoom = preview->zoomFactor();
        pages = preview->pageCount();
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Закрыть")) {
                button->click();
                closed = true;
            }
        }
        if (!closed) {
            dialog->close();
        }
    });
    f.page->findChild<QPushButton*>(QStringLiteral("Button_Print_Grafik_Issled"))->click();
    EXPECT_TRUE(closed) << "the preview has a close button of its own";
    EXPECT_EQ(shown, f.page->window()->size());
    EXPECT_GT(zoom, 0.5) << "not a strip of pages at a few per cent";
    EXPECT_EQ(pages, 1);
}

TEST(StoredChartPage, FiftyStudiesAtMost) {
    ChartFixture f;
    QList<qint64> ids;
    for (int i = 0; i < 51; ++i) {
        ids << f.study(f.first, 100, 520);
    }
    f.pc.shown.show(ids.front());
    EXPECT_TRUE(f.pc.shown.add(ids.mid(1, 49)));
    EXPECT_EQ(f.page->shownStudies(), 50);
    EXPECT_EQ(f.page->chart()->pointCount(f.page->lineSeries(49)), 100);
    EXPECT_FALSE(f.pc.shown.add({ids.last()})) << "a 51st study finds no place";
    EXPECT_EQ(f.page->shownStudies(), 50);
}

TEST(StoredChartPage, TheAxisPanelSetsBothAxesOrSaysWhy) {
    ChartFixture f;
    const auto spin = [&](const char* name) {
        return f.page->findChild<QSpinBox*>(QString::fromLatin1(name));
    };
    auto* apply = f.page->findChild<QPushButton*>(QStringLiteral("Button_Set_Axis_B"));
    EXPECT_EQ(spin("Edit_Max_X_B")->value(), 70) << "without a settings file";
    spin("Edit_Min_X_B")->setValue(10);
    spin("Edit_Max_X_B")->setValue(10);
    apply->click();
    ASSERT_FALSE(f.pc.answers.shown.isEmpty());
    EXPECT_EQ(
        f.pc.answers.shown.last(),
        QStringLiteral(
            "Критическая ошибка!|         Минимальное значение оси\rне может быть больше максимального!"));
    EXPECT_EQ(f.page->chart()->xRange(), std::make_pair(0.0, 70.0)) << "the axes stay as they were";
    spin("Edit_Max_X_B")->setValue(40);
    spin("Edit_Max_Y_B")->setValue(1200);
    apply->click();
    EXPECT_EQ(f.page->chart()->xRange(), std::make_pair(10.0, 40.0));
    EXPECT_EQ(f.page->chart()->yRange(), std::make_pair(0.0, 1200.0));
    EXPECT_EQ(f.pc.settings.conf.value("Chart_Grafik_Issled", "BottomAxis_Maximum"), 40)
        << "kept for the next start";
}

TEST(StoredChartPage, RendersFiveStudies) {
    ChartFixture f;
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i) {
        ids << f.study(i < 3 ? f.first : f.second, 300 + 100 * i, 520 + 20 * i);
    }
    f.pc.shown.show(ids.front());
    f.pc.shown.add(ids.mid(1));
    const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
    QDir().mkpath(dir);
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
        f.page->resize(size.width() - 8, size.height() - 130);
        f.page->show();
        QApplication::processEvents();
        f.page->chart()->replotNow();
        EXPECT_TRUE(f.page->grab().toImage().save(
            QStringLiteral("%1/stored-chart-%2x%3.png").arg(dir).arg(size.width()).arg(size.height())));
        f.page->hide();
    }
}

// On a 1024-pixel screen the grid has room for a few studies beside the chart; the width the user
// drags it to is kept in the settings and comes back on the next page.
TEST(StoredChartPage, TheGridKeepsTheWidthTheUserGivesIt) {
    ChartFixture f;
    const QSize page(1024 - 8, 768 - 130);
    f.page->resize(page);
    f.page->show();
    QApplication::processEvents();
    auto* split = f.page->findChild<QSplitter*>(QStringLiteral("Splitter_Grafik_Issled"));
    ASSERT_NE(split, nullptr);
    EXPECT_GE(split->sizes().at(1), f.page->grid()->widthFor(3)) << "three studies without scrolling";
    EXPECT_GE(split->sizes().at(0), f.page->chart()->minimumWidth());

    // The user drags the handle 120 pixels to the left: the grid widens.
    QSplitterHandle* handle = split->handle(1);
    const QPoint middle(handle->width() / 2, handle->height() / 2);
    const int before = split->sizes().at(1);
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QTest::mouseMove(handle, middle - QPoint(120, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle - QPoint(120, 0));
    const int dragged = split->sizes().at(1);
    EXPECT_GT(dragged, before);
    EXPECT_EQ(f.pc.settings.conf.value("Chart_Grafik_Issled", "Grid_Width"), dragged);
    f.page->hide();

    StoredChartPage next(f.pc.context);
    next.resize(page);
    next.show();
    QApplication::processEvents();
    EXPECT_EQ(next.findChild<QSplitter*>(QStringLiteral("Splitter_Grafik_Issled"))->sizes().at(1), dragged);
}

// Ten studies whose A0..A2 stand at nearly the same places: in the window and in the printed
// picture no label covers another.
TEST(StoredChartPage, TenOverlaidStudiesKeepTheirLabelsApart) {
    ChartFixture f;
    QList<qint64> ids;
    for (int i = 0; i < 10; ++i) {
        ids << f.study(i % 2 == 0 ? f.first : f.second, 300 + 40 * i, 520 + 2 * i);
    }
    f.pc.shown.show(ids.front());
    f.pc.shown.add(ids.mid(1));
    ASSERT_EQ(f.page->shownStudies(), 10);
    const auto apart = [&](const char* where) {
        const auto& rects = f.page->chart()->labelRects();
        EXPECT_GE(rects.size(), 10u) << where;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                EXPECT_FALSE(rects[i].intersects(rects[j])) << where << ": " << i << " and " << j;
            }
        }
    };
    f.page->resize(1366 - 8, 800 - 130);
    f.page->show();
    QApplication::processEvents();
    f.page->chart()->replotNow();
    apart("window");
    const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
    QDir().mkpath(dir);
    EXPECT_TRUE(f.page->grab().toImage().save(dir + QStringLiteral("/stored-chart-ten-1366x800.png")));
    const QImage picture = f.page->report().chart;
    apart("printed picture");
    EXPECT_TRUE(picture.save(dir + QStringLiteral("/stored-chart-ten-printed.png")));
}

}  // namespace
}  // namespace torvel::app
