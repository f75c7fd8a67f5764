#include "app/database_commands.h"
#include "app/app_texts.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>

#include <memory>

#include "db/backup.h"
#include "db/database.h"
#include "db/merge.h"
#include "db/merge_source.h"
#include "db/texts.h"

namespace torvel::app {

namespace {

// Runs `work` on a thread of its own under `progress`; the progress window closes before `done` gets the
// work's message on the window's thread, so the message is never covered by it.
void runInBackground(QObject* owner, std::shared_ptr<Progress> progress, std::function<QString()> work,
                     std::function<void(const QString&)> done) {
    auto result = std::make_shared<QString>();
    QThread* thread = QThread::create([work = std::move(work), result] { *result = work(); });
    QObject::connect(thread, &QThread::finished, owner,
                     [thread, result, done = std::move(done), progress = std::move(progress)]() mutable {
                         thread->deleteLater();
                         progress.reset();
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
    const db::DatabaseAddress source = context_.database->address();
    runInBackground(
        this,
        context_.prompts.showProgress(QStringLiteral("Сохранить копию базы данных как..."),
                                      QStringLiteral("Сохранение копии базы данных…")),
        [source, target]() -> QString {
            try {
                const auto copy = db::Database::open(source, db::Database::Mode::ReadOnly);
                db::copyDatabase(*copy, target);
                return {};
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
        },
        [this, target](const QString& error) {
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
    std::shared_ptr<Progress> progress = context_.prompts.showProgress(
        QStringLiteral("Добавить пациентов и их исследования из другой базы данных"),
        QStringLiteral("Добавление пациентов и исследований…"));
    // The worker's counts reach the progress only while it is shown.
    const std::weak_ptr<Progress> showing = progress;
    const db::DatabaseAddress target = context_.database->address();
    runInBackground(
        this, std::move(progress),
        [source, target, showing]() -> QString {
            try {
                const auto database = db::Database::open(target, db::Database::Mode::OpenExisting);
                const auto counts = db::mergeDatabase(*database, source, [showing](int done, int total) {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [showing, done, total] {
                            if (const auto p = showing.lock()) {
                                p->setProgress(done, total);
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
        [this](const QString& outcome) {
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
