#include "app/pages/page_commands.h"

#include <QAction>
#include <QMenu>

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
            run();
        });
        menu->addAction(a);
    }
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, menu,
                     [list, menu](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
}

}  // namespace torvel::app
