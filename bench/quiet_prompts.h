// A window's questions answered at once and its messages dropped, for the benchmarks.
#pragma once

#include "app/prompts.h"

namespace torvel::bench {

// Every question answered at once, every message dropped.
struct QuietPrompts final : torvel::app::Prompts {
    bool confirmExit(QWidget*) override { return true; }
    std::optional<QString> askLoginPassword(QWidget*) override { return QString(); }
    std::optional<QString> askAdminPassword(QWidget*) override { return QString(); }
    void changePassword(QWidget*,
                        const std::function<bool(const QString&, const QString&, const QString&)>&) override {
    }
    void askLater(const QString&, std::function<void()> yes) override { yes(); }
    QString askSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString askOpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    void showError(const QString&, const QString&) override {}
    void showInformation(const QString&, const QString&) override {}
    void showMessage(const QString&) override {}
    void modeChanged(bool) override {}
};

}  // namespace torvel::bench
