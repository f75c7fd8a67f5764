#include "app/database_commands.h"
#include "app/app_texts.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <memory>

#include "db/backup.h"
#include "db/database.h"
#include "db/merge.h"
#include "db/merge_source.h"
#include "db/texts.h"

namespace torvel::app {

namespace {

// Runs `work` on a thread of its own; `done` gets its message on the window's thread.
void runInBackground(QObject* owner, std::function<QString()> work,
                     std::function<void(const QString&)> done) {
    auto result = std::make_shared<QString>();
    QThread* thread = QThread::create([work = std::move(work), result] { *result = work(); });
    QObject::connect(thread, &QThread::finished, owner, [thread, result, done = std::move(done)] {
        thread->deleteLater();
        done(*result);
    });
    thread->start();
}

}  // namespace

DatabaseCommands::DatabaseCommands(AppContext& context, QWidget* window)
    : QObject(window), context_(context), window_(window) {
    chooseCopyTarget = [this] {
        return QFileDialog::getSaveFileName(window_, QStringLiteral("Сохранить копию базы данных как..."),
                                            QString(), QStringLiteral("Файл базы данных (*.db)"));
    };
    chooseMergeSource = [this] {
        return QFileDialog::getOpenFileName(window_, QStringLiteral("Добавить пациентов и их исследования"),
                                            QString(), QStringLiteral("Файлы баз данных (*.db *.mdb)"));
    };
    if (context_.database == nullptr || !context_.action) {
        return;
    }
    for (const auto& [name, run] : {std::pair{"Action_Save_Base_As", &DatabaseCommands::saveCopy},
                                    std::pair{"Action_Add_New_Base", &DatabaseCommands::merge}}) {
        if (QAction* a = context_.action(name)) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, run);
        }
    }
}

void DatabaseCommands::saveCopy() {
    if (busy_) {
        return;
    }
    QString target = chooseCopyTarget();
    if (target.isEmpty()) {
        return;
    }
    if (QFileInfo(target).suffix().isEmpty()) {
        target += QStringLiteral(".db");
    }
    busy_ = true;
    auto* progress =
        new QProgressDialog(QStringLiteral("Сохранение копии базы данных…"), QString(), 0, 0, window_);
    progress->setWindowTitle(QStringLiteral("Сохранить копию базы данных как..."));
    progress->setCancelButton(nullptr);
    progress->setMinimumDuration(300);
    const db::DatabaseAddress source = context_.database->address();
    runInBackground(
        this,
        [source, target]() -> QString {
            try {
                const auto copy = db::Database::open(source, db::Database::Mode::ReadOnly);
                db::copyDatabase(*copy, target);
                return {};
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
        },
        [this, progress, target](const QString& error) {
            progress->deleteLater();
            busy_ = false;
            if (error.isEmpty()) {
                context_.prompts.showInformation(QString::fromUtf8(texts::kInfoCaption),
                                                 QString::fromUtf8(db::texts::kCopySaved) + target);
            } else {
                context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption), error);
            }
            emit finished();
        });
}

void DatabaseCommands::merge() {
    if (busy_) {
        return;
    }
    const QString source = chooseMergeSource();
    if (source.isEmpty() || !QFileInfo::exists(source)) {
        return;
    }
    busy_ = true;
    emit context_.window.pageRequested(QStringLiteral("TabSheet_Patients"));
    auto* progress =
        new QProgressDialog(QStringLiteral("Добавление пациентов и исследований…"), QString(), 0, 0, window_);
    progress->setWindowTitle(QStringLiteral("Добавить пациентов и их исследования из другой базы данных"));
    progress->setCancelButton(nullptr);
    progress->setMinimumDuration(300);
    const QPointer<QProgressDialog> shown(progress);
    const db::DatabaseAddress target = context_.database->address();
    runInBackground(
        this,
        [source, target, shown]() -> QString {
            try {
                const auto database = db::Database::open(target, db::Database::Mode::OpenExisting);
                const auto counts = db::mergeDatabase(*database, source, [shown](int done, int total) {
                    QMetaObject::invokeMethod(
                        shown,
                        [shown, done, total] {
                            if (shown) {
                                shown->setMaximum(total);
                                shown->setValue(done);
                            }
                        },
                        Qt::QueuedConnection);
                });
                return QStringLiteral("ok:") + db::mergeMessage(counts);
            } catch (const db::SourceStructureError&) {
                return QStringLiteral("error:") + QString::fromUtf8(db::texts::kMergeStructure);
            } catch (const std::exception& e) {
                return QStringLiteral("error:") + QString::fromUtf8(e.what());
            }
        },
        [this, progress](const QString& outcome) {
            progress->deleteLater();
            busy_ = false;
            if (outcome.startsWith(QStringLiteral("ok:"))) {
                emit context_.window.databaseChanged();
                context_.prompts.showInformation(QString::fromUtf8(texts::kInfoCaption), outcome.mid(3));
            } else {
                context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption), outcome.mid(6));
            }
            emit finished();
        });
}

}  // namespace torvel::app
