// The window serving analysers named in the settings, each a torvel-sim on its own
// pseudo-terminal: the simulators, the settings that name them, and the widgets a UI tool
// finds by their accessible names.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "../support/sim_process.h"
#include "app/main_window.h"
#include "app/pages/live_study_page.h"
#include "page_context.h"

namespace torvel::app::testing {

inline QString simPty(const QTemporaryDir& dir, int n) {
    return dir.filePath(QStringLiteral("analyser%1").arg(n));
}

inline QString simLog(const QTemporaryDir& dir, int n) {
    return dir.filePath(QStringLiteral("sim%1.log").arg(n));
}

// Simulators 1..count, each on its pseudo-terminal, lowering the needle 2 s after the first "Send".
inline std::vector<std::unique_ptr<torvel::testing::SimProcess>> startSims(const QTemporaryDir& dir,
                                                                           int count) {
    std::vector<std::unique_ptr<torvel::testing::SimProcess>> sims;
    for (int n = 1; n <= count; ++n) {
        // Nothing in the environment may point the analysers elsewhere than the settings do.
        qunsetenv(QStringLiteral("TORVEL_PORT_%1").arg(n).toLatin1().constData());
        sims.push_back(std::make_unique<torvel::testing::SimProcess>(
            std::vector<std::string>{"--pty", simPty(dir, n).toStdString(), "--log",
                                     simLog(dir, n).toStdString(), "--start-delay", "2"}));
    }
    return sims;
}

// Analyser K on port K, the device of port K simulator K's pseudo-terminal; one-minute
// studies. `kinds` empty: the default analysers (no [Analysers] section); `more` is appended.
inline bool writeSimSettings(const QTemporaryDir& dir, int count, const std::vector<int>& kinds,
                             const QByteArray& more = {}) {
    QByteArray ini;
    if (!kinds.empty()) {
        ini += "[Analysers]\nCount=" + QByteArray::number(static_cast<int>(kinds.size())) + "\n";
        for (std::size_t n = 1; n <= kinds.size(); ++n) {
            ini += "Kind_" + QByteArray::number(static_cast<int>(n)) + "=" +
                   QByteArray::number(kinds[n - 1]) + "\n";
        }
    }
    ini += "[Com_Port]\n";
    for (int n = 1; n <= count; ++n) {
        ini += "Number_Port_" + QByteArray::number(n) + "=" + QByteArray::number(n) + "\n";
        ini += "Device_Port_" + QByteArray::number(n) + "=" + simPty(dir, n).toUtf8() + "\n";
    }
    ini += "[Time]\nTime_Issl_1=1\n" + more;
    QFile f(dir.filePath(QStringLiteral("Torvel_Conf.ini")));
    return f.open(QIODevice::WriteOnly) && f.write(ini) == ini.size();
}

// The widget of this class whose accessible name is `name`, as a UI tool finds it.
template <typename W>
W* named(QWidget* under, const QString& name) {
    for (W* w : under->findChildren<W*>()) {
        if (w->accessibleName() == name) {
            return w;
        }
    }
    return nullptr;
}

// "Начать" in the new-study question.
inline void answerStart() {
    onNextDialog([](QWidget* dialog) {
        for (auto* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("&Начать")) {
                b->click();
            }
        }
    });
}

// Starts a study on analyser n as a person does: its page "Новое исследование n", the button
// "Запуск исследования", "Начать" in the question. The page, or nothing with `why` saying which
// step was not there.
inline LiveStudyPage* startStudyThroughPage(MainWindow& window, int n, std::string& why) {
    auto* page = named<LiveStudyPage>(window.pages(), QStringLiteral("Новое исследование %1").arg(n));
    if (page == nullptr || !window.pages()->isTabVisible(window.pages()->indexOf(page))) {
        why = "no visible page of analyser " + std::to_string(n);
        return nullptr;
    }
    window.pages()->setCurrentWidget(page);
    auto* start = named<QPushButton>(page, QStringLiteral("Запуск исследования"));
    if (start == nullptr || !start->isEnabled()) {
        why = "no enabled start button on analyser " + std::to_string(n);
        return nullptr;
    }
    answerStart();
    start->click();
    return page;
}

}  // namespace torvel::app::testing
