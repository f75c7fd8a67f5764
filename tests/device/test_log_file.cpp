// The program's log: the --log rules, and the log file a command writes
// against the simulated analyser.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "../support/sim_process.h"
#include "../tools/cli_runner.h"
#include "device/io/logging.h"

namespace torvel::device {
namespace {

using torvel::testing::cli;
using torvel::testing::contains;
using torvel::testing::SimProcess;

// Each case pairs a --log option with the Qt filter rules it must become, or nullptr where it must
// be refused. A bare name gains the torvel. prefix and =true, a lone * becomes torvel.*, a space
// after a comma is ignored, an explicit =false is kept, and an empty option gives empty rules.
TEST(LogRules, OptionBecomesQtRules) {
    struct Case {
        const char* option;
        const char* rules;  // nullptr: refused
    };
    for (const auto& c : {
             Case{"link,db", "torvel.link=true\ntorvel.db=true"},
             Case{"torvel.*=true", "torvel.*=true"},
             Case{"*, link.debug=false", "torvel.*=true\ntorvel.link.debug=false"},
             Case{"run.info,calibration=false,lis",
                  "torvel.run.info=true\ntorvel.calibration=false\ntorvel.lis=true"},
             Case{"", ""},
             Case{"links", nullptr},
             Case{"qt.*=true", nullptr},
             Case{"link.trace", nullptr},
             Case{"link=yes", nullptr},
         }) {
        QString error;
        const auto rules = io::logRulesFromOption(QString::fromUtf8(c.option), error);
        if (c.rules == nullptr) {
            EXPECT_FALSE(rules.has_value()) << c.option;
            // A refused option yields no rules and an error that starts with the fixed message
            // text, so only the prefix is checked.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Неизвестная категория журнала"))) << c.option;
        } else {
            // ASSERT so the dereference on the next line never runs on an empty optional; the
            // error text is printed to explain a refusal.
            ASSERT_TRUE(rules.has_value()) << c.option << ": " << error.toStdString();
            EXPECT_EQ(rules->toStdString(), c.rules) << c.option;
        }
    }
}

// The probe against the simulated analyser: with the link category on, its log
// file holds the frames it sent and received as hex; without it nothing is written.
TEST(LogFile, ProbeWritesTheFrameTraceOnlyWhenAsked) {
    QTemporaryDir dir;
    const std::string pty = dir.filePath(QStringLiteral("analyser1")).toStdString();
    // One simulated analyser on a pseudo-terminal inside the temporary directory serves every
    // case; a start delay of 0 lets it answer at once.
    SimProcess sim({"--pty", pty, "--start-delay", "0"});
    ASSERT_TRUE(sim.ready());
    struct Case {
        const char* option;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::string send = "debug torvel.link: port 1 sent: 53 65 6E 64 2C F4";
    const std::string reply = "debug torvel.link: port 1 received: 01 F4 ";
    const std::string opened = "info torvel.link: port 1 opened";
    int n = 0;
    // link.debug=false keeps the info lines but drops the frame trace, while a category other than
    // link, or no option at all, writes no link lines.
    for (const auto& c : {Case{"--log link", {opened, send, reply, "info torvel.link: port 1 closed"}, {}},
                          Case{"--log link,link.debug=false", {opened}, {send, reply}},
                          Case{"--log db", {}, {opened, send}}, Case{"", {}, {opened, send}}}) {
        // Each case gets its own home directory, so a log left by an earlier case cannot satisfy
        // or spoil a later one.
        const QString home = dir.filePath(QStringLiteral("home%1").arg(++n));
        const auto r = cli("probe --device " + pty + " --home " + home.toStdString() + " " + c.option);
        ASSERT_EQ(r.exitCode, 0) << c.option << "\n" << r.output;
        QFile file(home + QStringLiteral("/Log/torvel.log"));
        std::string log;
        // A file that cannot be opened leaves the text empty, so the absent checks still pass when
        // no log was written.
        if (file.open(QIODevice::ReadOnly)) {
            log = file.readAll().toStdString();
        }
        for (const auto& line : c.present) {
            EXPECT_TRUE(contains(log, line)) << c.option << ": " << line << "\n" << log;
            // The command line shows the log on standard error as well.
            EXPECT_TRUE(contains(r.output, line.substr(line.find("torvel.")))) << c.option << "\n"
                                                                               << r.output;
        }
        for (const auto& line : c.absent) {
            EXPECT_FALSE(contains(log, line)) << c.option << ": " << line;
            // As above, only the text from the category onward is looked for in the command's
            // output.
            EXPECT_FALSE(contains(r.output, line.substr(line.find("torvel.")))) << c.option;
        }
        if (c.present.empty()) {
            // When no line is expected, the log file must not be created at all, not merely left
            // empty.
            EXPECT_FALSE(file.exists()) << c.option;
        }
    }
}

}  // namespace
}  // namespace torvel::device
