#include "app/status_panels.h"

#include "app/app_texts.h"
#include "app/elided_label.h"
#include "app/lis_window_texts.h"
#include "session/lis_texts.h"

namespace torvel::app {

QString datePanelText(const QDateTime& now) {
    return QString::fromUtf8(texts::kDatePanel) +
           QString::fromUtf8(texts::kWeekdays[now.date().dayOfWeek() % 7]) + QStringLiteral(" ") +
           now.date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString timePanelText(const QDateTime& now) {
    return QString::fromUtf8(texts::kTimePanel) + now.time().toString(QStringLiteral("H:mm:ss"));
}

QString runningPanelText(qint64 secondsRunning) {
    const qint64 s = secondsRunning % 86400;  // shown as a time of day: wraps after 24 hours
    return QString::fromUtf8(texts::kRunningPanel) + QStringLiteral("%1:%2:%3")
                                                         .arg(s / 3600)
                                                         .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                                                         .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void StatusPanels::setMessage(const QString& text) {
    panel(6)->setText(text);
    panel(6)->setToolTip(text);
}

StatusPanels::StatusPanels(QStatusBar& bar, QDateTime programStart)
    : bar_(bar), programStart_(std::move(programStart)) {
    // The message panel: a long message ends in "…" where the panel ends, the whole text its hint.
    // A cut message is shown whole for a while over the other panels, as the bar shows its messages.
    const auto showWhole = [&bar](const QString& text) { bar.showMessage(text, kWholeMessageMs); };
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = i == panels_.size() - 1 ? new ElidedLabel(&bar, showWhole) : new QLabel(&bar);
        label->setObjectName(QStringLiteral("StatusPanel_%1").arg(i));
        label->setFixedWidth(kWidths[i]);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() *
                            0.85);  // the panels' widths were set for a small system font
        label->setFont(small);
        if (i == panels_.size() - 1) {
            label->setMinimumWidth(kWidths[i]);
            label->setMaximumWidth(QWIDGETSIZE_MAX);
            // It takes what the other panels leave: a long message never squeezes them (it is cut).
            label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
            bar.addWidget(label, 1);
        } else {
            bar.addWidget(label);
        }
        panels_[i] = label;
    }
    panel(3)->setText(QString::fromUtf8(texts::kStudyClockPanel) + QStringLiteral("0:00:00"));
    showClock(QDateTime::currentDateTime());
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, [this] {
        showClock(QDateTime::currentDateTime());
        if (onTick) {
            onTick();
        }
    });
    clock_.start();
}

void StatusPanels::showClock(const QDateTime& now) {
    panel(0)->setText(datePanelText(now));
    panel(1)->setText(timePanelText(now));
    panel(2)->setText(runningPanelText(programStart_.secsTo(now)));
}

QString studyClockText(int analyser, qint64 secondsElapsed) {
    return QStringLiteral("Исследование %1: %2:%3:%4")
        .arg(analyser)
        .arg(secondsElapsed / 3600)
        .arg((secondsElapsed / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secondsElapsed % 60, 2, 10, QLatin1Char('0'));
}

QString lisPanelText(const session::LisQueueState& state, bool enabled) {
    if (!enabled) {
        return QString::fromUtf8(session::lis_texts::kPanelOff);
    }
    return QString::fromUtf8(session::lis_texts::kPanel).arg(state.sent).arg(state.waiting).arg(state.failed);
}

void StatusPanels::showLis(session::LisSender& lis, const LisSettings& settings) {
    lis_ = &lis;
    lisSettings_ = &settings;
    if (lisPanel_ == nullptr) {
        lisPanel_ = new ElidedLabel(&bar_);
        // The bar is full on a 1024-pixel screen: there the panel gives way (its text ends in "…", whole
        // in its hint) rather than widen the window.
        lisPanel_->setMinimumWidth(24);
        lisPanel_->setIndent(6);  // room for the padding the cut text is drawn with
        lisPanel_->setObjectName(QStringLiteral("StatusPanel_Lis"));
        lisPanel_->setAccessibleName(QString::fromUtf8(lis_window_texts::kPanelName));
        bar_.addPermanentWidget(lisPanel_);
    }
    connect(&lis, &session::LisSender::stateChanged, this, &StatusPanels::refreshLis);
    refreshLis();
}

void StatusPanels::refreshLis() {
    if (lisPanel_ == nullptr || lis_ == nullptr) {
        return;
    }
    const session::LisQueueState state = lis_->state();
    const QString text = lisPanelText(state, lisSettings_->enabled);
    lisPanel_->setText(text);
    lisPanel_->setAccessibleDescription(text);
    lisPanel_->setToolTip(state.lastError.isEmpty() ? text : state.lastError);
}

}  // namespace torvel::app
