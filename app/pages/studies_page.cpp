#include "app/pages/studies_page.h"
#include "app/app_texts.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/lis_window_texts.h"
#include "app/pages/column_widths.h"
#include "app/pages/page_commands.h"
#include "app/pages/patient_dialog.h"
#include "app/pages/record_navigator.h"
#include "core/calc_settings.h"
#include "db/classifier.h"
#include "db/database.h"
#include "db/recalc.h"
#include "session/lis_sender.h"
#include "session/lis_texts.h"

namespace torvel::app {

namespace {

constexpr int kPeriods = 12;

// The period chooser laid over the cell: the twelve period texts in index order.
class PeriodDelegate final : public QStyledItemDelegate {
  public:
    PeriodDelegate(const db::Database& database, QObject* parent) : QStyledItemDelegate(parent) {
        for (int k = 0; k < kPeriods; ++k) {
            periods_ << db::periodText(database, k);
        }
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("ComboBox_Period_Issl"));
        box->setAccessibleName(QStringLiteral("Период исследования"));
        box->addItems(periods_);
        // Choosing an item stores it at once.
        connect(box, &QComboBox::activated, this, [this, box] {
            emit const_cast<PeriodDelegate*>(this)->commitData(box);
            emit const_cast<PeriodDelegate*>(this)->closeEditor(box);
        });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentIndex(), Qt::EditRole);
    }

  private:
    QStringList periods_;
};

class DateDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* edit = new QDateTimeEdit(parent);
        edit->setAccessibleName(QStringLiteral("Дата исследования"));
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        edit->setTimeSpec(Qt::UTC);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QDateTimeEdit*>(editor)->setDateTime(index.data(Qt::EditRole).toDateTime());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        QDateTime dt = static_cast<QDateTimeEdit*>(editor)->dateTime();
        dt.setTimeSpec(Qt::UTC);
        model->setData(index, dt, Qt::EditRole);
    }
};

// "Подтверждение удаления исследования".
class DeleteStudyDialog final : public QDialog {
  public:
    DeleteStudyDialog(const db::StudyView& v, const QString& patient, const QString& summary, QWidget* parent)
        : QDialog(parent) {
        setObjectName(QStringLiteral("TDeleteOK_Issl_Dlg"));
        setWindowTitle(QStringLiteral("Подтверждение удаления исследования"));
        auto* layout = new QVBoxLayout(this);
        const QString when = v.study.DATAI.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") +
                             v.study.DATAI.toString(QStringLiteral("HH:mm:ss"));
        for (const QString& line :
             {QStringLiteral("Вы действительно хотите удалить исследование от:"), when,
              QStringLiteral("Период исследования:"), v.KPT, QStringLiteral("Пациента:"), patient, summary}) {
            layout->addWidget(new QLabel(line, this));
        }
        auto* buttons = new QDialogButtonBox(this);
        auto* remove = buttons->addButton(QStringLiteral("&Удалить"), QDialogButtonBox::AcceptRole);
        remove->setObjectName(QStringLiteral("OKBtn"));
        auto* cancel = buttons->addButton(QStringLiteral("&Отмена"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("CancelBtn"));
        cancel->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
};

// A study whose A0 is 0 recorded nothing: the chart page does not show it.
bool recorded(const db::StudyView* v) {
    return v != nullptr && v->study.D[0].value_or(0.0) != 0.0;
}

}  // namespace

StudiesPage::StudiesPage(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    if (context_.database == nullptr) {
        showPageNote(this, QStringLiteral("База данных не открыта: список исследований недоступен."));
        return;
    }
    auto* layout = new QVBoxLayout(this);
    model_ = new StudyListModel(*context_.database, context_.settings.names, this);
    model_->setSeparator(decimalSeparator());
    model_->setAdministrator(context_.mode.administrator());
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGrid_Labdata"));
    grid_->setAccessibleName(QStringLiteral("Исследования пациента"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->horizontalHeader()->setSectionsMovable(true);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->setItemDelegateForColumn(StudyListModel::KPT, new PeriodDelegate(*context_.database, grid_));
    grid_->setItemDelegateForColumn(StudyListModel::DATAI, new DateDelegate(grid_));
    std::vector<std::string> keys = {"Column_DATAI_Width", "Column_TIMEISSL_Width", "Column_KPT_Width"};
    for (int k = 1; k <= kSlotCount; ++k) {
        keys.push_back(QStringLiteral("Column_D%1_Width").arg(k, 2, 10, QLatin1Char('0')).toStdString());
    }
    // Initial widths widened where this font needs more for the title, or for a whole date.
    bindColumnWidths(*grid_, context_.settings.conf, "DBGrid_Labdata", keys, [this](int c) {
        const QString text = c == StudyListModel::DATAI
                                 ? QStringLiteral("00.00.0000 00:00:00")
                                 : model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return grid_->fontMetrics().horizontalAdvance(text) + 16;
    });
    details_ = new PatientDetails(this);
    navigator_ = new RecordNavigator(*grid_, this);
    navigator_->setObjectName(QStringLiteral("DBNavigator_Labdata"));
    connect(navigator_, &RecordNavigator::refreshRequested, this, &StudiesPage::refresh);
    auto* below = new QHBoxLayout;
    below->addWidget(navigator_, 0, Qt::AlignTop);
    below->addWidget(details_, 1);
    layout->addWidget(grid_, 1);
    layout->addLayout(below);

    const auto showError = [this](const QString& text) {
        context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption), text);
    };
    connect(model_, &StudyListModel::writeFailed, this, showError);
    connect(model_, &StudyListModel::readFailed, this, showError, Qt::QueuedConnection);
    Prompts& prompts = context_.prompts;
    const auto changed = guarded(prompts, [this] { patientChanged(); });
    connect(&context_.patient, &CurrentPatient::changed, this, changed);
    connect(&context_.mode, &Mode::changed, this,
            [this](bool administrator) { model_->setAdministrator(administrator); });
    connect(&context_.window, &WindowState::databaseChanged, this, changed);
    connect(&context_.window, &WindowState::changedElsewhere, this, changed);
    connect(&context_.window, &WindowState::normsChanged, this, changed);
    // A running study's row follows each stored point; the user's row stays current.
    connect(&context_.window, &WindowState::studyWritten, this, guarded(prompts, [this](qint64 id) {
        const qint64 current = context_.study.id();
        model_->refreshStudy(id);
        if (const int row = model_->rowOf(current); row >= 0 && grid_->currentIndex().row() != row) {
            grid_->setCurrentIndex(model_->index(row, std::max(0, grid_->currentIndex().column())));
        }
    }));
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) {
                const db::StudyView* v = model_->study(i.row());
                context_.study.set(v != nullptr ? v->study.ID : 0);
            });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        const db::StudyView* v = model_->study(grid_->currentIndex().row());
        context_.study.set(v != nullptr ? v->study.ID : 0);
    });

    bindPageCommands(context_, this, QStringLiteral("TabSheet_Labdata"), grid_,
                     {{"Action_Show_Graf_Labdata", [this] { showChart(); }},
                      {"Action_Add_Graf_Labdata", [this] { addToChart(); }},
                      {"Action_Edit_Period", [this] { editCell(); }},
                      {"Action_ReCalc_Pokaz", [this] { recalculate(); }},
                      {"Action_Send_Lis", [this] { sendToLis(); }},
                      {"Action_Del_Issl", [this] { deleteStudy(); }}});
    if (LisSender* lis = context_.lis) {
        model_->setLisStates([lis](qint64 id) { return lis->studyState(id); });
        connect(lis, &LisSender::stateChanged, this,
                guarded(prompts, [this] { model_->refreshLisStates(); }));
    } else {
        grid_->setColumnHidden(StudyListModel::LisState, true);
    }
    grid_->setColumnWidth(
        StudyListModel::LisState,
        grid_->fontMetrics().horizontalAdvance(QString::fromUtf8(session::lis_texts::kStateWaiting)) + 16);
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &StudiesPage::updateSendToLis);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &StudiesPage::updateSendToLis);
    connect(model_, &QAbstractItemModel::modelReset, this, &StudiesPage::updateSendToLis);
    if (QAction* a = context_.action ? context_.action("Action_ReCalc_Pokaz") : nullptr) {
        a->setToolTip(QStringLiteral("Пересчитать показатели выбранного исследования"));
    }
    // "Добавить график" waits until a chart is shown.
    if (QAction* add = context_.action ? context_.action("Action_Add_Graf_Labdata") : nullptr) {
        add->setEnabled(!context_.shown.ids().isEmpty());
        connect(&context_.shown, &ShownStudies::changed, add,
                [this, add] { add->setEnabled(!context_.shown.ids().isEmpty()); });
    }
    connect(grid_, &QTableView::doubleClicked, this, guarded(prompts, [this] { showChart(); }));
    changed();
    updateSendToLis();
}

void StudiesPage::updateSendToLis() {
    if (QAction* send = context_.action ? context_.action("Action_Send_Lis") : nullptr) {
        send->setEnabled(context_.lis != nullptr && !selectedIds().isEmpty());
    }
}

void StudiesPage::sendToLis() {
    const QList<qint64> ids = selectedIds();
    if (context_.lis == nullptr || ids.isEmpty()) {
        return;
    }
    context_.lis->sendStudies(ids);
    emit context_.window.statusMessage(QString::fromUtf8(lis_window_texts::kQueued).arg(ids.size()));
}

void StudiesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setCaption();
}

void StudiesPage::setCaption() {
    if (isVisible() && context_.patient.patient()) {
        emit context_.window.captionRequested(QStringLiteral("[Исследования - ") +
                                              fullName(*context_.patient.patient()) + QLatin1Char(']'));
    }
}

void StudiesPage::patientChanged() {
    if (model_ == nullptr) {
        return;
    }
    const auto& p = context_.patient.patient();
    std::optional<db::NormRow> norm;
    std::optional<db::PatientView> view;
    if (p) {
        norm = db::NormRepository(*context_.database).forPatient(*p, db::nowLocal());
        view = db::PatientView{*p, db::ageOf(p->DATAR, db::nowLocal(), decimalSeparator()),
                               p->ND1.isEmpty() ? QString() : db::diseaseName(*context_.database, p->ND1),
                               p->ND2.isEmpty() ? QString() : db::diseaseName(*context_.database, p->ND2)};
    }
    model_->show(p ? p->NN : 0, norm);
    details_->show(view);
    if (model_->rowCount() > 0) {
        grid_->setCurrentIndex(model_->index(0, 0));
    }
    setCaption();
}

void StudiesPage::refresh() {
    const qint64 keep = context_.study.id();
    grid_->reset();                          // an open period chooser or date editor closes without storing
    emit context_.window.databaseChanged();  // the patient list, and with it this list, read again
    if (const int row = model_->rowOf(keep); row >= 0) {
        grid_->setCurrentIndex(model_->index(row, 0));
    }
}

void StudiesPage::editCell() {
    const QModelIndex index = grid_->currentIndex();
    if (!index.isValid()) {
        return;
    }
    if (model_->flags(index) & Qt::ItemIsEditable) {
        grid_->edit(index);
    } else {
        emit context_.window.databaseChanged();  // any other column: the lists are read again
    }
}

QList<qint64> StudiesPage::selectedIds() const {
    QList<qint64> ids;
    for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) {
        ids << model_->study(index.row())->study.ID;
    }
    if (ids.isEmpty() && grid_->currentIndex().isValid()) {
        ids << model_->study(grid_->currentIndex().row())->study.ID;
    }
    return ids;
}

void StudiesPage::recalculate() {
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty()) {
        return;
    }
    // Several studies lose their stored indicators at once: only when the user agrees.
    if (ids.size() > 1 &&
        !context_.prompts.askYesNo(
            QStringLiteral("Пересчитать показатели"),
            QStringLiteral(
                "Выбрано исследований: %1.\rИх сохранённые показатели будут заменены показателями, "
                "рассчитанными заново по текущим настройкам расчёта (вкладка «Управление»).\r"
                "Пересчитать?")
                .arg(ids.size()))) {
        return;
    }
    const IndicatorSettings settings = indicatorSettingsOf(context_.settings.conf);
    QProgressDialog progress(QStringLiteral("Пересчёт показателей…"), QStringLiteral("Остановить"), 0,
                             static_cast<int>(ids.size()), this);
    progress.setWindowTitle(QStringLiteral("Пересчитать показатели"));
    progress.setMinimumDuration(500);
    QStringList notes;
    int recalculated = 0;
    const bool ok = reportFailure(context_.prompts, [&] {
        for (int i = 0; i < ids.size() && !progress.wasCanceled(); ++i) {
            progress.setValue(i);
            const db::RecalcResult r = db::recalcStudies(*context_.database, settings, ids[i]);
            recalculated += r.recalculated;
            notes << r.notes;
        }
    });
    const bool stopped = progress.wasCanceled();
    progress.setValue(static_cast<int>(ids.size()));
    const qint64 keep = model_->study(grid_->currentIndex().row())->study.ID;
    model_->reload();
    grid_->setCurrentIndex(model_->index(std::max(0, model_->rowOf(keep)), 0));
    // Whatever shows these studies (the chart page, its report) reads their new values.
    for (const qint64 id : ids) {
        emit context_.window.studyWritten(id);
    }
    if (!ok) {
        return;  // the error has been shown
    }
    notes.prepend(QStringLiteral("Пересчёт показателей %1. Пересчитано исследований: %2 из %3")
                      .arg(stopped ? QStringLiteral("остановлен") : QStringLiteral("закончен"))
                      .arg(recalculated)
                      .arg(ids.size()));
    emit context_.window.statusMessage(notes.join(QStringLiteral("; ")));
}

void StudiesPage::showChart() {
    const db::StudyView* v =
        grid_->currentIndex().isValid() ? model_->study(grid_->currentIndex().row()) : nullptr;
    if (!recorded(v)) {
        return;  // nothing recorded: nothing to show
    }
    context_.shown.show(v->study.ID);
    emit context_.window.pageRequested(QStringLiteral("TabSheet_Grafik_Issled"));
}

void StudiesPage::addToChart() {
    // As "Отобразить график": a study with nothing recorded is not shown.
    QList<qint64> ids;
    for (const qint64 id : selectedIds()) {
        const db::StudyView* v = model_->study(model_->rowOf(id));
        if (recorded(v)) {
            ids << id;
        }
    }
    if (ids.isEmpty()) {
        return;
    }
    if (!context_.shown.add(ids)) {
        context_.prompts.showError(
            QString::fromUtf8(texts::kErrorCaption),
            QStringLiteral("На графике помещается не более %1 исследований").arg(ShownStudies::kMaxShown));
        return;
    }
    emit context_.window.pageRequested(QStringLiteral("TabSheet_Grafik_Issled"));
}

void StudiesPage::deleteStudy() {
    const db::StudyView* v =
        grid_->currentIndex().isValid() ? model_->study(grid_->currentIndex().row()) : nullptr;
    if (v == nullptr) {
        return;  // nothing in the list: nothing is deleted
    }
    DeleteStudyDialog dialog(*v, details_->fullNameText(), details_->summaryLine(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (!reportFailure(context_.prompts,
                       [&] { db::StudyRepository(*context_.database).remove(v->study.ID); })) {
        return;
    }
    const int row = grid_->currentIndex().row();
    model_->reload();
    if (model_->rowCount() > 0) {
        grid_->setCurrentIndex(model_->index(std::min(row, model_->rowCount() - 1), 0));
    }
    emit context_.window.databaseChanged();
}

}  // namespace torvel::app
