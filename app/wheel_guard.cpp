#include "app/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace torvel::app {

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel && event->type() != QEvent::Polish) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool guarded =
        qobject_cast<QAbstractSpinBox*>(watched) != nullptr || qobject_cast<QComboBox*>(watched) != nullptr;
    if (event->type() == QEvent::Polish) {
        if (guarded && widget->focusPolicy() == Qt::WheelFocus) {
            widget->setFocusPolicy(Qt::StrongFocus);  // the wheel alone gives no focus
        }
        return false;
    }
    if (widget == nullptr || !guarded || widget->hasFocus()) {
        return false;
    }
    // Hand the wheel to the scroll area the control stands in, if any.
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            QApplication::sendEvent(area->viewport(), event);
            break;
        }
    }
    return true;
}

}  // namespace torvel::app
