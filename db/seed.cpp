#include "db/seed.h"

#include <QSqlQuery>
#include <QStringList>

#include <array>

#include "core/age.h"
#include "db/classifier.h"
#include "db/database.h"

namespace torvel::db {

namespace {

// Seed norms: the indicators of the example curve, with the set-as-norm half-widths.
constexpr std::array<double, 20> kNorm = {500,  500,  0,    0,    600,  3,   33.33, 890,  5.9,  66.1,
                                          1034, 15.9, 14.4, 1062, 29.8, 562, 18.86, 1033, 39.8, 5.16};
constexpr std::array<double, 20> kHalfWidth = {10, 10,  0.4, 3,  10, 1.4, 5,   10, 2.5, 5,
                                               10, 2.5, 3,   10, 5,  20,  2.5, 20, 5,   0.2};

const char* const kSampleClassifier = R"csv(level,code,name,parent
0,1,"Класс III. Болезни крови, кроветворных органов и отдельные нарушения, вовлекающие иммунный механизм (D50-D89)",
1,101,"Нарушения свёртываемости крови, пурпура и другие геморрагические состояния (D65-D69)",1
2,1001,"D65 Диссеминированное внутрисосудистое свёртывание [синдром дефибринации]",101
3,D65,"Диссеминированное внутрисосудистое свёртывание [синдром дефибринации]",1001
2,1002,"D66 Наследственный дефицит фактора VIII",101
3,D66,"Наследственный дефицит фактора VIII",1002
2,1003,"D68 Другие нарушения свёртываемости",101
3,D68.0,"Болезнь Виллебранда",1003
3,D68.3,"Геморрагические нарушения, обусловленные циркулирующими в крови антикоагулянтами",1003
0,2,"Класс IV. Болезни эндокринной системы, расстройства питания и нарушения обмена веществ (E00-E90)",
1,201,"Сахарный диабет (E10-E14)",2
2,2001,"E11 Инсулиннезависимый сахарный диабет",201
3,E11.9,"Инсулиннезависимый сахарный диабет без осложнений",2001
0,3,"Класс IX. Болезни системы кровообращения (I00-I99)",
1,301,"Болезни, характеризующиеся повышенным кровяным давлением (I10-I15)",3
2,3001,"I10 Эссенциальная [первичная] гипертензия",301
3,I10,"Эссенциальная [первичная] гипертензия",3001
1,302,"Ишемическая болезнь сердца (I20-I25)",3
2,3002,"I21 Острый инфаркт миокарда",302
3,I21.0,"Острый трансмуральный инфаркт передней стенки миокарда",3002
3,I21.1,"Острый трансмуральный инфаркт нижней стенки миокарда",3002
1,303,"Лёгочное сердце и нарушения лёгочного кровообращения (I26-I28)",3
2,3003,"I26 Лёгочная эмболия",303
3,I26.0,"Лёгочная эмболия с упоминанием об остром лёгочном сердце",3003
3,I26.9,"Лёгочная эмболия без упоминания об остром лёгочном сердце",3003
1,304,"Другие болезни сердца (I30-I52)",3
2,3004,"I48 Фибрилляция и трепетание предсердий",304
3,I48.0,"Пароксизмальная фибрилляция предсердий",3004
1,305,"Болезни вен, лимфатических сосудов и лимфатических узлов, не классифицированные в других рубриках (I80-I89)",3
2,3005,"I80 Флебит и тромбофлебит",305
3,I80.2,"Флебит и тромбофлебит других глубоких сосудов нижних конечностей",3005
0,4,"Класс XI. Болезни органов пищеварения (K00-K93)",
1,401,"Болезни печени (K70-K77)",4
2,4001,"K74 Фиброз и цирроз печени",401
3,K74.6,"Другой и неуточнённый цирроз печени",4001
0,5,"Класс XXI. Факторы, влияющие на состояние здоровья населения и обращения в учреждения здравоохранения (Z00-Z99)",
1,501,"Обращения в учреждения здравоохранения в связи с обследованием и исследованием (Z00-Z13)",5
2,5001,"Z01 Другие специальные обследования и исследования лиц, не имеющих жалоб или установленного диагноза",501
3,Z01.7,"Лабораторное исследование",5001
)csv";

void seedPeriods(const Database& db) {
    QSqlQuery q = db.prepare(QStringLiteral("INSERT INTO period (KP, NP) VALUES (?, ?)"));
    const auto& names = periodNames();
    for (int kp = 0; kp < names.size(); ++kp) {
        q.addBindValue(kp);
        q.addBindValue(names[kp]);
        Database::run(q, "Запись периодов");
    }
}

void seedNorms(const Database& db) {
    QStringList cols = {"AGE", "SEX", "LABDATANORM"};
    for (int k = 1; k <= 20; ++k) {
        const QString d = QStringLiteral("D%1").arg(k, 2, 10, QLatin1Char('0'));
        cols << d + "min" << d + "max" << d + "norm";
    }
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) {
        marks << QStringLiteral("?");
    }
    QSqlQuery q = db.prepare(QStringLiteral("INSERT INTO norma (%1) VALUES (%2)")
                                 .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (int group = 0; group < 10; ++group) {
        for (const bool male : {true, false}) {
            q.addBindValue(ageGroupBound(group));
            q.addBindValue(male ? 1 : 0);
            q.addBindValue(QByteArray("", 0));
            for (std::size_t k = 0; k < kNorm.size(); ++k) {
                q.addBindValue(kNorm[k] - kHalfWidth[k]);
                q.addBindValue(kNorm[k] + kHalfWidth[k]);
                q.addBindValue(kNorm[k]);
            }
            Database::run(q, "Запись норм");
        }
    }
}

}  // namespace

const QStringList& periodNames() {
    static const QStringList names = {"нет",
                                      "при поступлении",
                                      "до операции",
                                      "начало операции",
                                      "основной этап операции",
                                      "конец операции",
                                      "сутки после операции",
                                      "трое суток после операции",
                                      "пять суток после операции",
                                      "до начала курса лечения",
                                      "при выписке",
                                      "после курса лечения"};
    return names;
}

QString sampleClassifierCsv() {
    return QString::fromUtf8(kSampleClassifier);
}

void seedDatabase(const Database& db) {
    seedPeriods(db);
    seedNorms(db);
    const auto parsed = parseClassifierCsv(sampleClassifierCsv());
    writeClassifier(db, parsed.entries);
}

}  // namespace torvel::db
