// What the pages share: the window's commands a page owns, a page's note in place
// of its content, and database writes whose failure becomes a message.
#pragma once

#include <QAbstractItemView>

#include <functional>
#include <initializer_list>
#include <utility>

#include "app/app_context.h"

namespace torvel::app {

using PageCommand = std::pair<const char*, std::function<void()>>;

// The window's commands a page owns: enabled, routed to the page (brought to the
// front first) and offered again in the context menu of its list.
void bindPageCommands(AppContext& context, QWidget* page, const QString& pageName, QAbstractItemView* list,
                      std::initializer_list<PageCommand> commands);

// A centred note as the page's whole content (the database could not be opened).
void showPageNote(QWidget* page, const QString& text);

// Runs a database change; a failure is shown with the error caption. True when it went through.
bool reportFailure(Prompts& prompts, const std::function<void()>& change);

}  // namespace torvel::app
