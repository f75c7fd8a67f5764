// The window's commands a page owns: enabled, routed to the page (brought to the
// front first) and offered again in the context menu of its list.
#pragma once

#include <QAbstractItemView>

#include <functional>
#include <initializer_list>
#include <utility>

#include "app/app_context.h"

namespace torvel::app {

using PageCommand = std::pair<const char*, std::function<void()>>;

void bindPageCommands(AppContext& context, QWidget* page, const QString& pageName, QAbstractItemView* list,
                      std::initializer_list<PageCommand> commands);

}  // namespace torvel::app
