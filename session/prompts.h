// The questions and messages that work without the window asks and shows; the window
// answers them with dialogs, tests and the command line without.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "session/access.h"

namespace torvel::session {

// A window that says work is running; it closes when its handle is destroyed.
class Progress {
  public:
    virtual ~Progress() = default;
    // `done` of `total` steps; until the first call it shows no measure, only that the work runs.
    virtual void setProgress(int done, int total) = 0;
};

class Prompts : public AccessUi {
  public:
    // A question with "&ДА" and "&Нет": true only for "&ДА".
    virtual bool askYesNo(const QString& caption, const QString& text) = 0;
    // Shown at once, over the window, until the handle goes (before the work's result is told).
    virtual std::unique_ptr<Progress> showProgress(const QString& title, const QString& text) = 0;
    // A modal prompt with one button "&ДА" that leaves the program running while it
    // is open: `yes` is called when the button is pressed (never when it is closed otherwise).
    virtual void askLater(const QString& text, std::function<void()> yes) = 0;
};

}  // namespace torvel::session
