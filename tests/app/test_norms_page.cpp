// The norms page on its own, on a seeded database.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include "app/pages/norms_page.h"
#include "core/norm_rules.h"
#include "db/norms.h"
#include "db/studies.h"
#include "page_context.h"

namespace torvel::app {
namespace {

using testing::PageContext;

struct RussianLocale {
    RussianLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~RussianLocale() { QLocale::setDefault(QLocale::c()); }
};

// A study of the first seeded patient, without values yet.
db::Study seededPatientsStudy() {
    db::Study s;
    s.NN = 1;
    s.DATAI = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    return s;
}

void type(QTableWidget* t, int row, int column, const QString& text) {
    t->item(row, column)->setText(text);
}

TEST(NormsPage, ShowsTheChosenRowAndSaysTheSeededNormsAreExamples) {
    RussianLocale ru;
    PageContext pc;
    pc.settings.conf.set("Norm", "Age_Group", 4);
    pc.settings.conf.set("Norm", "Sex", 1);
    NormsPage page(pc.context);
    ASSERT_TRUE(page.shown().has_value());
    EXPECT_EQ(page.shown()->AGE, 40);
    EXPECT_FALSE(page.shown()->SEX);
    EXPECT_EQ(page.table()->item(19, 0)->text(), QStringLiteral("20"));
    EXPECT_TRUE(page.table()->item(19, 3)->text().endsWith(QStringLiteral(" %")));
    EXPECT_TRUE(page.table()->item(8, 3)->text().endsWith(QStringLiteral(" мин")));
    EXPECT_FALSE(page.findChild<QLabel*>(QStringLiteral("Label_Example_Norms"))->isHidden());
    EXPECT_TRUE(page.findChild<QPushButton*>(QStringLiteral("BitBtn_Set_Norm_Graph"))->isHidden());
    pc.mode.set(true);
    EXPECT_FALSE(page.findChild<QPushButton*>(QStringLiteral("BitBtn_Set_Norm_Graph"))->isHidden());
}

// Not numbers first, then minimums, then maximums; nothing is written until all pass.
TEST(NormsPage, SavesOnlyCheckedValuesWithTheMessagesInOrder) {
    RussianLocale ru;
    PageContext pc;
    NormsPage page(pc.context);
    const db::NormRow before = *page.shown();
    type(page.edits(), 19, 1, QStringLiteral("много"));
    type(page.edits(), 0, 1, page.edits()->item(0, 0)->text());  // min = norm on row 1
    EXPECT_FALSE(page.save());
    type(page.edits(), 19, 1, QStringLiteral("4,96"));
    EXPECT_FALSE(page.save());
    type(page.edits(), 0, 1, QStringLiteral("1"));
    type(page.edits(), 4, 2, QStringLiteral("0,1"));  // max below norm
    EXPECT_FALSE(page.save());
    EXPECT_EQ(pc.answers.shown,
              (QStringList{QStringLiteral("Критическая ошибка!|") + QString::fromUtf8(kNormNotNumbers),
                           QStringLiteral("Критическая ошибка!|") + QString::fromUtf8(kNormMinNotBelow),
                           QStringLiteral("Критическая ошибка!|") + QString::fromUtf8(kNormMaxNotAbove)}));
    EXPECT_EQ(db::NormRepository(*pc.database).find(before.AGE, before.SEX)->min, before.min);

    type(page.edits(), 4, 2, QStringLiteral("9999,5"));
    type(page.edits(), 9, 0, QStringLiteral("40"));
    type(page.edits(), 9, 1, QStringLiteral("30"));
    type(page.edits(), 9, 2, QStringLiteral("50"));
    int reread = 0;
    QObject::connect(&pc.window, &WindowState::normsChanged, [&] { ++reread; });
    EXPECT_TRUE(page.save());
    EXPECT_EQ(reread, 1);
    const auto saved = db::NormRepository(*pc.database).find(before.AGE, before.SEX).value();
    EXPECT_EQ(saved.min[0], 1.0);
    EXPECT_EQ(saved.norm[9], 40.0);
    EXPECT_EQ(saved.max[4], 9999.5);
    EXPECT_EQ(page.table()->item(9, 4)->text(), QStringLiteral("30"));
    EXPECT_TRUE(page.findChild<QLabel*>(QStringLiteral("Label_Example_Norms"))->isHidden());
}

// An infinity or NaN typed as a norm is no number: a bound of infinity would turn the red
// colour off on its side, and NaN was refused as a minimum not below its norm.
TEST(NormsPage, NonFiniteValuesAreRefusedAsNotNumbers) {
    RussianLocale ru;
    PageContext pc;
    NormsPage page(pc.context);
    const db::NormRow before = *page.shown();
    QStringList done;
    QObject::connect(&pc.window, &WindowState::statusMessage, [&](const QString& t) { done << t; });
    const QString notNumbers = QStringLiteral("Критическая ошибка!|") + QString::fromUtf8(kNormNotNumbers);
    for (const char* text : {"inf", "-inf", "1e400", "nan", "NaN"}) {
        for (const int column : {0, 1, 2}) {
            page.showRow();
            type(page.edits(), 6, column, QString::fromLatin1(text));
            pc.answers.shown.clear();
            EXPECT_FALSE(page.save()) << text << " " << column;
            EXPECT_EQ(pc.answers.shown, QStringList{notNumbers}) << text << " " << column;
        }
    }
    EXPECT_TRUE(done.isEmpty());
    EXPECT_EQ(db::NormRepository(*pc.database).find(before.AGE, before.SEX)->max, before.max);

    page.showRow();
    type(page.edits(), 6, 2, QStringLiteral("1e308"));
    EXPECT_TRUE(page.save());
    EXPECT_EQ(db::NormRepository(*pc.database).find(before.AGE, before.SEX)->max[6], 1e308);
    EXPECT_EQ(done, QStringList{QStringLiteral("Новые нормы сохранены: 0 - 3 года, мужчины")});
}

TEST(NormsPage, TheSelectedStudyBecomesTheNormOfTheShownRow) {
    RussianLocale ru;
    PageContext pc;
    db::Study s = seededPatientsStudy();
    s.LABDATA = QByteArray("\xF4\x01\xF5\x01", 4);
    s.D[8] = 7.3;
    s.D[19] = 5.16;
    pc.study.set(db::StudyRepository(*pc.database).insert(s));
    pc.mode.set(true);
    NormsPage page(pc.context);
    page.setStudyAsNorm();
    const auto row = db::NormRepository(*pc.database).find(page.shown()->AGE, page.shown()->SEX).value();
    EXPECT_EQ(row.LABDATANORM, s.LABDATA);
    EXPECT_EQ(row.norm[8], 7.3);
    EXPECT_EQ(page.table()->item(8, 4)->text(), QStringLiteral("4,8"));
    EXPECT_EQ(page.table()->item(8, 5)->text(), QStringLiteral("9,8"));
    EXPECT_EQ(page.table()->item(19, 3)->text(), QStringLiteral("5,16 %"));
    EXPECT_EQ(page.table()->item(19, 4)->text(), QStringLiteral("4,96"));
    EXPECT_EQ(page.table()->item(19, 5)->text(), QStringLiteral("5,36"));
    EXPECT_EQ(row.min[0], -10.0);  // an empty field counts as 0
}

// Values and bounds are stored as the display formats show them: short enough for the
// live "Норма" column, and each bound still on its side of the norm.
TEST(NormsPage, AStudyTakenAsTheNormIsRoundedToTheDisplayFormats) {
    RussianLocale ru;
    PageContext pc;
    db::Study s = seededPatientsStudy();
    s.D[3] = 85.0 / 3;            // ИКК, "0.00"
    s.D[8] = 7.349999999999999;   // T3, "0.0 мин"
    s.D[19] = 5.166666666666667;  // ИРЛС, "0.00 %"
    s.D[0] = 500.25;              // A0, no format: as it is
    pc.study.set(db::StudyRepository(*pc.database).insert(s));
    pc.mode.set(true);
    pc.settings.names.row(20).format = "0";  // an administrator's coarser format for ИРЛС
    QStringList done;
    QObject::connect(&pc.window, &WindowState::statusMessage, [&](const QString& t) { done << t; });
    NormsPage page(pc.context);
    page.setStudyAsNorm();
    const auto row = db::NormRepository(*pc.database).find(page.shown()->AGE, page.shown()->SEX).value();
    struct Case {
        int slot;
        const char* norm;
        const char* min;
        const char* max;
    };
    for (const auto& c : {Case{4, "28,33", "25,33", "31,33"}, Case{9, "7,3", "4,8", "9,8"},
                          Case{20, "5", "4", "6"}, Case{1, "500,25", "490,25", "510,25"}}) {
        const int r = c.slot - 1;
        EXPECT_EQ(page.edits()->item(r, 0)->text(), QString::fromUtf8(c.norm)) << c.slot;
        EXPECT_EQ(page.table()->item(r, 4)->text(), QString::fromUtf8(c.min)) << c.slot;
        EXPECT_EQ(page.table()->item(r, 5)->text(), QString::fromUtf8(c.max)) << c.slot;
        const auto i = static_cast<std::size_t>(r);
        EXPECT_LT(row.min[i], row.norm[i]) << c.slot;
        EXPECT_GT(row.max[i], row.norm[i]) << c.slot;
    }
    EXPECT_EQ(done, QStringList{
                        QStringLiteral("Выбранное исследование установлено как норма: 0 - 3 года, мужчины")});
    // The stored row passes the page's own checks as it stands.
    EXPECT_TRUE(page.save());
}

}  // namespace
}  // namespace torvel::app
