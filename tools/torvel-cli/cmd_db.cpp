// torvel-cli db ... and classifier import: whole-database commands.
#include <QFileInfo>

#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "db/backup.h"
#include "db/classifier.h"
#include "db/merge.h"
#include "db/merge_source.h"
#include "db/norms.h"
#include "db/patients.h"
#include "db/studies.h"
#include "db/table_copy.h"
#include "db/texts.h"

namespace torvel::cli {

namespace {

void printInfo(const db::Database& database) {
    const auto counts = db::classifierCounts(database);
    std::cout << "База данных: " << database.address().text().toStdString() << "\n";
    std::cout << (database.isServer() ? "Размер базы на сервере: " : "Размер файла: ")
              << database.storedBytes() << " байт\n";
    std::cout << "Пациентов: " << db::PatientRepository(database).count() << "\n"
              << "Исследований: " << db::StudyRepository(database).countAll() << "\n"
              << "Периодов: " << db::periodCount(database) << "\n"
              << "Строк норм: " << db::NormRepository(database).count() << "\n"
              << "Классификатор: классов " << counts.classes << ", блоков " << counts.blocks << ", рубрик "
              << counts.categories << ", заболеваний " << counts.diseases << "\n";
    if (const QString check = database.integrityCheck(); !check.isEmpty()) {
        std::cout << "Проверка целостности: " << check.toStdString() << "\n";
    }
}

int dbInit(ArgList args) {
    const auto folder = takeProgramFolder(args);
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, "torvel-cli db init [--home ПАПКА]", rest)) {
        return kExitUsage;
    }
    const bool server = programDatabaseAddress(folder).isServer();
    const bool existed = !server && std::filesystem::exists(folder.databaseFile());
    const auto database = openProgramDatabase(folder);
    if (!server) {
        std::cout << (existed ? "База данных уже существует" : "Создана новая база данных") << "\n";
    }
    printInfo(*database);
    return kExitOk;
}

int dbInfo(ArgList args) {
    const auto folder = takeProgramFolder(args);
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, "torvel-cli db info [--home ПАПКА]", rest)) {
        return kExitUsage;
    }
    printInfo(*openProgramDatabase(folder));
    return kExitOk;
}

int dbCopy(ArgList args) {
    const auto folder = takeProgramFolder(args);
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 1, "torvel-cli db copy [--home ПАПКА] ФАЙЛ", rest)) {
        return kExitUsage;
    }
    const auto database = openProgramDatabase(folder);
    const QString target = QFileInfo(QString::fromStdString(rest[0])).absoluteFilePath();
    db::copyDatabase(*database, target);
    printMessage(std::cout, QString::fromUtf8(db::texts::kCopySaved) + target);
    return kExitOk;
}

int dbMerge(ArgList args) {
    const auto folder = takeProgramFolder(args);
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 1, "torvel-cli db merge [--home ПАПКА] ФАЙЛ", rest)) {
        return kExitUsage;
    }
    const QString source = QString::fromStdString(rest[0]);
    if (!QFileInfo::exists(source)) {
        std::cerr << "Файл не найден: " << rest[0] << "\n";
        return kExitFailure;
    }
    const auto database = openProgramDatabase(folder);
    ProgressBar bar("Добавление");
    try {
        const auto counts =
            db::mergeDatabase(*database, source, [&](int done, int total) { bar.update(done, total); });
        printMessage(std::cout, db::mergeMessage(counts));
    } catch (const db::SourceStructureError& e) {
        std::cerr << db::texts::kMergeStructure << "\n(" << e.detail().toStdString() << ")\n";
        return kExitFailure;
    }
    return kExitOk;
}

// A workstation's SQLite database into a server database: whole, in one
// transaction, or merged into one that already holds patients.
int dbMove(ArgList args) {
    const auto folder = takeProgramFolder(args);
    const auto to = args.take("--to");
    const auto from = args.take("--from");
    const bool merge = args.takeFlag("--merge");
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, "torvel-cli db move [--home ПАПКА] [--from ФАЙЛ] --to АДРЕС [--merge]",
                         rest)) {
        return kExitUsage;
    }
    const auto target = db::parseDatabaseAddress(QString::fromStdString(to.value_or("")), {});
    if (!target.isServer()) {
        std::cerr << "--to: адрес базы данных на сервере, например postgresql://torvel@сервер:5432/torvel\n";
        return kExitUsage;
    }
    const QString file = from ? QFileInfo(QString::fromStdString(*from)).absoluteFilePath()
                              : QString::fromStdString(folder.databaseFile().string());
    // The source is only read: a file of an older version stays as it is, byte for byte.
    const auto source = db::Database::open(file, db::Database::Mode::ReadOnly);
    const auto server = db::Database::open(target);
    ProgressBar bar("Перенос");
    const auto progress = [&](long long done, long long total) { bar.update(done, total); };
    {
        db::Database::Transaction write(*server);
        // Nobody adds patients or studies between the check and the copy.
        db::lockPatientsAndStudies(*server);
        const int patients = db::PatientRepository(*server).count();
        const int studies = db::StudyRepository(*server).countAll();
        if (patients + studies == 0) {
            db::Database::Transaction read(*source);
            db::copyAllRows(*source, *server, progress);
            write.commit();
            std::cout << "База данных перенесена на сервер " << target.text().toStdString() << ": пациентов "
                      << db::PatientRepository(*server).count() << ", исследований "
                      << db::StudyRepository(*server).countAll() << ".\nФайл " << file.toStdString()
                      << " не изменён. Адрес сервера укажите в Torvel_Conf.ini ([Database] Url=) "
                         "или в TORVEL_DB.\n";
            return kExitOk;
        }
        if (!merge) {
            std::cerr << "В базе данных " << target.text().toStdString() << " уже есть пациенты (" << patients
                      << ") и исследования (" << studies
                      << "): перенос отменён, ничего не изменено. Чтобы добавить к ним пациентов и "
                         "исследования файла, повторите команду с --merge.\n";
            return kExitFailure;
        }
    }
    const auto counts = db::mergeDatabase(*server, file, progress);
    printMessage(std::cout, db::mergeMessage(counts));
    return kExitOk;
}

}  // namespace

int runDb(ArgList args) {
    const auto sub = args.takeSubcommand();
    if (sub == "init") {
        return dbInit(std::move(args));
    }
    if (sub == "info") {
        return dbInfo(std::move(args));
    }
    if (sub == "copy") {
        return dbCopy(std::move(args));
    }
    if (sub == "merge") {
        return dbMerge(std::move(args));
    }
    if (sub == "move") {
        return dbMove(std::move(args));
    }
    std::cerr << "torvel-cli db init|info|copy ФАЙЛ|merge ФАЙЛ|move --to АДРЕС [--home ПАПКА] [--db АДРЕС]\n";
    return kExitUsage;
}

int runClassifier(ArgList args) {
    const auto sub = args.takeSubcommand();
    const auto folder = takeProgramFolder(args);
    std::vector<std::string> rest;
    if (sub != "import" ||
        !onlyPositionals(args, 1, "torvel-cli classifier import [--home ПАПКА] ФАЙЛ.csv", rest)) {
        if (sub != "import") {
            std::cerr << "Использование: torvel-cli classifier import [--home ПАПКА] ФАЙЛ.csv\n";
        }
        return kExitUsage;
    }
    const auto database = openProgramDatabase(folder);
    const auto c = db::importClassifierFile(*database, QString::fromStdString(rest[0]));
    std::cout << "Классификатор загружен: классов " << c.classes << ", блоков " << c.blocks << ", рубрик "
              << c.categories << ", заболеваний " << c.diseases << "\n";
    return kExitOk;
}

}  // namespace torvel::cli
