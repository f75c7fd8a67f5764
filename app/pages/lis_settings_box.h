// The "ЛИС" group of the "Управление" page: the link to the laboratory information system.
// Its controls write every change through to the settings the sender reads at each attempt.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>

#include "core/lis_settings.h"

namespace torvel::app {

class LisSettingsBox : public QGroupBox {
    Q_OBJECT
  public:
    LisSettingsBox(LisSettings& settings, QWidget* parent = nullptr);

    // The link's settings are the administrator's: read-only in user mode.
    void setAdministrator(bool administrator);
    // The settings as the controls hold them.
    [[nodiscard]] LisSettings values() const;

  signals:
    // The settings changed (the link is to be opened again with them).
    void changed();

  private:
    void store();
    void updateEnabled();

    LisSettings& settings_;
    bool administrator_ = false;
    QCheckBox* enabled_;
    QComboBox* protocol_;
    QLineEdit* host_;
    QSpinBox* port_;
    QLineEdit* device_;
    QComboBox* connection_;
    QSpinBox* reply_;
    QCheckBox* autoSend_;
    QComboBox* attachment_;
    QComboBox* charset_;
    QSpinBox* retryCeiling_;
    QLineEdit* facility_;
    QLineEdit* receivingApplication_;
    QLineEdit* receivingFacility_;
};

}  // namespace torvel::app
