#include "app/pages/page_table.h"

#include "app/pages/analysers_overview.h"
#include "app/pages/calibration_page.h"
#include "app/pages/combined_chart_page.h"
#include "app/pages/control_page.h"
#include "app/pages/live_study_page.h"
#include "app/pages/norms_page.h"
#include "app/pages/patients_page.h"
#include "app/pages/stored_chart_page.h"
#include "app/pages/studies_page.h"
#include "session/calibration.h"
#include "session/link_hub.h"
#include "session/study_runs.h"

namespace torvel::app {

namespace {

QWidget* makeControl(AppContext& c, QWidget* parent) {
    auto* page = new ControlPage(c.settings, parent);
    QObject::connect(page, &ControlPage::statusMessage, &c.window, &WindowState::statusMessage);
    QObject::connect(page, &ControlPage::analysersChosen, &c.window, &WindowState::setTwoAnalysers);
    QObject::connect(&c.window, &WindowState::analysersChanged, page, &ControlPage::showAnalyserTwo);
    QObject::connect(&c.window, &WindowState::storeSettings, page,
                     [&c, page] { page->storeInto(c.settings); });
    page->setLinks(&c.links);
    QObject::connect(&c.links, &LinkHub::stateChanged, page, &ControlPage::refreshLinkButtons);
    QObject::connect(&c.mode, &Mode::changed, page, &ControlPage::setAdministrator);
    QObject::connect(page->lisBox(), &LisSettingsBox::changed, &c.window, &WindowState::lisSettingsChanged);
    if (Calibration* calibration = c.calibrationOf(1)) {
        QObject::connect(page, &ControlPage::settingsReset, calibration, &Calibration::restoreFields);
    }
    if (c.fixedAnalyserCount > 0) {
        page->fixAnalyserCount(c.fixedAnalyserCount >= 2);
    }
    if (c.runs != nullptr) {
        // The setting is the kind's: the box of the kind's digit (analysers 3..8 keep their own).
        for (StudyRun* run : c.runs->all()) {
            if (run->analyser().ownKeys) {
                continue;
            }
            QObject::connect(run, &StudyRun::controlsChanged, page, [page, run] {
                page->setBringToLevelLocked(run->kind().id,
                                            !run->acquisition().controls().bringToLevelEnabled);
            });
        }
    }
    return page;
}

QWidget* makePatients(AppContext& c, QWidget* parent) {
    return new PatientsPage(c, parent);
}

QWidget* makeStudies(AppContext& c, QWidget* parent) {
    return new StudiesPage(c, parent);
}

QWidget* makeStoredChart(AppContext& c, QWidget* parent) {
    return new StoredChartPage(c, parent);
}

QWidget* makeNorms(AppContext& c, QWidget* parent) {
    return new NormsPage(c, parent);
}

QWidget* makeCalibration(AppContext& c, int n, QWidget* parent) {
    Calibration* calibration = c.calibrationOf(n);
    return calibration != nullptr ? new CalibrationPage(c, *calibration, parent) : nullptr;
}

QWidget* makeCalibration1(AppContext& c, QWidget* parent) {
    return makeCalibration(c, 1, parent);
}

QWidget* makeCalibration2(AppContext& c, QWidget* parent) {
    return makeCalibration(c, 2, parent);
}

QWidget* makeLive(AppContext& c, int n, QWidget* parent) {
    return c.runs != nullptr && c.runs->find(n) != nullptr ? new LiveStudyPage(c, *c.runs, n, parent)
                                                           : nullptr;
}

QWidget* makeLive1(AppContext& c, QWidget* parent) {
    return makeLive(c, 1, parent);
}

QWidget* makeLive2(AppContext& c, QWidget* parent) {
    return makeLive(c, 2, parent);
}

QWidget* makeCombined(AppContext& c, QWidget* parent) {
    return c.runs != nullptr ? new CombinedChartPage(c, *c.runs, parent) : nullptr;
}

}  // namespace

const std::vector<PageSpec>& pageTable() {
    static const std::vector<PageSpec> pages = {
        {"TabSheet_Patients", "Пациенты", "[Список пациентов]", false, makePatients},
        {"TabSheet_Labdata", "Исследования", "[Исследования] ", false, makeStudies},
        {"TabSheet_Grafik_Issled", "Графики", "[Графики] ", false, makeStoredChart},
        {"TabSheet_Calibr_1", "Калибровка и тестирование", "[Калибровка и тестирование] ", false,
         makeCalibration1},
        {"TabSheet_New_Issl_1", "Новое исследование ", "[Новое исследование 1] ", false, makeLive1},
        {"TabSheet_Control", "Управление", "[Управление] ", false, makeControl},
        {"TabSheet_Norm", "Нормы", "[Нормы] ", false, makeNorms},
        {"TabSheet_Calibr_2", "Калибровка и тестирование 2", "[Калибровка и тестирование 2] ", true,
         makeCalibration2},
        {"TabSheet_New_Issl_2", "Новое исследование 2", "[Новое исследование 2] ", true, makeLive2},
        {"TabSheet_Three_Issl", "Общий график", "[Общий график] ", true, makeCombined},
    };
    return pages;
}

std::vector<WindowPage> windowPages(const std::vector<Analyser>& analysers) {
    std::vector<WindowPage> tabs;
    for (const PageSpec& spec : pageTable()) {
        tabs.push_back({QString::fromLatin1(spec.objectName), QString::fromUtf8(spec.caption),
                        QString::fromUtf8(spec.windowCaption), spec.twoAnalysersOnly, spec.make});
    }
    if (analysers.size() <= 2) {
        return tabs;
    }
    tabs.push_back({QStringLiteral("TabSheet_Analysers"), QStringLiteral("Анализаторы"),
                    QStringLiteral("[Анализаторы] "), false, makeAnalysersOverview});
    for (const Analyser& a : analysers) {
        if (!a.ownKeys) {
            continue;
        }
        const int n = a.number;
        const QString calibration = QStringLiteral("Калибровка и тестирование %1").arg(n);
        const QString live = QStringLiteral("Новое исследование %1").arg(n);
        tabs.push_back({QStringLiteral("TabSheet_Calibr_%1").arg(n), calibration,
                        QStringLiteral("[%1] ").arg(calibration), false,
                        [n](AppContext& c, QWidget* parent) { return makeCalibration(c, n, parent); }});
        tabs.push_back({QStringLiteral("TabSheet_New_Issl_%1").arg(n), live,
                        QStringLiteral("[%1] ").arg(live), false,
                        [n](AppContext& c, QWidget* parent) { return makeLive(c, n, parent); }});
    }
    return tabs;
}

}  // namespace torvel::app
