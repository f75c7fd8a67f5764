// Writes one study point by point and acknowledges each committed point on
// standard output, until it is killed. Used by the crash test. With "finish" after
// the file: writes short studies, each finished and queued for the LIS at once, and
// acknowledges each finished study.
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "core/study_record.h"
#include "db/database.h"
#include "db/studies.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "finish") == 0)) {
        std::cerr << "crash_writer DBFILE [finish]\n";
        return 2;
    }
    try {
        const auto db = torvel::db::Database::open(QString::fromLocal8Bit(argv[1]));
        const torvel::db::StudyRepository studies(*db);
        if (argc == 3) {
            // The last point alone sets D20: a study with it is finished.
            for (;;) {
                const qint64 id = studies.create(1, torvel::db::nowLocal(), 0);
                const QByteArray blob(64, '\x01');
                torvel::IndicatorFields fields{};
                fields[0] = 257;
                studies.storePoint(id, blob, fields);
                fields[19] = 1;
                studies.finishStudy(id, blob, fields, true);
                std::printf("%lld\n", static_cast<long long>(id));
                std::fflush(stdout);
            }
        }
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
