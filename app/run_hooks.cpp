#include "app/run_hooks.h"

#include <QAction>
#include <QApplication>
#include <QPointer>

#include "app/app_texts.h"
#include "app/pages/new_study_dialog.h"

namespace torvel::app {

namespace {

// The commands a running study blocks (on any analyser).
constexpr const char* kBlockedActions[] = {"Action_Del_Patients",     "Action_Del_Issl",
                                           "Action_Edit_Period",      "Action_Open_Chart",
                                           "Action_Open_Chart_Excel", "Action_Add_New_Base"};

acquisition::NewStudyDecision askDialog(AppContext& context, const Analyser& analyser) {
    const auto decision = askNewStudy(context, QApplication::activeWindow());
    if (decision.kind == acquisition::NewStudyDecision::Kind::Start) {
        // After "Добавить нового" the patient list is in front: the study's own page comes back.
        emit context.window.pageRequested(QStringLiteral("TabSheet_New_Issl_%1").arg(analyser.number));
        emit context.window.captionRequested(QStringLiteral("[Новое исследование %1] ").arg(analyser.number));
    }
    return decision;
}

// A study is always some patient's: with none current (a new database) adding one is offered before
// any port is touched; the study then starts for the patient added, through the usual question.
bool offerNewPatient(AppContext& context) {
    if (!context.prompts.askYesNo(QString::fromUtf8(texts::kNoPatientCaption),
                                  QString::fromUtf8(texts::kNoPatient))) {
        return false;
    }
    emit context.window.pageRequested(QStringLiteral("TabSheet_Patients"));
    if (QAction* add = context.action ? context.action("Action_Add_Patients") : nullptr) {
        add->trigger();
    }
    return context.patient.patient().has_value();
}

// Disables the enabled commands of the list, and gives back exactly those.
class ActionBlock {
  public:
    explicit ActionBlock(AppContext& context) : context_(context) {}

    void set(bool block) {
        if (block) {
            unblock_.clear();
            for (const char* name : kBlockedActions) {
                QAction* a = context_.action ? context_.action(name) : nullptr;
                if (a != nullptr && a->isEnabled()) {
                    a->setEnabled(false);
                    unblock_.emplace_back(a);
                }
            }
            return;
        }
        for (const auto& a : unblock_) {
            if (a != nullptr) {
                a->setEnabled(true);
            }
        }
        unblock_.clear();
    }

  private:
    AppContext& context_;
    std::vector<QPointer<QAction>> unblock_;
};

}  // namespace

RunHooks windowRunHooks(AppContext& context,
                        std::function<acquisition::NewStudyDecision(const Analyser&)> ask) {
    RunHooks hooks;
    hooks.askNewStudy =
        ask ? std::move(ask) : [&context](const Analyser& a) { return askDialog(context, a); };
    hooks.offerPatient = [&context] { return offerNewPatient(context); };
    hooks.blockActions = [block = std::make_shared<ActionBlock>(context)](bool on) { block->set(on); };
    return hooks;
}

}  // namespace torvel::app
