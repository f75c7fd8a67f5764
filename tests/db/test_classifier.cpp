#include <QFile>

#include "db/classifier.h"
#include "db/seed.h"
#include "db_test_support.h"

namespace torvel::db {
namespace {

using testing::Backend;
using testing::backendName;
using testing::DbTest;

class ClassifierTest : public DbTest {
  protected:
    QString write(const char* name, const QByteArray& content) {
        QFile f(path(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }
};

TEST_P(ClassifierTest, ImportReplacesTheWholeTree) {
    const auto file = write("mkb.csv",
                            "level,code,name,parent\r\n"
                            "0,7,\"Класс, с запятой\",\r\n"
                            "1,70,Блок,7\r\n"
                            "2,700,\"Рубрика \"\"в кавычках\"\"\",70\r\n"
                            "3,A00.1,Болезнь,700\r\n"
                            "3,A00.2,Другая болезнь,700\r\n");
    const auto c = importClassifierFile(*db, file);
    EXPECT_EQ(c.classes, 1);
    EXPECT_EQ(c.blocks, 1);
    EXPECT_EQ(c.categories, 1);
    EXPECT_EQ(c.diseases, 2);
    EXPECT_EQ(diseaseName(*db, QStringLiteral("A00.2")), QStringLiteral("Другая болезнь"));
    EXPECT_EQ(diseaseName(*db, QStringLiteral("I10")), QString());  // the sample is gone
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT CLASS FROM classMKB")).toString(),
              QStringLiteral("Класс, с запятой"));
    EXPECT_EQ(db->scalar(QStringLiteral(
                             "SELECT CODE_CLASS || '/' || CODE_RUB || '/' || CODE_MKB FROM _mkb LIMIT 1"))
                  .toString(),
              QStringLiteral("7/70/700"));
    EXPECT_NE(db->scalar(QStringLiteral("SELECT min(CODE) FROM _mkb")).toInt(), 0);

    // The tree, level by level.
    const auto classes = classifierClasses(*db);
    ASSERT_EQ(classes.size(), 1);
    EXPECT_EQ(classes[0].code, 7);
    const auto blocks = classifierBlocks(*db, 7);
    ASSERT_EQ(blocks.size(), 1);
    const auto categories = classifierCategories(*db, 7, blocks[0].code);
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories[0].name, QStringLiteral("Рубрика \"в кавычках\""));
    const auto diseases = classifierDiseases(*db, 7, 70, 700);
    ASSERT_EQ(diseases.size(), 2);
    EXPECT_EQ(diseases[0].diseaseCode, QStringLiteral("A00.1"));
    EXPECT_TRUE(classifierDiseases(*db, 7, 70, 701).isEmpty());
}

TEST_P(ClassifierTest, BrokenFilesLeaveTheClassifierAsItWas) {
    const auto before = classifierCounts(*db);
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty.csv", ""},
        {"header.csv", "level,code,name,parent\n"},
        {"orphan.csv", "0,1,Класс,\n3,X1,Болезнь,999\n"},
        {"level.csv", "5,1,Класс,\n"},
        {"fields.csv", "0,1,Класс\n"},
        {"quote.csv", "0,1,\"Класс,\n"},
        {"dupe.csv", "0,1,Класс,\n1,1,Блок,1\n"},
        {"nodisease.csv", "0,1,Класс,\n1,2,Блок,1\n"},
    };
    for (const auto& [name, content] : cases) {
        EXPECT_THROW(importClassifierFile(*db, write(name, content)), DbError) << name;
        const auto after = classifierCounts(*db);
        EXPECT_EQ(after.classes, before.classes) << name;
        EXPECT_EQ(after.diseases, before.diseases) << name;
    }
    EXPECT_THROW(importClassifierFile(*db, path(QStringLiteral("missing.csv"))), DbError);
}

TEST(ClassifierCsv, SampleParsesCleanly) {
    const auto parsed = parseClassifierCsv(sampleClassifierCsv());
    EXPECT_EQ(parsed.error, QString());
    EXPECT_GT(parsed.entries.size(), 20);
}

TORVEL_ON_BOTH_BACKENDS(ClassifierTest);

}  // namespace
}  // namespace torvel::db
