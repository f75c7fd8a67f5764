#include "app/elided_label.h"

#include <QPainter>

namespace torvel::app {

ElidedLabel::ElidedLabel(QWidget* parent, std::function<void(const QString&)> cut)
    : QLabel(parent), cut_(std::move(cut)) {}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin() + 2, 0, -margin() - 2, 0);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (shown != text() && text() != reported_) {
        reported_ = text();
        if (cut_) {
            cut_(text());
        }
    }
}

}  // namespace torvel::app
