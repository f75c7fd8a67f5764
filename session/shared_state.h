// State the pages and the study runs share. A page reads and changes it and listens to its
// signals; it never calls into another page or the window.
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include "core/number_text.h"
#include "db/patients.h"

namespace torvel::session {

// The decimal separator of every number the window shows: the program's one, not the locale's.
[[nodiscard]] inline char decimalSeparator() {
    return kDecimalSeparator;
}

// Administrator or user mode.
class Mode : public QObject {
    Q_OBJECT
  public:
    [[nodiscard]] bool administrator() const { return administrator_; }
    void set(bool administrator) {
        administrator_ = administrator;
        emit changed(administrator);
    }
  signals:
    void changed(bool administrator);

  private:
    bool administrator_ = false;
};

// The current patient of the registry: whose studies are listed, whose norms
// apply, for whom a study starts.
class CurrentPatient : public QObject {
    Q_OBJECT
  public:
    [[nodiscard]] const std::optional<db::Patient>& patient() const { return patient_; }
    [[nodiscard]] qint64 nn() const { return patient_ ? patient_->NN : 0; }
    // Sets the patient (or none); `changed` also when only the patient's data changed.
    void set(std::optional<db::Patient> patient) {
        patient_ = std::move(patient);
        emit changed();
    }
  signals:
    void changed();

  private:
    std::optional<db::Patient> patient_;
};

// The study in front of the study list (the one "set as norm" takes, for instance); 0 for none.
class CurrentStudy : public QObject {
    Q_OBJECT
  public:
    [[nodiscard]] qint64 id() const { return id_; }
    void set(qint64 id) {
        if (id != id_) {
            id_ = id;
            emit changed(id);
        }
    }
  signals:
    void changed(qint64 id);

  private:
    qint64 id_ = 0;
};

// The stored studies shown together on the chart page: at most 50, in the order
// they were added. The study list fills it; the chart and the reports read it.
class ShownStudies : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxShown = 50;
    [[nodiscard]] const QList<qint64>& ids() const { return ids_; }
    // Shows this study alone.
    void show(qint64 id) {
        ids_ = {id};
        emit changed();
    }
    // Adds studies after those shown (each once); false when the 50 places would not hold them.
    bool add(const QList<qint64>& ids) {
        QList<qint64> next = ids_;
        for (const qint64 id : ids) {
            if (!next.contains(id)) {
                next << id;
            }
        }
        if (next.size() > kMaxShown) {
            return false;
        }
        ids_ = next;
        emit changed();
        return true;
    }
  signals:
    void changed();

  private:
    QList<qint64> ids_;
};

// What the window shows around the pages: the status message, the caption,
// which page is in front, how many analysers there are.
class WindowState : public QObject {
    Q_OBJECT
  public:
    [[nodiscard]] bool twoAnalysers() const { return twoAnalysers_; }
    void setTwoAnalysers(bool two) {
        twoAnalysers_ = two;
        emit analysersChanged(two);
    }
  signals:
    void statusMessage(const QString& text);
    // "Программа контроля свёртываемости крови Торвел - " + `shown`.
    void captionRequested(const QString& shown);
    // Exit, before the settings files are written: every page puts into the settings what its
    // controls hold and has not written through yet.
    void storeSettings();
    // Brings the page with this objectName to the front.
    void pageRequested(const QString& objectName);
    void analysersChanged(bool two);
    // The database's content changed outside the pages' own edits (a merge).
    void databaseChanged();
    // Another workstation changed patients or studies of the shared database
    // (the tables' names: "patients", "labdata").
    void changedElsewhere(const QSet<QString>& tables);
    // The norm rows were written: every view that judges values reads them again.
    void normsChanged();
    // A study's row was written: by a running study after every stored point, by an import, by a
    // recalculation of its indicators.
    void studyWritten(qint64 id);
    // The settings of the link to the laboratory information system were changed ("Управление"):
    // the link opens again with them.
    void lisSettingsChanged();

  private:
    bool twoAnalysers_ = false;
};

}  // namespace torvel::session
