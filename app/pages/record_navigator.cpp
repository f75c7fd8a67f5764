#include "app/pages/record_navigator.h"

#include <QAbstractItemView>

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QStyle>
#include <algorithm>

namespace torvel::app {

namespace {

struct ButtonText {
    const char* objectName;
    const char* hint;
    QStyle::StandardPixmap icon;
};

constexpr ButtonText kButtons[] = {
    {"Navigator_First", "Первая запись", QStyle::SP_MediaSkipBackward},
    {"Navigator_Prior", "Предыдущая запись", QStyle::SP_MediaSeekBackward},
    {"Navigator_Next", "Следующая запись", QStyle::SP_MediaSeekForward},
    {"Navigator_Last", "Последняя запись", QStyle::SP_MediaSkipForward},
    {"Navigator_Refresh", "Обновить данные", QStyle::SP_BrowserReload},
};

}  // namespace

RecordNavigator::RecordNavigator(QAbstractItemView& view, QWidget* parent) : QWidget(parent), view_(view) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int b = 0; b < ButtonCount; ++b) {
        const ButtonText& t = kButtons[b];
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(t.objectName));
        button->setIcon(style()->standardIcon(t.icon));
        button->setToolTip(QString::fromUtf8(t.hint));
        button->setAccessibleName(QString::fromUtf8(t.hint));
        button->setAutoRaise(false);
        layout->addWidget(button);
        buttons_[b] = button;
    }
    layout->addStretch();
    const auto rows = [this] { return view_.model() != nullptr ? view_.model()->rowCount() : 0; };
    connect(buttons_[First], &QToolButton::clicked, this, [this] { moveTo(0); });
    connect(buttons_[Prior], &QToolButton::clicked, this,
            [this] { moveTo(std::max(0, view_.currentIndex().row() - 1)); });
    connect(buttons_[Next], &QToolButton::clicked, this, [this, rows] {
        moveTo(view_.currentIndex().isValid() ? std::min(rows() - 1, view_.currentIndex().row() + 1) : 0);
    });
    connect(buttons_[Last], &QToolButton::clicked, this, [this, rows] { moveTo(rows() - 1); });
    connect(buttons_[Refresh], &QToolButton::clicked, this, &RecordNavigator::refreshRequested);
    if (QAbstractItemModel* model = view_.model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &RecordNavigator::updateButtons);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RecordNavigator::updateButtons);
        connect(model, &QAbstractItemModel::rowsInserted, this, &RecordNavigator::updateButtons);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &RecordNavigator::updateButtons);
    }
    if (QItemSelectionModel* selection = view_.selectionModel()) {
        connect(selection, &QItemSelectionModel::currentChanged, this, &RecordNavigator::updateButtons);
    }
    updateButtons();
}

void RecordNavigator::moveTo(int row) {
    if (view_.model() == nullptr || row < 0 || row >= view_.model()->rowCount()) {
        return;
    }
    const int column = std::max(0, view_.currentIndex().column());
    view_.setCurrentIndex(view_.model()->index(row, column));
    view_.scrollTo(view_.currentIndex());
}

void RecordNavigator::updateButtons() {
    const int rows = view_.model() != nullptr ? view_.model()->rowCount() : 0;
    const int row = view_.currentIndex().isValid() ? view_.currentIndex().row() : -1;
    buttons_[First]->setEnabled(rows > 0 && row != 0);
    buttons_[Prior]->setEnabled(row > 0);
    buttons_[Next]->setEnabled(rows > 0 && row < rows - 1);
    buttons_[Last]->setEnabled(rows > 0 && row != rows - 1);
}

}  // namespace torvel::app
