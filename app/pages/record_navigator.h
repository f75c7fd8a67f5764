// The record navigator under a list: first, previous, next and last record move the
// list's current row; refresh asks its owner to read the list again.
#pragma once

#include <QToolButton>
#include <QWidget>

class QAbstractItemView;

namespace torvel::app {

class RecordNavigator : public QWidget {
    Q_OBJECT
  public:
    enum Button { First, Prior, Next, Last, Refresh, ButtonCount };

    RecordNavigator(QAbstractItemView& view, QWidget* parent = nullptr);

    [[nodiscard]] QToolButton* button(Button b) const { return buttons_[b]; }
    // Enables the moves that lead somewhere from the current row.
    void updateButtons();

  signals:
    void refreshRequested();

  private:
    void moveTo(int row);

    QAbstractItemView& view_;
    QToolButton* buttons_[ButtonCount] = {};
};

}  // namespace torvel::app
