// torvel-cli study list | recalc.
#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "core/calc_settings.h"
#include "core/names_table.h"
#include "core/number_text.h"
#include "db/patients.h"
#include "db/recalc.h"
#include "db/studies.h"

namespace torvel::cli {

namespace {

int studyList(ArgList args) {
    const auto folder = takeProgramFolder(args);
    const auto patient = args.take("--patient");
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, "torvel-cli study list [--home ПАПКА] --patient NN", rest)) {
        return kExitUsage;
    }
    bool ok = false;
    const qint64 nn = patient ? QString::fromStdString(*patient).toLongLong(&ok) : 0;
    if (!ok) {
        std::cerr << "Укажите номер пациента: --patient NN\n";
        return kExitUsage;
    }
    const auto database = openProgramDatabase(folder);
    if (!db::PatientRepository(*database).get(nn)) {
        std::cerr << "Пациент " << nn << " не найден\n";
        return kExitFailure;
    }
    std::cout << "ID\tDATAI\tKP\tKPT\tTIMEISSL";
    for (int k = 1; k <= kSlotCount; ++k) {
        std::cout << "\t" << slotInfo(k).field;
    }
    std::cout << "\n";
    // Stored values are shown with the display formats of the names table.
    const NamesTable names = readNamesTable(folder);
    for (const auto& v : db::StudyRepository(*database).listForPatient(nn)) {
        const auto& s = v.study;
        std::cout << s.ID << "\t" << s.DATAI.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toStdString()
                  << "\t" << (s.KP ? std::to_string(*s.KP) : "") << "\t" << v.KPT.toStdString() << "\t"
                  << v.TIMEISSL.toStdString();
        for (int k = 1; k <= kSlotCount; ++k) {
            const auto& d = s.D[static_cast<std::size_t>(k - 1)];
            std::cout << "\t" << (d ? formatWithPattern(*d, names.row(k).format, kSep) : "");
        }
        std::cout << "\n";
    }
    return kExitOk;
}

int studyRecalc(ArgList args) {
    const auto folder = takeProgramFolder(args);
    const bool all = args.takeFlag("--all");
    const auto idText = args.take("--id");
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, "torvel-cli study recalc [--home ПАПКА] (--all | --id ID)", rest)) {
        return kExitUsage;
    }
    if (all == idText.has_value()) {
        std::cerr << "Укажите --all или --id ID\n";
        return kExitUsage;
    }
    std::optional<qint64> id;
    if (idText) {
        bool ok = false;
        id = QString::fromStdString(*idText).toLongLong(&ok);
        if (!ok) {
            std::cerr << "Номер исследования должен быть целым числом: " << *idText << "\n";
            return kExitUsage;
        }
    }
    std::vector<std::string> notices;
    const auto files = readConfSettings(folder);
    const IniFile* conf = files.confFile();
    const auto settings = readIndicatorSettings(conf, &notices);
    for (const auto& n : notices) {
        std::cerr << n << "\n";
    }
    const auto database = openProgramDatabase(folder);
    ProgressBar bar("Пересчёт");
    const auto result =
        db::recalcStudies(*database, settings, id, [&](int done, int total) { bar.update(done, total); });
    for (const auto& note : result.notes) {
        std::cerr << note.toStdString() << "\n";
    }
    std::cout << "Пересчитано исследований: " << result.recalculated << "\n";
    if (result.withoutSamples > 0) {
        std::cout << "Без отсчётов (не изменены): " << result.withoutSamples << "\n";
    }
    return id && result.recalculated == 0 ? kExitFailure : kExitOk;
}

}  // namespace

int runStudy(ArgList args) {
    const auto sub = args.takeSubcommand();
    if (!sub) {
        return runStudyOnAnalyser(std::move(args));
    }
    if (sub == "list") {
        return studyList(std::move(args));
    }
    if (sub == "recalc") {
        return studyRecalc(std::move(args));
    }
    std::cerr << "Использование:\n  torvel-cli study list [--home ПАПКА] --patient NN\n"
                 "  torvel-cli study recalc [--home ПАПКА] (--all | --id ID)\n";
    return kExitUsage;
}

}  // namespace torvel::cli
