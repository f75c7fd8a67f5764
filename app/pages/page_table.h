// The pages of the main window, in tab order: the window builds its tabs from
// this table and holds no page logic of its own.
#pragma once

#include <QWidget>

#include <functional>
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

// A tab of the window.
struct WindowPage {
    QString objectName;
    QString caption;
    QString windowCaption;
    bool twoAnalysersOnly = false;
    std::function<QWidget*(AppContext&, QWidget*)> make;  // nothing: a placeholder
};

// The window's tabs: those of the table, then, with three analysers or more, the overview
// "Анализаторы" and the calibration and live pages of each analyser past the second.
[[nodiscard]] std::vector<WindowPage> windowPages(const std::vector<Analyser>& analysers);

}  // namespace torvel::app
