#include <fstream>

#include "core/curve_file.h"
#include "db/recalc.h"
#include "db/studies.h"
#include "db_test_support.h"

namespace torvel::db {
namespace {

using testing::at;
using testing::DbTest;

QByteArray workedBlob() {
    const auto read = readCurveFile(TORVEL_EXAMPLES "/worked-curve.txt");
    const auto blob = encodeCurve(read.curve.samples);
    return {reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size())};
}

TEST_P(DbTest, RecalcRewritesIndicatorsFromTheStoredCurve) {
    const StudyRepository studies(*db);
    Study s;
    s.NN = 1;
    s.DATAI = at("2020-01-01 10:00:00");
    s.LABDATA = workedBlob();
    s.D[8] = 99.0;  // a stale T3
    const auto id = studies.insert(s);
    Study empty;
    empty.NN = 1;
    empty.DATAI = at("2020-01-02 10:00:00");
    empty.LABDATA = QByteArray("", 0);
    empty.D[0] = 7.0;
    const auto emptyId = studies.insert(empty);

    const auto result = recalcStudies(*db, IndicatorSettings{});
    EXPECT_EQ(result.recalculated, 1);
    EXPECT_EQ(result.withoutSamples, 1);
    ASSERT_EQ(result.notes.size(), 1);
    EXPECT_NE(result.notes[0].indexOf(QString::number(emptyId)), -1);

    const auto row = studies.get(id);
    EXPECT_EQ(row->D[8], 5.9);
    EXPECT_EQ(row->D[13], 1062.0);
    EXPECT_EQ(row->D[19].has_value(), true);
    EXPECT_EQ(row->LABDATA, s.LABDATA);
    EXPECT_EQ(studies.get(emptyId)->D[0], 7.0);  // untouched

    // Other settings give other values; a single study can be chosen.
    IndicatorSettings s2;
    s2.a2Step = 50;
    recalcStudies(*db, s2, id);
    EXPECT_EQ(studies.get(id)->D[4], 550.0);
    EXPECT_THROW(recalcStudies(*db, s2, id + 1000), DbError);
}

TEST_P(DbTest, RecalcWritesAFormerValueFieldWithThePassValue) {
    // A short curve finds no A3; its stored A3 (from an earlier pass) becomes 0.
    const StudyRepository studies(*db);
    Study s;
    s.NN = 1;
    s.DATAI = at("2020-01-01 10:00:00");
    s.LABDATA = QByteArray("\xF4\x01\xF4\x01", 4);
    s.D[7] = 890.0;
    const auto id = studies.insert(s);
    recalcStudies(*db, IndicatorSettings{});
    const auto row = studies.get(id);
    EXPECT_EQ(row->D[7], 0.0);
    EXPECT_FALSE(row->D[10].has_value());  // never held a value, not shown
    EXPECT_EQ(row->D[0], 500.0);
}

// A flat curve reaches neither A2 nor a maximum above A0: the 0 an earlier pass stored for A2, T2,
// KTA, MA and ITS becomes empty.
TEST_P(DbTest, RecalcEmptiesAValueWhosePointTheCurveNeverReaches) {
    const StudyRepository studies(*db);
    Study s;
    s.NN = 1;
    s.DATAI = at("2020-01-01 10:00:00");
    s.LABDATA = QByteArray("\x58\x02\x58\x02\x58\x02", 6);
    for (const int k : {5, 6, 7, 16, 17}) {
        s.D[static_cast<std::size_t>(k - 1)] = 0.0;
    }
    const auto id = studies.insert(s);
    recalcStudies(*db, IndicatorSettings{}, id);
    const auto row = studies.get(id);
    EXPECT_EQ(row->D[0], 600.0);
    for (const int k : {5, 6, 7, 16, 17}) {
        EXPECT_FALSE(row->D[static_cast<std::size_t>(k - 1)].has_value()) << "slot " << k;
    }
}

// Recalculation stores only values that fit an indicator field: a garbage value a
// row held (written before such values were refused) is replaced by the pass's.
TEST_P(DbTest, RecalcLeavesNoValueOutsideTheIndicatorRange) {
    const StudyRepository studies(*db);
    Study s;
    s.NN = 1;
    s.DATAI = at("2020-01-01 10:00:00");
    s.LABDATA = workedBlob();
    s.D[5] = 1e200;
    s.D[9] = -1.7976931348623157e308;
    const auto id = studies.insert(s);
    const auto result = recalcStudies(*db, IndicatorSettings{});
    EXPECT_EQ(result.recalculated, 1);
    const auto row = studies.get(id);
    EXPECT_FALSE(firstUnfitField(row->D).has_value());
    EXPECT_TRUE(row->D[5].has_value());
    EXPECT_TRUE(row->D[9].has_value());
}

}  // namespace
}  // namespace torvel::db
