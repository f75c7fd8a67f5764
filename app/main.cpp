// torvel: the workstation program.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>

#include "acquisition/io/database_store.h"
#include "app/app_texts.h"
#include "app/lis_attachments.h"
#include "app/main_window.h"
#include "core/calc_settings.h"
#include "core/program_folder.h"
#include "db/backup.h"
#include "db/database.h"
#include "device/io/logging.h"
#include "session/lis_sender.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("torvel"));
    // The application title; window captions contain it, so the platform appends nothing to them.
    QApplication::setApplicationDisplayName(QString::fromUtf8(torvel::app::texts::kApplicationTitle));

    // Numbers in Qt's own fields (spin boxes) take the program's decimal comma whatever the system locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The program speaks Russian: Qt's own dialogs and buttons too ("Отмена", not "Cancel").
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Папка программы"),
                                  QStringLiteral("DIR"));
    parser.addOption(home);
    const QCommandLineOption databaseOption(
        QStringLiteral("db"),
        QStringLiteral(
            "База данных: postgresql://ПОЛЬЗОВАТЕЛЬ@СЕРВЕР:ПОРТ/БАЗА (иначе $TORVEL_DB, иначе [Database] Url "
            "в Torvel_Conf.ini, иначе файл Data/Torvel_Base.db)"),
        QStringLiteral("URL"));
    parser.addOption(databaseOption);
    const QCommandLineOption logOption(
        QStringLiteral("log"),
        QStringLiteral(
            "Журнал в Log/torvel.log папки программы: категории link, db, run, calibration, lis или *, "
            "через запятую (например link,db или \"*,link.debug=false\")"),
        QStringLiteral("RULES"));
    parser.addOption(logOption);
    parser.process(app);
    const auto folder = torvel::resolveProgramFolder(
        parser.isSet(home) ? std::optional<std::string>(parser.value(home).toStdString()) : std::nullopt);
    QString logRules;
    if (parser.isSet(logOption)) {
        QString error;
        const auto rules = torvel::device::io::logRulesFromOption(parser.value(logOption), error);
        if (!rules) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        logRules = *rules;
    }
    torvel::device::io::startLogging(folder, logRules, false);

    std::unique_ptr<torvel::db::Database> database;
    try {
        const auto address = torvel::db::resolveDatabaseAddress(
            parser.isSet(databaseOption) ? std::optional<QString>(parser.value(databaseOption))
                                         : std::nullopt,
            folder);
        if (!address.isServer()) {
            QDir().mkpath(QString::fromStdString(folder.dataDir().string()));
        }
        database = torvel::db::Database::open(address);
    } catch (const torvel::db::DbError& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(torvel::app::texts::kErrorCaption),
                              QString::fromUtf8(e.what()));
        return 1;
    }

    torvel::app::SettingsFiles settings(folder);
    torvel::app::DialogPrompts prompts;
    torvel::app::PasswordStore passwords(torvel::app::PasswordStore::defaultFile());
    // The link to the laboratory information system; it reads the settings at each attempt, so it may
    // be built before the window loads them, and starts once they are loaded.
    torvel::session::LisSender lis(
        *database, settings.lis,
        torvel::session::lisWorkstationName(QString::fromStdString(folder.root.string())));
    lis.setNames(settings.names);
    lis.setAttachmentMaker(torvel::app::lisAttachmentMaker(*database, settings));
    torvel::app::MainWindow window(
        settings, prompts, passwords,
        [&] {
            try {
                torvel::db::loginCopy(*database);
            } catch (const torvel::db::DbError& e) {
                prompts.showError(QString::fromUtf8(torvel::app::texts::kErrorCaption),
                                  QString::fromUtf8(e.what()));
            }
        },
        database.get(), &lis);
    prompts.setParent(&window);
    lis.start();
    window.showAsStored();
    // Rows an earlier outage left short, completed from the curves kept beside the database.
    const auto kept = torvel::acquisition::io::completeFromKeptCurves(
        *database, folder.dataDir(), torvel::indicatorSettingsOf(settings.conf));
    QStringList done;
    for (const auto& row : kept.completed) {
        done << QStringLiteral("Исследование %1 дописано в базу данных из файла %2")
                    .arg(row.row)
                    .arg(QString::fromStdString(row.file.string()));
    }
    for (const auto& problem : kept.problems) {
        done << QString::fromStdString(problem);
    }
    if (!done.isEmpty()) {
        prompts.showInformation(QString::fromUtf8(torvel::app::texts::kInfoCaption),
                                done.join(QLatin1Char('\n')));
    }
    window.scheduleLogin(4000);
    const int exitCode = QApplication::exec();
    lis.stop();
    return exitCode;
}
