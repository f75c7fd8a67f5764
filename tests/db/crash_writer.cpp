// Writes one study point by point and acknowledges each committed point on
// standard output, until it is killed. Used by the crash test.
#include <QCoreApplication>

#include <cstdio>
#include <iostream>

#include "core/study_record.h"
#include "db/database.h"
#include "db/studies.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "crash_writer DBFILE\n";
        return 2;
    }
    try {
        const auto db = torvel::db::Database::open(QString::fromLocal8Bit(argv[1]));
        const torvel::db::StudyRepository studies(*db);
        const qint64 id = studies.create(1, torvel::db::nowLocal(), 0);
        std::printf("study %lld\n", static_cast<long long>(id));
        std::fflush(stdout);
        QByteArray blob;
        for (int i = 0; i < torvel::kMaxSamples; ++i) {
            const int value = (i * 37 + 500) % 65536;
            blob.append(static_cast<char>(value & 0xFF)).append(static_cast<char>(value >> 8));
            torvel::IndicatorFields fields{};
            fields[0] = 500;
            fields[13] = value;
            studies.storePoint(id, blob, fields);
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
