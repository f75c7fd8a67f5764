// Merge sources as they come from a user's disk: the bytes are written to a
// file and read through the same opening and checks as a merge. Built twice,
// seeded with SQLite files and with Access files.
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "db/merge_source.h"

namespace {

const QTemporaryDir& folder() {
    static const QTemporaryDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);  // Qt Sql finds its drivers through it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString file = folder().filePath(QStringLiteral("source.db"));
    {
        std::ofstream out(file.toStdString(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const auto source = torvel::db::openMergeSource(file);
        (void)source->patientCount();
        source->forEachPatient([](const torvel::db::SourcePatient&) {});
    } catch (const torvel::db::DbError&) {
        // refused: what a damaged or foreign file must get
    }
    return 0;
}
