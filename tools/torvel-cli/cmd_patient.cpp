// torvel-cli patient add | list.
#include <QDate>

#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "core/text_escape.h"
#include "db/patients.h"

namespace torvel::cli {

namespace {

constexpr std::size_t kListTextChars = 200;

constexpr const char* kAddUsage =
    "torvel-cli patient add [--home ПАПКА] --surname Ф --name И --patronymic О --born ГГГГ-ММ-ДД --sex m|f "
    "[--nib ТЕКСТ]";

// Texts that came from a merged file may hold anything: tabs would break the columns.
std::string text(const QString& s) {
    return printableText(s.toStdString(), kListTextChars);
}

int patientAdd(ArgList args) {
    const auto folder = takeProgramFolder(args);
    db::Patient p;
    p.F = QString::fromStdString(args.take("--surname").value_or(""));
    p.I = QString::fromStdString(args.take("--name").value_or(""));
    p.O = QString::fromStdString(args.take("--patronymic").value_or(""));
    const auto born = args.take("--born");
    const auto sex = args.take("--sex");
    if (const auto nib = args.take("--nib")) {
        p.NIB = QString::fromStdString(*nib);
    }
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, kAddUsage, rest)) {
        return kExitUsage;
    }
    // Exactly ГГГГ-ММ-ДД: nothing after the date.
    const QDate date = born && born->size() == 10
                           ? QDate::fromString(QString::fromStdString(*born), QStringLiteral("yyyy-MM-dd"))
                           : QDate();
    if (!date.isValid()) {
        std::cerr << "Дата рождения задаётся как ГГГГ-ММ-ДД: " << printableText(born.value_or("(нет)"))
                  << "\n";
        return kExitUsage;
    }
    if (const QString problem = db::checkBirthDate(date, QDate::currentDate()); !problem.isEmpty()) {
        std::cerr << problem.toStdString() << "\n";
        return kExitUsage;
    }
    if (sex != "m" && sex != "f") {
        std::cerr << "Пол задаётся как m (мужской) или f (женский)\n";
        return kExitUsage;
    }
    p.DATAR = QDateTime(date, QTime(0, 0), Qt::UTC);
    p.SEX = sex == "m";
    for (const QString& problem : {db::checkPatientNames(p), db::checkPatientWidths(p)}) {
        if (!problem.isEmpty()) {
            std::cerr << problem.toStdString() << "\n";
            return kExitUsage;
        }
    }
    const auto database = openProgramDatabase(folder);
    std::cout << db::PatientRepository(*database).insert(p) << "\n";
    return kExitOk;
}

int patientList(ArgList args) {
    const auto folder = takeProgramFolder(args);
    const auto orderName = args.take("--order").value_or("F");
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, "torvel-cli patient list [--home ПАПКА] [--order F|I|O|DATAR|NIB|ND1|ND2]",
                         rest)) {
        return kExitUsage;
    }
    const auto order = db::patientOrderFromName(QString::fromStdString(orderName));
    if (!order) {
        std::cerr << "Порядок задаётся одним из столбцов F, I, O, DATAR, NIB, ND1, ND2: " << orderName
                  << "\n";
        return kExitUsage;
    }
    const auto database = openProgramDatabase(folder);
    std::cout << "NN\tF\tI\tO\tDATAR\tSEX\tNIB\tND1\tND2\tAge\tND1T\tND2T\n";
    for (const auto& v : db::PatientRepository(*database).list(*order, -1, 0, {}, kSep)) {
        const auto& p = v.patient;
        std::cout << p.NN << "\t" << text(p.F) << "\t" << text(p.I) << "\t" << text(p.O) << "\t"
                  << text(p.DATAR.isValid() ? p.DATAR.date().toString(QStringLiteral("dd.MM.yyyy"))
                                            : QString())
                  << "\t" << (p.SEX ? "М" : "Ж") << "\t" << text(p.NIB) << "\t" << text(p.ND1) << "\t"
                  << text(p.ND2) << "\t" << text(v.Age) << "\t" << text(v.ND1T) << "\t" << text(v.ND2T)
                  << "\n";
    }
    return kExitOk;
}

}  // namespace

int runPatient(ArgList args) {
    const auto sub = args.takeSubcommand();
    if (sub == "add") {
        return patientAdd(std::move(args));
    }
    if (sub == "list") {
        return patientList(std::move(args));
    }
    std::cerr << "Использование:\n  " << kAddUsage
              << "\n  torvel-cli patient list [--home ПАПКА] [--order F|I|O|DATAR|NIB|ND1|ND2]\n";
    return kExitUsage;
}

}  // namespace torvel::cli
