#include "app/pages/page_table.h"

#include "app/link_hub.h"
#include "app/pages/control_page.h"
#include "app/pages/norms_page.h"
#include "app/pages/patients_page.h"
#include "app/pages/studies_page.h"

namespace torvel::app {

namespace {

QWidget* makeControl(AppContext& c, QWidget* parent) {
    auto* page = new ControlPage(c.settings, parent);
    QObject::connect(page, &ControlPage::statusMessage, &c.window, &WindowState::statusMessage);
    QObject::connect(page, &ControlPage::analysersChosen, &c.window, &WindowState::setTwoAnalysers);
    page->setLinks(&c.links);
    QObject::connect(&c.links, &LinkHub::stateChanged, page, &ControlPage::refreshLinkButtons);
    QObject::connect(&c.mode, &Mode::changed, page, &ControlPage::setAdministrator);
    return page;
}

QWidget* makePatients(AppContext& c, QWidget* parent) {
    return new PatientsPage(c, parent);
}

QWidget* makeStudies(AppContext& c, QWidget* parent) {
    return new StudiesPage(c, parent);
}

QWidget* makeNorms(AppContext& c, QWidget* parent) {
    return new NormsPage(c, parent);
}

}  // namespace

const std::vector<PageSpec>& pageTable() {
    static const std::vector<PageSpec> pages = {
        {"TabSheet_Patients", "Пациенты", nullptr, false, makePatients},
        {"TabSheet_Labdata", "Исследования", nullptr, false, makeStudies},
        {"TabSheet_Grafik_Issled", "Графики", nullptr, false, nullptr},
        {"TabSheet_Calibr_1", "Калибровка и тестирование", "[Калибровка и тестирование] ", false, nullptr},
        {"TabSheet_New_Issl_1", "Новое исследование ", "[Новое исследование 1] ", false, nullptr},
        {"TabSheet_Control", "Управление", "[Управление] ", false, makeControl},
        {"TabSheet_Norm", "Нормы", "[Нормы] ", false, makeNorms},
        {"TabSheet_Calibr_2", "Калибровка и тестирование 2", nullptr, true, nullptr},
        {"TabSheet_New_Issl_2", "Новое исследование 2", nullptr, true, nullptr},
        {"TabSheet_Three_Issl", "Общий график", nullptr, true, nullptr},
    };
    return pages;
}

}  // namespace torvel::app
