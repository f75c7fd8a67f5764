#include "app/pages/classifier_dialog.h"

#include <QHeaderView>
#include <QSqlQuery>
#include <QVBoxLayout>

#include "db/classifier.h"
#include "db/database.h"

namespace torvel::app {

namespace {

constexpr int kLevelRole = Qt::UserRole;
constexpr int kCodeRole = Qt::UserRole + 1;
constexpr int kDiseaseRole = Qt::UserRole + 2;
constexpr int kPlaceholderLevel = -1;

}  // namespace

ClassifierDialog::ClassifierDialog(const db::Database& database, const QString& code, QWidget* parent)
    : QDialog(parent), database_(database), tree_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("Form_Tree"));
    setWindowTitle(QStringLiteral("Классификатор заболеваний"));
    resize(850, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tree_->setObjectName(QStringLiteral("TreeView_MKB"));
    tree_->setAccessibleName(QStringLiteral("Классификатор заболеваний"));
    tree_->setHeaderHidden(true);
    tree_->header()->setStretchLastSection(true);
    layout->addWidget(tree_);
    for (const auto& c : db::classifierClasses(database_)) {
        addNode(nullptr, tree_, 0, c.code, c.name, {});
    }
    connect(tree_, &QTreeWidget::itemExpanded, this, &ClassifierDialog::expand);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { choose(item); });
    preselect(code);
}

QTreeWidgetItem* ClassifierDialog::addNode(QTreeWidgetItem* parent, QTreeWidget* tree, int level, int code,
                                           const QString& text, const QString& diseaseCode) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setData(0, kLevelRole, level);
    item->setData(0, kCodeRole, code);
    item->setData(0, kDiseaseRole, diseaseCode);
    item->setToolTip(0, text);
    if (level < 3) {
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

void ClassifierDialog::preselect(const QString& code) {
    if (code.isEmpty()) {
        return;
    }
    QSqlQuery q = database_.prepare(
        QStringLiteral("SELECT CODE, CODE_CLASS, CODE_RUB, CODE_MKB FROM _mkb WHERE CODE_D = ? LIMIT 1"));
    q.addBindValue(code);
    db::Database::run(q, "Чтение классификатора");
    if (!q.next() || q.value(0).toInt() == 0) {
        return;
    }
    for (int c = 1; c <= 3; ++c) {
        if (QTreeWidgetItem* node = findNode(q.value(c).toInt())) {
            node->setExpanded(true);  // reads its children
            if (node->childCount() > 0) {
                tree_->setCurrentItem(node->child(0));
            }
        }
    }
    if (QTreeWidgetItem* disease = findNode(q.value(0).toInt())) {
        tree_->setCurrentItem(disease);
        tree_->scrollToItem(disease);
    }
}

void ClassifierDialog::choose(QTreeWidgetItem* item) {
    if (item == nullptr || item->data(0, kLevelRole).toInt() != 3) {
        return;
    }
    code_ = item->data(0, kDiseaseRole).toString();
    name_ = item->text(0);
    accept();
}

}  // namespace torvel::app
