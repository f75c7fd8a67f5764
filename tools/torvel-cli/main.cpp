// torvel-cli: the program's jobs without the window.
#include <QApplication>
#include <QCoreApplication>

#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>

#include "cli_common.h"
#include "commands.h"
#include "core/program_folder.h"
#include "db/database.h"
#include "device/io/logging.h"

namespace {

constexpr std::string_view kUsage =
    "Использование:\n"
    "  torvel-cli indicators [--live] [--text] [--setting ИМЯ=ЗНАЧЕНИЕ ...] ФАЙЛ\n"
    "  torvel-cli db init|info [--home ПАПКА]\n"
    "  torvel-cli db copy ФАЙЛ | db merge ФАЙЛ [--home ПАПКА]\n"
    "  torvel-cli patient add --surname Ф --name И --patronymic О --born ГГГГ-ММ-ДД --sex m|f [--nib ТЕКСТ]\n"
    "  torvel-cli patient list [--order F|I|O|DATAR|NIB|ND1|ND2]\n"
    "  torvel-cli study list --patient NN\n"
    "  torvel-cli study recalc (--all | --id ID)\n"
    "  torvel-cli classifier import ФАЙЛ.csv\n"
    "  torvel-cli probe (--port N | --device PATH | --tcp HOST:PORT)\n"
    "  torvel-cli study (--port N | --device PATH | --tcp HOST:PORT) --patient NN [--period K] [--minutes "
    "M]\n"
    "                   [--analyser 1|2]\n"
    "  torvel-cli setup (--port N | --device PATH | --tcp HOST:PORT) [--analyser 1|2]\n"
    "  torvel-cli ports\n"
    "  torvel-cli export --study ID (--xls ФАЙЛ | --jpeg ФАЙЛ | --chart ФАЙЛ ...)\n"
    "  torvel-cli import ФАЙЛ.xls|.xlsx --patient NN [--period K]\n"
    "  torvel-cli report --study ID [--study ID ...] --pdf ФАЙЛ\n"
    "  torvel-cli db move --to postgresql://ПОЛЬЗОВАТЕЛЬ@СЕРВЕР:ПОРТ/БАЗА [--merge]\n"
    "  torvel-cli lis queue | lis retry\n"
    "  torvel-cli lis send --study ID [--study ID ...] [--hl7 ХОСТ:ПОРТ | --astm ХОСТ:ПОРТ]\n"
    "  torvel-cli lis listen (--hl7 ХОСТ:ПОРТ | --astm ХОСТ:ПОРТ) [--patients ФАЙЛ] [--reject-next N] "
    "[--count N]\n"
    "Папка программы: --home ПАПКА, иначе $TORVEL_HOME, иначе $XDG_DATA_HOME/torvel или "
    "~/.local/share/torvel\n"
    "База данных: --db АДРЕС у любой команды, иначе $TORVEL_DB, иначе [Database] Url= в Torvel_Conf.ini, "
    "иначе файл Data/Torvel_Base.db папки программы\n"
    "Журнал: --log КАТЕГОРИИ у любой команды (link, db, run, calibration, lis или *, через запятую;\n"
    "  например --log link,db или --log \"*,link.debug=false\"), иначе $QT_LOGGING_RULES; пишется в\n"
    "  Log/torvel.log папки программы и в стандартный поток ошибок\n";

struct Command {
    std::string_view name;
    int (*run)(torvel::cli::ArgList);
};

constexpr Command kCommands[] = {
    {"indicators", torvel::cli::runIndicators}, {"db", torvel::cli::runDb},
    {"patient", torvel::cli::runPatient},       {"study", torvel::cli::runStudy},
    {"classifier", torvel::cli::runClassifier}, {"probe", torvel::cli::runProbe},
    {"setup", torvel::cli::runSetup},           {"ports", torvel::cli::runPorts},
    {"export", torvel::cli::runExport},         {"import", torvel::cli::runImport},
    {"report", torvel::cli::runReport},         {"lis", torvel::cli::runLis},
};

// The log rules of --log, written to the log file of the command's program folder (--home
// is left for the command to take); false after a message when the rules are wrong.
bool startLogging(torvel::cli::ArgList& args) {
    const auto option = args.take("--log");
    QString rules;
    if (option) {
        QString error;
        const auto parsed = torvel::device::io::logRulesFromOption(QString::fromStdString(*option), error);
        if (!parsed) {
            std::cerr << error.toStdString() << "\n";
            return false;
        }
        rules = *parsed;
    }
    torvel::cli::ArgList peek = args;
    torvel::device::io::startLogging(torvel::resolveProgramFolder(peek.take("--home")), rules, true);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        (argc < 2 ? std::cerr : std::cout) << kUsage;
        return argc < 2 ? torvel::cli::kExitUsage : torvel::cli::kExitOk;
    }
    const std::string_view name = argv[1];
    // The report and the picture exports draw their chart with the window's widgets: without a display, off
    // screen.
    const bool widgets = name == "report" || name == "export";
    if (widgets && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt Sql finds its drivers through the application object.
    std::unique_ptr<QCoreApplication> app =
        widgets ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    for (const auto& cmd : kCommands) {
        if (cmd.name == name) {
            try {
                torvel::cli::ArgList args({argv + 2, argv + argc});
                torvel::cli::setDatabaseOption(args.take("--db"));
                if (!startLogging(args)) {
                    return torvel::cli::kExitUsage;
                }
                return cmd.run(std::move(args));
            } catch (const torvel::db::DbError& e) {
                std::cerr << e.what() << "\n";
                return torvel::cli::kExitFailure;
            }
        }
    }
    std::cerr << "Неизвестная команда: " << name << "\n" << kUsage;
    return torvel::cli::kExitUsage;
}
