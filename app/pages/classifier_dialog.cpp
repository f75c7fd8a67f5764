#include "app/pages/classifier_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "db/database.h"

namespace torvel::app {

namespace {

constexpr int kLevelRole = Qt::UserRole;
constexpr int kCodeRole = Qt::UserRole + 1;
constexpr int kDiseaseRole = Qt::UserRole + 2;
constexpr int kPlaceholderLevel = -1;
constexpr int kDiseaseLevel = 3;

bool isDisease(const QTreeWidgetItem* item) {
    return item != nullptr && item->data(0, kLevelRole).toInt() == kDiseaseLevel;
}

}  // namespace

ClassifierDialog::ClassifierDialog(const db::Database& database, const QString& code, QWidget* parent)
    : QDialog(parent),
      database_(database),
      tree_(new QTreeWidget(this)),
      search_(new QLineEdit(this)),
      found_(new QLabel(this)) {
    setObjectName(QStringLiteral("Form_Tree"));
    setWindowTitle(QStringLiteral("Классификатор заболеваний"));
    resize(850, 500);

    search_->setObjectName(QStringLiteral("Edit_Search"));
    search_->setAccessibleName(QStringLiteral("Поиск заболевания по коду или словам"));
    search_->setPlaceholderText(QStringLiteral("Код (например, I21) или слова названия"));
    search_->setClearButtonEnabled(true);
    auto* find = new QPushButton(QStringLiteral("&Найти"), this);
    find->setObjectName(QStringLiteral("Button_Search"));
    find->setAutoDefault(false);
    found_->setObjectName(QStringLiteral("Label_Found"));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Поиск:"), this));
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(find);
    searchRow->addWidget(found_);

    tree_->setObjectName(QStringLiteral("TreeView_MKB"));
    tree_->setAccessibleName(QStringLiteral("Классификатор заболеваний"));
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({QStringLiteral("Заболевание"), QStringLiteral("Код")});
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(CodeColumn, QHeaderView::ResizeToContents);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("Button_OK"));
    auto* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    ok_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(tree_, 1);
    layout->addWidget(buttons);
    for (const auto& c : db::classifierClasses(database_)) {
        addNode(nullptr, tree_, 0, c.code, c.name, {});
    }
    connect(tree_, &QTreeWidget::itemExpanded, this, &ClassifierDialog::expand);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { choose(item); });
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ok_->setEnabled(isDisease(item)); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { choose(tree_->currentItem()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter in the search field searches; it does not close the dialog.
    connect(search_, &QLineEdit::returnPressed, this, &ClassifierDialog::findNext);
    connect(find, &QPushButton::clicked, this, &ClassifierDialog::findNext);
    ok_->setDefault(true);

    if (!code.isEmpty()) {
        if (const auto disease = db::classifierDisease(database_, code)) {
            select(*disease);
        }
    }
}

QTreeWidgetItem* ClassifierDialog::addNode(QTreeWidgetItem* parent, QTreeWidget* tree, int level, int code,
                                           const QString& text, const QString& diseaseCode) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(NameColumn, text);
    item->setText(CodeColumn, diseaseCode);
    item->setData(0, kLevelRole, level);
    item->setData(0, kCodeRole, code);
    item->setData(0, kDiseaseRole, diseaseCode);
    item->setToolTip(NameColumn, text);
    if (level < kDiseaseLevel) {
        // An empty child makes the node expandable; its real children come on first expansion.
        auto* placeholder = new QTreeWidgetItem(item);
        placeholder->setData(0, kLevelRole, kPlaceholderLevel);
    }
    return item;
}

void ClassifierDialog::expand(QTreeWidgetItem* item) {
    if (item->childCount() == 0 || item->child(0)->data(0, kLevelRole).toInt() != kPlaceholderLevel) {
        return;
    }
    delete item->takeChild(0);
    const int level = item->data(0, kLevelRole).toInt();
    QVector<int> path;  // the codes of the node and its ancestors, class first
    for (QTreeWidgetItem* n = item; n != nullptr; n = n->parent()) {
        path.prepend(n->data(0, kCodeRole).toInt());
    }
    QVector<db::ClassifierNode> children;
    if (level == 0) {
        children = db::classifierBlocks(database_, path[0]);
    } else if (level == 1) {
        children = db::classifierCategories(database_, path[0], path[1]);
    } else if (level == 2) {
        children = db::classifierDiseases(database_, path[0], path[1], path[2]);
    }
    for (const auto& c : children) {
        addNode(item, nullptr, level + 1, c.code, c.name, c.diseaseCode);
    }
}

QTreeWidgetItem* ClassifierDialog::findNode(int code) const {
    // In tree order over every node read so far, as the classifier numbers are unique across levels.
    QTreeWidgetItemIterator it(tree_);
    while (*it != nullptr) {
        if ((*it)->data(0, kLevelRole).toInt() != kPlaceholderLevel &&
            (*it)->data(0, kCodeRole).toInt() == code) {
            return *it;
        }
        ++it;
    }
    return nullptr;
}

void ClassifierDialog::select(const db::ClassifierDisease& disease) {
    for (const int c : {disease.classCode, disease.blockCode, disease.categoryCode}) {
        if (QTreeWidgetItem* node = findNode(c)) {
            node->setExpanded(true);  // reads its children
        }
    }
    if (QTreeWidgetItem* item = findNode(disease.code)) {
        tree_->setCurrentItem(item);
        tree_->scrollToItem(item);
    }
}

void ClassifierDialog::findNext() {
    const QString query = search_->text().simplified();
    if (query.isEmpty()) {
        found_->clear();
        return;
    }
    if (!index_) {
        index_ = db::classifierDiseaseIndex(database_);
    }
    const auto matches = db::findDiseases(*index_, query);
    if (matches.isEmpty()) {
        found_->setText(QStringLiteral("Не найдено"));
        return;
    }
    if (query != lastQuery_ || nextMatch_ >= matches.size()) {
        nextMatch_ = 0;
    }
    lastQuery_ = query;
    select(matches[nextMatch_]);
    found_->setText(QStringLiteral("%1 из %2").arg(nextMatch_ + 1).arg(matches.size()));
    ++nextMatch_;
}

void ClassifierDialog::keyPressEvent(QKeyEvent* event) {
    // Enter in the search field has searched; it must not also press "OK".
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && search_->hasFocus()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ClassifierDialog::choose(QTreeWidgetItem* item) {
    if (!isDisease(item)) {
        return;
    }
    code_ = item->data(0, kDiseaseRole).toString();
    name_ = item->text(NameColumn);
    accept();
}

}  // namespace torvel::app
