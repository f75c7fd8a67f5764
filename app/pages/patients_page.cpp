#include "app/pages/patients_page.h"
#include "app/app_texts.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/pages/birth_date_edit.h"
#include "app/pages/classifier_dialog.h"
#include "app/pages/column_widths.h"
#include "app/pages/page_commands.h"
#include "app/pages/patient_dialog.h"
#include "db/database.h"
#include "db/studies.h"
#include "session/lis_sender.h"

namespace torvel::app {

namespace {

constexpr const char* kCaptionList = "[Список пациентов]";

struct SortButton {
    const char* caption;
    const char* objectName;
    db::PatientOrder order;
};
constexpr SortButton kSortButtons[] = {
    {"Фамилия", "RadioButton_F", db::PatientOrder::F},
    {"Имя", "RadioButton_I", db::PatientOrder::I},
    {"Отчество", "RadioButton_O", db::PatientOrder::O},
    {"Дата рожд.", "RadioButton_DATAR", db::PatientOrder::DATAR},
    {"Ист. болезни", "RadioButton_NIB", db::PatientOrder::NIB},
    {"Код осн. забол.", "RadioButton_ND1", db::PatientOrder::ND1},
    {"Код забол.", "RadioButton_ND2", db::PatientOrder::ND2},
};

// The typed birth date laid over a birth date cell: an emptied one is no date; one
// that cannot be read is named through `refused` and the cell keeps its date.
class BirthDateDelegate final : public QStyledItemDelegate {
  public:
    BirthDateDelegate(std::function<void(const QString&)> refused, QObject* parent)
        : QStyledItemDelegate(parent), refused_(std::move(refused)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* edit = new BirthDateEdit(parent);
        edit->setAccessibleName(QStringLiteral("Дата рождения"));
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<BirthDateEdit*>(editor)->setDate(index.data(Qt::EditRole).toDate());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const auto* edit = static_cast<BirthDateEdit*>(editor);
        if (const QString problem = edit->problem(); !problem.isEmpty()) {
            refused_(problem);
            return;
        }
        if (edit->date() != index.data(Qt::EditRole).toDate()) {
            model->setData(index, edit->date(), Qt::EditRole);
        }
    }

  private:
    std::function<void(const QString&)> refused_;
};

}  // namespace

PatientsPage::PatientsPage(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    if (context_.database == nullptr) {
        showPageNote(this, QStringLiteral("База данных не открыта: список пациентов недоступен."));
        return;
    }
    model_ = new PatientListModel(*context_.database, this);
    buildLayout();
    connectCommands();
    Prompts& prompts = context_.prompts;
    connect(&context_.window, &WindowState::databaseChanged, this,
            guarded(prompts, [this] { reload(context_.patient.nn()); }));
    connect(&context_.window, &WindowState::changedElsewhere, this,
            guarded(prompts, [this](const QSet<QString>& tables) {
                if (tables.contains(QStringLiteral("patients"))) {
                    reload(context_.patient.nn());
                } else {
                    updateCounters();
                }
            }));
    // A study started, finished or imported counts at once.
    connect(&context_.window, &WindowState::studyWritten, this,
            guarded(prompts, [this](qint64) { updateCounters(); }));
    if (model_->rowCount() > 0) {
        grid_->setCurrentIndex(model_->index(0, 0));
    }
    (void)reportFailure(prompts, [this] { currentChanged(); });
}

void PatientsPage::buildLayout() {
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGrid_Patients"));
    grid_->setAccessibleName(QStringLiteral("Список пациентов"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setItemDelegateForColumn(PatientListModel::DATAR,
                                    new BirthDateDelegate(
                                        [this](const QString& problem) {
                                            context_.prompts.showError(
                                                QString::fromUtf8(texts::kErrorCaption), problem);
                                        },
                                        grid_));
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionsMovable(true);
    grid_->horizontalHeader()->setSectionsClickable(true);
    // The stored widths; initial ones widened where this font needs more for the title (with its " ^") or an
    // age.
    QFont bold = grid_->horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics titles(bold);
    std::vector<std::string> keys;
    for (const char* column :
         {"F", "I", "O", "SEX", "DATAR", "AGE", "NIB", "ND1", "ND1T", "ND2", "ND2T", "INF"}) {
        keys.push_back(std::string("Column_") + column + "_Width");
    }
    bindColumnWidths(*grid_, context_.settings.conf, "DBGrid_Patients", keys, [this, titles](int c) {
        const QString title =
            model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().remove(QStringLiteral(" ^")) +
            QStringLiteral(" ^");
        const int width = titles.horizontalAdvance(title) + 16;
        return c == PatientListModel::Age
                   ? std::max(width, grid_->fontMetrics().horizontalAdvance(QStringLiteral("100,0 лет")) + 12)
                   : width;
    });

    auto* sortBox = new QGroupBox(QStringLiteral("Сортировка:"), this);
    auto* sortLayout = new QGridLayout(sortBox);
    sortButtons_ = new QButtonGroup(this);
    int i = 0;
    for (const auto& b : kSortButtons) {
        auto* r = new QRadioButton(QString::fromUtf8(b.caption), sortBox);
        r->setObjectName(QString::fromLatin1(b.objectName));
        sortButtons_->addButton(r, static_cast<int>(b.order));
        sortLayout->addWidget(r, i % 4, i / 4);
        ++i;
    }
    sortButtons_->button(static_cast<int>(db::PatientOrder::F))->setChecked(true);

    details_ = new PatientDetails(this);
    details_->setObjectName(QStringLiteral("GroupBox_Patient_Info"));

    auto* counters = new QGroupBox(QStringLiteral("Количество"), this);
    auto* counterLayout = new QGridLayout(counters);
    const auto counter = [&](int row, const QString& caption, const char* name) {
        counterLayout->addWidget(new QLabel(caption, counters), row, 0);
        auto* value = new QLabel(counters);
        value->setObjectName(QString::fromLatin1(name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        counterLayout->addWidget(value, row, 1);
        return value;
    };
    patientCount_ = counter(0, QStringLiteral("Всего пациентов:"), "Label_Count_Patients");
    studyCount_ = counter(1, QStringLiteral("Всего исследований:"), "Label_Count_Labdata");
    ownStudyCount_ = counter(2, QStringLiteral("Исследований:"), "Label_Count_Labdata_Patient");
    counterLayout->setRowStretch(3, 1);

    sortBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    counters->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(sortBox, 0, Qt::AlignTop);
    bottom->addWidget(details_, 1);
    bottom->addWidget(counters, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottom);
}

void PatientsPage::connectCommands() {
    connect(model_, &PatientListModel::edited, this, [this](qint64 nn) {
        // After the editor has handed over its value: the list is read again with the patient kept current.
        QMetaObject::invokeMethod(
            this, [this, nn] { reload(nn); }, Qt::QueuedConnection);
    });
    const auto showError = [this](const QString& text) {
        context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption), text);
    };
    connect(model_, &PatientListModel::writeFailed, this, showError);
    // Read failures come while a view paints: the message waits until it has finished.
    connect(model_, &PatientListModel::readFailed, this, showError, Qt::QueuedConnection);
    Prompts& prompts = context_.prompts;
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded(prompts, [this] { currentChanged(); }));
    // On the checked state, not the click: a keyboard, a screen reader's "toggle" and code check it too.
    connect(sortButtons_, &QButtonGroup::idToggled, this, guarded(prompts, [this](int id, bool checked) {
                if (checked) {
                    sortBy(static_cast<db::PatientOrder>(id));
                }
            }));
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guarded(prompts, [this](int column) {
                if (const auto order = PatientListModel::orderOf(column)) {
                    sortBy(*order);
                }
            }));
    connect(grid_, &QTableView::clicked, this, guarded(prompts, [this](const QModelIndex& index) {
                if (index.column() == PatientListModel::INF) {
                    editInfo(index.row());
                }
            }));
    connect(grid_, &QTableView::doubleClicked, this, guarded(prompts, [this](const QModelIndex&) {
                if (const auto v = current()) {
                    emit context_.window.pageRequested(QStringLiteral("TabSheet_Labdata"));
                    emit context_.window.captionRequested(QStringLiteral("[Исследования - ") +
                                                          fullName(v->patient) + QLatin1Char(']'));
                }
            }));
    bindPageCommands(context_, this, QStringLiteral("TabSheet_Patients"), grid_,
                     {{"Action_Edit", [this] { editCell(); }},
                      {"Action_Add_Patients", [this] { addPatient(); }},
                      {"Action_Edit_Patients", [this] { editPatient(); }},
                      {"Action_Del_Patients", [this] { deletePatient(); }}});
}

void PatientsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit context_.window.captionRequested(QString::fromUtf8(kCaptionList));
}

std::optional<db::PatientView> PatientsPage::current() const {
    const QModelIndex index = grid_->currentIndex();
    return index.isValid() ? model_->row(index.row()) : std::nullopt;
}

void PatientsPage::currentChanged() {
    const auto v = current();
    details_->show(v);
    context_.patient.set(v ? std::optional<db::Patient>(v->patient) : std::nullopt);
    updateCounters();
}

void PatientsPage::updateCounters() {
    const db::StudyRepository studies(*context_.database);
    patientCount_->setText(QString::number(model_->rowCount()));
    studyCount_->setText(QString::number(studies.countAll()));
    const qint64 nn = context_.patient.nn();
    ownStudyCount_->setText(QString::number(nn != 0 ? studies.countForPatient(nn) : 0));
}

void PatientsPage::sortBy(db::PatientOrder order) {
    QAbstractButton* button = sortButtons_->button(static_cast<int>(order));
    if (!button->isChecked()) {
        button->setChecked(true);  // sorts through its toggled signal
        return;
    }
    const qint64 keep = context_.patient.nn();
    model_->setOrder(order);
    selectPatient(keep);
}

void PatientsPage::reload(qint64 keep) {
    model_->reload();
    selectPatient(keep);
}

void PatientsPage::selectPatient(qint64 NN) {
    int row = NN != 0 ? model_->rowOf(NN) : -1;
    if (row < 0 && model_->rowCount() > 0) {
        row = 0;
    }
    if (row >= 0) {
        const QModelIndex index = model_->index(row, std::max(0, grid_->currentIndex().column()));
        grid_->setCurrentIndex(index);
        grid_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
    currentChanged();
}

void PatientsPage::editCell() {
    const QModelIndex index = grid_->currentIndex();
    const auto v = current();
    if (!index.isValid() || !v) {
        return;
    }
    const int column = index.column();
    if (column == PatientListModel::DATAR) {
        grid_->edit(index);
    } else if (column == PatientListModel::ND1 || column == PatientListModel::ND2) {
        const bool main = column == PatientListModel::ND1;
        ClassifierDialog dialog(*context_.database, main ? v->patient.ND1 : v->patient.ND2, this);
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        db::Patient p = v->patient;
        (main ? p.ND1 : p.ND2) = dialog.code();
        if (reportFailure(context_.prompts, [&] { db::PatientRepository(*context_.database).update(p); })) {
            reload(p.NN);
        }
    } else if (column == PatientListModel::INF) {
        reload(v->patient.NN);
    }
}

void PatientsPage::addPatient() {
    PatientDialog dialog(*context_.database, std::nullopt, this);
    connect(&dialog, &PatientDialog::diseaseConflict, this, [this](const QString& text) {
        context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption), text);
    });
    if (LisSender* lis = context_.lis; lis != nullptr && context_.settings.lis.enabled) {
        dialog.setLookup([lis](const QString& caseNumber, LisSender::LookupDone done) {
            lis->lookupPatient(caseNumber, std::move(done));
        });
    }
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    qint64 nn = 0;
    if (reportFailure(context_.prompts,
                      [&] { nn = db::PatientRepository(*context_.database).insert(dialog.patient()); })) {
        reload(nn);
    }
}

void PatientsPage::editPatient() {
    const auto v = current();
    if (!v) {
        return;
    }
    PatientDialog dialog(*context_.database, v, this);
    connect(&dialog, &PatientDialog::diseaseConflict, this, [this](const QString& text) {
        context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption), text);
    });
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (reportFailure(context_.prompts,
                      [&] { db::PatientRepository(*context_.database).update(dialog.patient()); })) {
        reload(v->patient.NN);
    }
}

void PatientsPage::deletePatient() {
    const auto v = current();
    if (!v) {
        return;
    }
    DeletePatientDialog dialog(details_->fullNameText(), details_->summaryLine(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const int row = grid_->currentIndex().row();
    if (reportFailure(context_.prompts,
                      [&] { db::PatientRepository(*context_.database).remove(v->patient.NN); })) {
        model_->reload();
        // The patient that took the deleted one's place becomes current.
        const auto next = model_->row(std::min(row, model_->rowCount() - 1));
        selectPatient(next ? next->patient.NN : 0);
    }
}

void PatientsPage::editInfo(int row) {
    const auto v = model_->row(row);
    if (!v) {
        return;
    }
    InfoDialog dialog(fullName(v->patient), infText(v->patient.INF), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    db::Patient p = v->patient;
    p.INF = dialog.text().toUtf8();
    if (reportFailure(context_.prompts, [&] { db::PatientRepository(*context_.database).update(p); })) {
        reload(p.NN);
    }
}

}  // namespace torvel::app
