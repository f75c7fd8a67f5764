// "Классификатор заболеваний": the four-level disease tree, read level by level
// as nodes open; a double click on a disease chooses it.
#pragma once

#include <QDialog>
#include <QTreeWidget>

namespace torvel::db {
class Database;
}

namespace torvel::app {

class ClassifierDialog : public QDialog {
    Q_OBJECT
  public:
    // `code`: the disease code the caller holds; its path is opened and selected.
    ClassifierDialog(const db::Database& database, const QString& code, QWidget* parent = nullptr);

    // After acceptance: the chosen disease's code and name.
    [[nodiscard]] const QString& code() const { return code_; }
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] QTreeWidget* tree() const { return tree_; }
    // Chooses a level-3 node as a double click does; other levels do nothing.
    void choose(QTreeWidgetItem* item);

  private:
    void expand(QTreeWidgetItem* item);
    void preselect(const QString& code);
    QTreeWidgetItem* findNode(int code) const;
    static QTreeWidgetItem* addNode(QTreeWidgetItem* parent, QTreeWidget* tree, int level, int code,
                                    const QString& text, const QString& diseaseCode);

    const db::Database& database_;
    QTreeWidget* tree_;
    QString code_;
    QString name_;
};

}  // namespace torvel::app
