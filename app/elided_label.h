// A one-line label whose long text ends in "…" where the label ends; the whole
// text stays the label's text. The first time a text is cut, `cut` (if given)
// is told: the label's width is only known once it is laid out and painted.
#pragma once

#include <QLabel>

#include <functional>

namespace torvel::app {

class ElidedLabel final : public QLabel {
  public:
    explicit ElidedLabel(QWidget* parent, std::function<void(const QString&)> cut = {});

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void(const QString&)> cut_;
    QString reported_;
};

}  // namespace torvel::app
