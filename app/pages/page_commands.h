// What the pages share: the window's commands a page owns, a page's note in place
// of its content, and database writes whose failure becomes a message.
#pragma once

#include <QAbstractItemView>

#include <functional>
#include <initializer_list>
#include <type_traits>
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

// Runs a page's work on the database; any failure (a query, a lost connection, a full
// disk) is shown with the error caption, and the window and a running study go on. True
// when it went through. Every page action and every slot of a page that reaches the database
// runs through it, so that no exception ever reaches the event loop.
bool reportFailure(Prompts& prompts, const std::function<void()>& change);

// Calls `slot` with the signal's arguments when it takes them, without them otherwise.
// A function rather than an `if constexpr` inside guarded's lambdas: clang 14 compiles
// both branches of that one.
template <typename Slot, typename... Args>
void callSlot(const Slot& slot, const Args&... args) {
    if constexpr (std::is_invocable_v<const Slot&, const Args&...>) {
        slot(args...);
    } else {
        slot();
    }
}

// A slot that runs through reportFailure, given its signal's arguments when it takes them.
template <typename Slot>
auto guarded(Prompts& prompts, Slot slot) {
    return [&prompts, slot = std::move(slot)](const auto&... args) {
        (void)reportFailure(prompts, [&] { callSlot(slot, args...); });
    };
}

}  // namespace torvel::app
