// "Пациенты": the registry. A sortable list of every patient, the current
// patient's details and the counters, and the commands to add, edit and delete.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QTableView>
#include <QWidget>

#include "app/app_context.h"
#include "app/pages/patient_details.h"
#include "app/pages/patient_list_model.h"

namespace torvel::app {

class PatientsPage : public QWidget {
    Q_OBJECT
  public:
    PatientsPage(AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QTableView* grid() const { return grid_; }
    [[nodiscard]] PatientListModel* model() const { return model_; }
    [[nodiscard]] PatientDetails* details() const { return details_; }

    // The commands (menu, keys, context menu).
    void addPatient();
    void editPatient();
    void deletePatient();
    // "Редактировать запись": the birth date in place, a diagnosis through the
    // classifier; on the note column the list is read again; elsewhere nothing.
    void editCell();
    // The additional information of the patient in `row` (a click on its INF cell).
    void editInfo(int row);
    void sortBy(db::PatientOrder order);
    // Makes the patient current (and visible) in the list.
    void selectPatient(qint64 NN);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildLayout();
    void connectCommands();
    void currentChanged();
    void updateCounters();
    void reload(qint64 keep);
    [[nodiscard]] std::optional<db::PatientView> current() const;

    AppContext& context_;
    PatientListModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    PatientDetails* details_ = nullptr;
    QButtonGroup* sortButtons_ = nullptr;
    QLabel* patientCount_ = nullptr;
    QLabel* studyCount_ = nullptr;
    QLabel* ownStudyCount_ = nullptr;
};

}  // namespace torvel::app
