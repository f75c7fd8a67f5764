// The questions the main window asks the user; tests answer them without dialogs.
#pragma once

#include <QWidget>

namespace torvel::app {

class Prompts {
  public:
    virtual ~Prompts() = default;
    // The exit dialog: true only for "&ДА".
    virtual bool confirmExit(QWidget* parent) = 0;
};

class DialogPrompts final : public Prompts {
  public:
    bool confirmExit(QWidget* parent) override;
};

}  // namespace torvel::app
