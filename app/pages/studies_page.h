// "Исследования": the current patient's studies with their indicators, and the
// commands on a study (edit its period or date, recalculate, delete).
#pragma once

#include <QTableView>
#include <QWidget>

#include "app/app_context.h"
#include "app/pages/patient_details.h"
#include "app/pages/record_navigator.h"
#include "app/pages/study_list_model.h"

namespace torvel::app {

class StudiesPage : public QWidget {
    Q_OBJECT
  public:
    StudiesPage(AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QTableView* grid() const { return grid_; }
    [[nodiscard]] StudyListModel* model() const { return model_; }

    // "Редактировать запись": the period or (administrator) the date of the focused cell.
    void editCell();
    // "Пересчитать показатели": every selected study (the current one when none is selected).
    void recalculate();
    // "Отобразить график" (and a double click): the current study alone on the chart page;
    // a study whose A0 is 0 is not shown.
    void showChart();
    // "Добавить график": the selected studies (or the current one) after those shown; as with
    // "Отобразить график", one whose A0 is 0 is left out.
    void addToChart();
    // "Отправить в ЛИС": the selected studies (or the current one) again to the LIS queue.
    void sendToLis();
    // "Удалить исследование": the current study only, after confirmation.
    void deleteStudy();
    // The navigator's "Обновить данные": closes an open editor without storing, reads the
    // patient list and this list again and keeps the current study.
    void refresh();
    [[nodiscard]] RecordNavigator* navigator() const { return navigator_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void patientChanged();
    // The selected studies, or the current one when none is selected.
    [[nodiscard]] QList<qint64> selectedIds() const;
    void setCaption();
    // "Отправить в ЛИС" needs a sender and a study to send.
    void updateSendToLis();

    AppContext& context_;
    StudyListModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    PatientDetails* details_ = nullptr;
    RecordNavigator* navigator_ = nullptr;
};

}  // namespace torvel::app
