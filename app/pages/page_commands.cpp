#include "app/pages/page_commands.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "app/app_texts.h"

namespace torvel::app {

void bindPageCommands(AppContext& context, QWidget* page, const QString& pageName, QAbstractItemView* list,
                      std::initializer_list<PageCommand> commands) {
    auto* menu = new QMenu(page);
    for (const auto& [name, run] : commands) {
        QAction* a = context.action ? context.action(name) : nullptr;
        if (a == nullptr) {
            continue;
        }
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, page, [&context, pageName, run = run] {
            emit context.window.pageRequested(pageName);
            (void)reportFailure(context.prompts, run);
        });
        menu->addAction(a);
    }
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, menu,
                     [list, menu](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
}

void showPageNote(QWidget* page, const QString& text) {
    auto* layout = new QVBoxLayout(page);
    auto* note = new QLabel(text, page);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addWidget(note);
}

bool reportFailure(Prompts& prompts, const std::function<void()>& change) {
    try {
        change();
        return true;
    } catch (const std::exception& e) {
        prompts.showError(QString::fromUtf8(texts::kErrorCaption), QString::fromUtf8(e.what()));
        return false;
    }
}

}  // namespace torvel::app
