// "Сохранить копию базы данных как..." and "Добавить пациентов и их исследования
// из другой базы данных": both run on a connection of their own in a worker
// thread, so the window stays responsive while a large database is copied or merged.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/app_context.h"

namespace torvel::app {

class DatabaseCommands : public QObject {
    Q_OBJECT
  public:
    DatabaseCommands(AppContext& context, QWidget* window);

    // The file dialogs; tests answer them instead.
    std::function<QString()> chooseCopyTarget;
    std::function<QString()> chooseMergeSource;

    void saveCopy();
    void merge();
    [[nodiscard]] bool busy() const { return busy_; }

  signals:
    // A copy or merge has ended (its message shown).
    void finished();

  private:
    AppContext& context_;
    QWidget* window_;
    bool busy_ = false;
};

}  // namespace torvel::app
