// The pages of the main window, in tab order: the window builds its tabs from
// this table and holds no page logic of its own.
#pragma once

#include <QWidget>

#include <vector>

#include "app/app_context.h"

namespace torvel::app {

struct PageSpec {
    const char* objectName;
    const char* caption;  // the tab's caption
    // The window caption while the page is in front; a page may name a more precise one as it shows.
    const char* windowCaption;
    bool twoAnalysersOnly;  // shown only in the two-analyser mode
    // Builds the page; nullptr: a page still to come (a placeholder is shown).
    QWidget* (*make)(AppContext& context, QWidget* parent);
};

[[nodiscard]] const std::vector<PageSpec>& pageTable();

}  // namespace torvel::app
