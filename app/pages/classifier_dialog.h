// "Классификатор заболеваний": the four-level disease tree, read level by level
// as nodes open, with each disease's code beside its name. A disease is found by
// a typed code or words, and chosen by "OK", Enter or a double click.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "db/classifier.h"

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
    [[nodiscard]] QLineEdit* searchField() const { return search_; }
    [[nodiscard]] QPushButton* okButton() const { return ok_; }
    // Chooses a level-3 node as a double click does; other levels do nothing.
    void choose(QTreeWidgetItem* item);
    // Makes the next disease the search field names current ("Найти" and Enter
    // in the field); says how many there are, or that there is none.
    void findNext();

    enum Column { NameColumn, CodeColumn };

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void expand(QTreeWidgetItem* item);
    void select(const db::ClassifierDisease& disease);
    QTreeWidgetItem* findNode(int code) const;
    static QTreeWidgetItem* addNode(QTreeWidgetItem* parent, QTreeWidget* tree, int level, int code,
                                    const QString& text, const QString& diseaseCode);

    const db::Database& database_;
    QTreeWidget* tree_;
    QLineEdit* search_;
    QLabel* found_;
    QPushButton* ok_ = nullptr;
    QString code_;
    QString name_;
    // The diseases, read on the first search; the last query and how far through its matches.
    std::optional<QVector<db::ClassifierDisease>> index_;
    QString lastQuery_;
    int nextMatch_ = 0;
};

}  // namespace torvel::app
