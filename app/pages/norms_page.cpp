/*
 * Shows and edits the norm table row for one age group and sex. The choice is restored from
 * settings and saved back when changed. The left table shows number, name, designation and the
 * stored norm, minimum and maximum; the right grid holds editable copies. Saving validates the
 * edits, and an administrator can instead copy the study chosen in the study list into the row.
 * Each successful write re-reads the row and emits normsChanged, which live study pages use to
 * refresh their idle norms.
 */
#include "app/pages/norms_page.h"
#include "app/app_texts.h"
#include "app/pages/page_commands.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "core/age.h"
#include "core/norm_rules.h"
#include "core/number_text.h"
#include "db/database.h"
#include "db/studies.h"

namespace torvel::app {

namespace {

// Ten age group captions. The combo index is what ageGroupBound converts and what settings store
// as Age_Group.
constexpr const char* kGroups[] = {"0 - 3 года",  "3 - 10 лет",   "10 - 20 лет", "20 - 30 лет",
                                   "30 - 40 лет", "40 - 50 лет",  "50 - 60 лет", "60 - 70 лет",
                                   "70 - 80 лет", "Старше 80 лет"};

// Cells are read-only unless asked otherwise; only the edit grid's cells are created editable.
QTableWidgetItem* cell(const QString& text, bool editable = false) {
    auto* item = new QTableWidgetItem(text);
    if (!editable) {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    return item;
}

QString general(double v) {
    return QString::fromStdString(generalText(v, decimalSeparator()));
}

}  // namespace

NormsPage::NormsPage(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    // Without a database the page shows only a note, and group_, table_ and the other members stay
    // null. showEvent checks table_ for this case.
    if (context_.database == nullptr) {
        showPageNote(this, QStringLiteral("База данных не открыта: нормы недоступны."));
        return;
    }
    buildLayout();
    // Indices are restored before the connections exist, so restoring them neither writes settings
    // nor reads the row; show() below does the first read.
    group_->setCurrentIndex(static_cast<int>(context_.settings.conf.value("Norm", "Age_Group")));
    sex_->setCurrentIndex(static_cast<int>(context_.settings.conf.value("Norm", "Sex")));
    const auto chosen = guarded(context_.prompts, [this] {
        context_.settings.conf.set("Norm", "Age_Group", group_->currentIndex());
        context_.settings.conf.set("Norm", "Sex", sex_->currentIndex());
        showRow();
    });
    connect(group_, &QComboBox::currentIndexChanged, this, chosen);
    connect(sex_, &QComboBox::currentIndexChanged, this, chosen);
    // The mode's changed signal carries the bool that sets the button's visibility; the line after
    // covers the state at construction.
    connect(&context_.mode, &Mode::changed, setAsNorm_, &QWidget::setVisible);
    const auto show = guarded(context_.prompts, [this] { showRow(); });
    connect(&context_.window, &WindowState::databaseChanged, this, show);
    setAsNorm_->setVisible(context_.mode.administrator());
    show();
}

void NormsPage::buildLayout() {
    group_ = new QComboBox(this);
    group_->setObjectName(QStringLiteral("ComboBox_Age_Group"));
    group_->setAccessibleName(QStringLiteral("Возрастная группа"));
    for (const char* g : kGroups) {
        group_->addItem(QString::fromUtf8(g));
    }
    sex_ = new QComboBox(this);
    sex_->setObjectName(QStringLiteral("ComboBox_SEX_Group"));
    sex_->setAccessibleName(QStringLiteral("Пол"));
    sex_->addItems({QStringLiteral("Мужской"), QStringLiteral("Женский")});
    auto* choose = new QHBoxLayout;
    choose->addWidget(new QLabel(QStringLiteral("Возрастная группа:"), this));
    choose->addWidget(group_);
    choose->addSpacing(16);
    choose->addWidget(new QLabel(QStringLiteral("Пол:"), this));
    choose->addWidget(sex_);
    choose->addStretch();

    exampleNote_ = new QLabel(this);
    exampleNote_->setObjectName(QStringLiteral("Label_Example_Norms"));
    exampleNote_->setWordWrap(true);
    exampleNote_->setStyleSheet(QStringLiteral("color: rgb(160, 80, 0)"));
    exampleNote_->setText(QStringLiteral(
        "Внимание: в базе записаны одинаковые примерные нормы, рассчитанные по одной кривой, для всех "
        "возрастных групп и обоих полов. Введите и сохраните нормы своей лаборатории."));

    auto* tableBox =
        new QGroupBox(QStringLiteral("Таблица значений интервалов нормальных показателей"), this);
    // One row per slot. The table itself refuses edit triggers, and its cells are also made
    // read-only by cell().
    table_ = new QTableWidget(kSlotCount, 6, tableBox);
    table_->setObjectName(QStringLiteral("StringGrid_Norm"));
    table_->setAccessibleName(tableBox->title());
    table_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Параметр"),
                                       QStringLiteral("Обозн."), QStringLiteral("Норм."),
                                       QStringLiteral("Мин."), QStringLiteral("Макс.")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (const int c : {0, 2, 3, 4, 5}) {
        table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    (new QVBoxLayout(tableBox))->addWidget(table_);
    // Both grids share one row height, so each edit row lines up with the table row beside it.
    const int rowHeight = table_->fontMetrics().height() + 6;
    table_->verticalHeader()->setDefaultSectionSize(rowHeight);

    auto* editBox = new QGroupBox(QStringLiteral("Новые значения"), this);
    edits_ = new QTableWidget(kSlotCount, 3, editBox);
    edits_->setObjectName(QStringLiteral("StringGrid_Norm_Redakt"));
    edits_->setAccessibleName(QStringLiteral("Новые значения"));
    edits_->setHorizontalHeaderLabels(
        {QStringLiteral("Норм."), QStringLiteral("Мин."), QStringLiteral("Макс.")});
    edits_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    edits_->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Row headers are zero-padded slot numbers: row 0 is "01", row 8 is "09".
    for (int k = 0; k < kSlotCount; ++k) {
        edits_->setVerticalHeaderItem(
            k, new QTableWidgetItem(QStringLiteral("%1").arg(k + 1, 2, 10, QLatin1Char('0'))));
    }
    auto* save = new QPushButton(QStringLiteral("Сохранить"), editBox);
    save->setObjectName(QStringLiteral("BitBtn_Save_New_Norm"));
    auto* cancel = new QPushButton(QStringLiteral("Отменить"), editBox);
    cancel->setObjectName(QStringLiteral("BitBtn_Cansel_New_Norm"));
    setAsNorm_ = new QPushButton(QStringLiteral("Установить выбранный график как норму"), editBox);
    setAsNorm_->setObjectName(QStringLiteral("BitBtn_Set_Norm_Graph"));
    auto* editLayout = new QVBoxLayout(editBox);
    editLayout->addWidget(edits_);
    editLayout->addWidget(new QLabel(QStringLiteral("Новые значения в таблице норм:"), editBox));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    editLayout->addLayout(buttons);
    editLayout->addWidget(setAsNorm_);
    connect(save, &QPushButton::clicked, this, guarded(context_.prompts, [this] { (void)this->save(); }));
    connect(cancel, &QPushButton::clicked, this, guarded(context_.prompts, [this] { showRow(); }));
    connect(setAsNorm_, &QPushButton::clicked, this, guarded(context_.prompts, [this] { setStudyAsNorm(); }));

    auto* tables = new QHBoxLayout;
    tables->addWidget(tableBox, 3);
    tables->addWidget(editBox, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choose);
    layout->addWidget(exampleNote_);
    layout->addLayout(tables, 1);
}

void NormsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (table_ != nullptr) {
        showRow();  // opening the page reads the row again and discards edits
    }
}

// Looks up the row for the chosen group's bound and sex, where combo index 0 means the first sex
// listed. Without a row, only the number, name and designation columns are written for each slot.
// Otherwise the formatted norm, minimum and maximum fill the table, and editable copies of them
// fill the edit grid.
void NormsPage::showRow() {
    row_ = db::NormRepository(*context_.database)
               .find(ageGroupBound(group_->currentIndex()), sex_->currentIndex() == 0);
    const char sep = decimalSeparator();
    for (int k = 1; k <= kSlotCount; ++k) {
        const int r = k - 1;
        const auto i = static_cast<std::size_t>(r);
        const auto& names = context_.settings.names.row(k);
        table_->setItem(r, 0, cell(QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'))));
        table_->setItem(r, 1, cell(QString::fromStdString(names.name)));
        table_->setItem(r, 2, cell(QString::fromStdString(names.designation)));
        if (!row_) {
            continue;
        }
        table_->setItem(r, 3, cell(QString::fromStdString(normValueText(k, row_->norm[i], sep))));
        table_->setItem(r, 4, cell(general(row_->min[i])));
        table_->setItem(r, 5, cell(general(row_->max[i])));
        edits_->setItem(r, 0, cell(general(row_->norm[i]), true));
        edits_->setItem(r, 1, cell(general(row_->min[i]), true));
        edits_->setItem(r, 2, cell(general(row_->max[i]), true));
    }
    updateExampleNote();
}

void NormsPage::updateExampleNote() {
    // The seeded rows are all alike; once the laboratory saves its own, the note goes.
    const auto all = db::NormRepository(*context_.database).all();
    // The note shows only when there are at least two rows and every row's norm, minimum and
    // maximum arrays equal the first row's. With zero rows or one row it stays hidden.
    bool alike = all.size() > 1;
    for (const auto& r : all) {
        alike = alike && r.norm == all.front().norm && r.min == all.front().min && r.max == all.front().max;
    }
    exampleNote_->setVisible(alike);
}

bool NormsPage::save() {
    // Without a loaded row there is nothing to update.
    if (!row_) {
        return false;
    }
    // Default-initialised (empty strings): clang 14 crashes on the `{}` of an array of strings.
    std::array<std::array<std::string, 3>, kSlotCount> cells;
    // A missing edit cell counts as an empty string; the others are trimmed before checkNewNorms
    // validates all of them with the current decimal separator.
    for (int r = 0; r < kSlotCount; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QTableWidgetItem* item = edits_->item(r, c);
            cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                item != nullptr ? item->text().trimmed().toStdString() : std::string();
        }
    }
    const NormEdit edit = checkNewNorms(cells, decimalSeparator());
    if (!edit.error.empty()) {
        context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption),
                                   QString::fromStdString(edit.error));
        return false;  // the edits stay in the grid
    }
    // Only the norm, minimum and maximum values come from the edits; all other fields of the
    // loaded row are kept as they were.
    db::NormRow updated = *row_;
    for (std::size_t k = 0; k < edit.values.size(); ++k) {
        updated.norm[k] = edit.values[k].norm;
        updated.min[k] = edit.values[k].min;
        updated.max[k] = edit.values[k].max;
    }
    return writeRow(updated, QStringLiteral("Новые нормы сохранены"));
}

bool NormsPage::writeRow(const db::NormRow& row, const QString& done) {
    // If the update fails, reportFailure's false return stops here, so the screen and listeners
    // are left untouched. On success the row is re-read, normsChanged is emitted, and the status
    // line names the group and sex that were written.
    if (!reportFailure(context_.prompts, [&] { db::NormRepository(*context_.database).update(row); })) {
        return false;
    }
    showRow();
    emit context_.window.normsChanged();
    emit context_.window.statusMessage(
        QStringLiteral("%1: %2, %3")
            .arg(done, group_->currentText(),
                 sex_->currentIndex() == 0 ? QStringLiteral("мужчины") : QStringLiteral("женщины")));
    return true;
}

void NormsPage::setStudyAsNorm() {
    // Only an administrator with a loaded row can do this; the button is hidden for others anyway.
    if (!row_ || !context_.mode.administrator()) {
        return;
    }
    const auto study = db::StudyRepository(*context_.database).get(context_.study.id());
    if (!study) {
        context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption),
                                   QStringLiteral("Выберите исследование в списке исследований"));
        return;
    }
    db::NormRow updated = *row_;
    // The study's stored curve becomes the row's norm curve, which live pages decode and draw
    // behind their live curve.
    updated.LABDATANORM = study->LABDATA;
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        // Each slot's norm, minimum and maximum are derived from the study's value in that slot,
        // using the slot's display format. A slot without a value is treated as 0.
        const NormValues v =
            normFromStudyValue(k, study->D[i].value_or(0.0), context_.settings.names.row(k).format);
        updated.norm[i] = v.norm;
        updated.min[i] = v.min;
        updated.max[i] = v.max;
    }
    (void)writeRow(updated, QStringLiteral("Выбранное исследование установлено как норма"));
}

}  // namespace torvel::app
