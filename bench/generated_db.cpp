/*
 * Fills a database with generated patients and studies for the benchmarks. `generate` inserts
 * every patient first, then every study, through two prepared statements inside transactions that
 * are replaced every 20 000 rows. Each study's curve comes from `makeCurve`, and its stored
 * indicator fields come from `indicatorsOf`, which runs the indicator pass over that same blob.
 * One seeded `std::mt19937` drives all the choices, so the same seed and counts give the same
 * database.
 */
#include "bench/generated_db.h"

#include <QDateTime>
#include <QSqlQuery>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "core/study_record.h"
#include "db/patients.h"
#include "db/schema.h"

namespace torvel::bench {

using namespace torvel::db;

namespace {

const char* const kSurnames[] = {"Иванов",    "Петров",   "Сидоров",  "Кузнецов", "Смирнов", "Попов",
                                 "Васильев",  "Соколов",  "Михайлов", "Новиков",  "Фёдоров", "Морозов",
                                 "Волков",    "Алексеев", "Лебедев",  "Семёнов",  "Егоров",  "Павлов",
                                 "Козлов",    "Степанов", "Николаев", "Орлов",    "Андреев", "Макаров",
                                 "Никитин",   "Захаров",  "Зайцев",   "Соловьёв", "Борисов", "Яковлев",
                                 "Григорьев", "Романов",  "Воробьёв", "Сергеев"};
const char* const kNames[] = {"Александр", "Дмитрий", "Максим", "Сергей", "Андрей",  "Алексей", "Артём",
                              "Илья",      "Кирилл",  "Михаил", "Никита", "Матвей",  "Роман",   "Егор",
                              "Анна",      "Мария",   "Елена",  "Ольга",  "Наталья", "Татьяна", "Ирина"};
const char* const kPatronymics[] = {"Александрович", "Дмитриевич", "Сергеевич", "Андреевич",  "Алексеевич",
                                    "Михайлович",    "Иванович",   "Петрович",  "Николаевич", "Викторович"};

}  // namespace

// A set variable is read with `atol` and raised to at least 1, so "0", a negative number or
// non-numeric text all give 1. Only an unset variable gives `fallback`.
long envCount(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::max(1L, std::atol(v)) : fallback;
}

// Sample i is taken at t = 6·i seconds, so 700 samples span 0–4194 s. Each sample is a 16-bit
// value written low byte first, two bytes per sample.
QByteArray makeCurve(std::mt19937& rng, int samples) {
    std::uniform_real_distribution<double> u(0, 1);
    // Four draws per curve give the flat level (480–520), the plateau (980–1120), the rise
    // constant tau in seconds (300–500) and the fall per minute (1–2).
    const double base = 480 + 40 * u(rng), plateau = 980 + 140 * u(rng), tau = 300 + 200 * u(rng);
    const double fall = 1 + u(rng);
    QByteArray blob;
    blob.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const double t = i * 6.0;
        double v = base;
        if (t > 120 && t <= 1800) {
            // The divisor scales the rise so it starts at `base` at t = 120 s and reaches exactly
            // `plateau` at t = 1800 s, whatever tau is.
            v = base + (plateau - base) * (1 - std::exp(-(t - 120) / tau)) / (1 - std::exp(-1680 / tau));
        } else if (t > 1800) {
            v = plateau - fall * (t - 1800) / 60;
        }
        // Noise of up to ±1 is added before rounding. The lowest value is reached near the end of
        // a 900-sample curve: about 980 − 2·(5394 − 1800)/60 ≈ 860, which stays well inside 16
        // bits.
        const auto s = static_cast<int>(std::lround(v + (u(rng) - 0.5) * 2));
        blob.append(static_cast<char>(s & 0xFF)).append(static_cast<char>((s >> 8) & 0xFF));
    }
    return blob;
}

IndicatorFields indicatorsOf(const QByteArray& blob) {
    CurveBuffers b;
    fillRecalcBuffers(decodeCurve({reinterpret_cast<const std::uint8_t*>(blob.constData()),
                                   static_cast<std::size_t>(blob.size())}),
                      b);
    IndicatorState st;
    IndicatorCells cells;
    // The pass gets the decoded time and data buffers and `b.IndexMassiv - 1`, with default
    // `IndicatorSettings`. The cells it fills, together with its state, give the fields to store.
    runIndicatorPass(b.time, b.data, b.IndexMassiv - 1, IndicatorSettings{}, st, &cells);
    return fieldsToStore(st, cells);
}

void generate(const Database& db, long patients, long studies, unsigned seed, unsigned mirrorSeed) {
    std::mt19937 rng(seed);
    std::mt19937 mirrorRng(mirrorSeed);
    QSqlQuery p = db.prepare(
        QStringLiteral("INSERT INTO patients (F, I, O, F_KEY, I_KEY, O_KEY, DATAR, SEX, NIB, ND1, ND2) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The study statement takes four fixed values and then 20 indicator placeholders (19 "?, "
    // plus a last "?"). That count must match the columns `indicatorColumnList` names and the
    // fields `indicatorsOf` yields.
    QSqlQuery s =
        db.prepare(QStringLiteral("INSERT INTO labdata (NN, DATAI, LABDATA, KP, %1) VALUES (?, ?, ?, ?, %2)")
                       .arg(indicatorColumnList(), QString(QStringLiteral("?, ")).repeated(19) + "?"));
    const QDateTime born0(QDate(1930, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime study0(QDate(2015, 1, 1), QTime(8, 0), Qt::UTC);
    auto tx = std::make_unique<Database::Transaction>(db);
    long rows = 0;
    // Patient and study inserts share one counter. At every 20 000th row the open transaction is
    // committed and a new one begins, which bounds the size of each transaction.
    const auto tick = [&] {
        if (++rows % 20000 == 0) {
            tx->commit();
            tx = std::make_unique<Database::Transaction>(db);
        }
    };
    for (long i = 0; i < patients; ++i) {
        // When `mirrorSeed` is set, patients 0, 10, 20, … draw from `mirrorRng`. Each patient
        // draws exactly six numbers (three names, birth date, sex, NIB), so these patients equal
        // patients 0, 1, 2, … of a run seeded with `mirrorSeed`.
        std::mt19937& r = mirrorSeed != 0 && i % 10 == 0 ? mirrorRng : rng;
        const QString names[] = {QString::fromUtf8(kSurnames[r() % std::size(kSurnames)]),
                                 QString::fromUtf8(kNames[r() % std::size(kNames)]),
                                 QString::fromUtf8(kPatronymics[r() % std::size(kPatronymics)])};
        for (const auto& n : names) {
            p.addBindValue(n);
        }
        for (const auto& n : names) {
            p.addBindValue(nameSortKey(n));
        }
        // Birth dates fall up to 29 999 days after 1930-01-01. The NIB is a number below 100 000
        // written as text, so two patients can share one.
        p.addBindValue(toDb(born0.addDays(static_cast<qint64>(r() % 30000))));
        p.addBindValue(static_cast<int>(r() % 2));
        p.addBindValue(QString::number(r() % 100000));
        p.addBindValue(QStringLiteral("I10"));
        p.addBindValue(QStringLiteral("E11.9"));
        Database::run(p, "bench: patient");
        tick();
    }
    for (long j = 0; j < studies; ++j) {
        // Each curve has 700–900 samples. Its draws come from the main `rng`, interleaved with the
        // draw for the sample count.
        const QByteArray blob = makeCurve(rng, 700 + static_cast<int>(rng() % 201));
        // Studies are dealt round-robin over patient IDs 1..patients. With 100 000 patients, study
        // 100 000 goes back to patient 1. `patients` must be at least 1 here, as `envCount`
        // guarantees for the counts it reads.
        s.addBindValue(static_cast<qint64>(j % patients + 1));
        // Each study is one minute after the one before it, so one million studies span about 694
        // days from 2015-01-01 08:00.
        s.addBindValue(toDb(study0.addSecs(j * 60)));
        s.addBindValue(blob);
        s.addBindValue(static_cast<int>(j % 12));
        for (const auto& f : indicatorsOf(blob)) {
            s.addBindValue(toDb(f));
        }
        Database::run(s, "bench: study");
        tick();
    }
    tx->commit();
}

}  // namespace torvel::bench
