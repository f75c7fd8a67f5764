#include "app/exit_steps.h"

#include <QStringList>

#include "app/app_texts.h"
#include "session/calibration.h"
#include "session/study_runs.h"

namespace torvel::app {

QString exitQuestion(const AppContext& context) {
    const QString question = QString::fromUtf8(texts::kExitQuestion);
    if (context.runs == nullptr) {
        return question;
    }
    QStringList running;
    for (const StudyRun* run : context.runs->all()) {
        if (run->active()) {
            running << QString::number(run->number());
        }
    }
    if (running.isEmpty()) {
        return question;
    }
    const QString what = running.size() == 1
                             ? QString::fromUtf8(texts::kExitStudyRunning).arg(running.first())
                             : QString::fromUtf8(texts::kExitStudiesRunning);
    return what + QStringLiteral("\r\r") + question;
}

void endRunningWork(AppContext& context) {
    if (context.runs != nullptr) {
        for (StudyRun* run : context.runs->all()) {
            run->acquisition().endAtExit();
        }
    }
    for (Calibration* calibration : context.calibrations) {
        if (calibration != nullptr) {
            calibration->stopAll();
        }
    }
}

}  // namespace torvel::app
