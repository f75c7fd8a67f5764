// The mouse wheel changes a spin box or a drop-down only when it has the focus;
// otherwise the wheel scrolls the page under it, so that scrolling a page never
// changes a setting unnoticed.
#pragma once

#include <QObject>

namespace torvel::app {

class WheelGuard final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace torvel::app
