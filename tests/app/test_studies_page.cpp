// The study list on its own, on a seeded database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>

#include "app/pages/studies_page.h"
#include "db/norms.h"
#include "db/patients.h"
#include "db/studies.h"
#include "page_context.h"
#include "session/lis_sender.h"

namespace torvel::app {
namespace {

using testing::onNextDialog;
using testing::PageContext;

// A patient of her own with three studies whose D10 lies below, on and above the norm row's bounds.
struct StudyFixture {
    StudyFixture() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db::Patient p;
        p.F = QStringLiteral("Проверкина");
        p.I = QStringLiteral("Ольга");
        p.DATAR = QDateTime(QDate(1970, 5, 1), QTime(0, 0), Qt::UTC);
        nn = db::PatientRepository(*pc.database).insert(p);
        p.NN = nn;
        norm = db::NormRepository(*pc.database).forPatient(p, db::nowLocal()).value();
        norm.norm[9] = 40;
        norm.min[9] = 30;
        norm.max[9] = 50;
        db::NormRepository(*pc.database).update(norm);
        const double d10[] = {29.99, 30, 50, 50.01};
        int n = 0;
        for (const double v : d10) {
            db::Study s;
            s.NN = nn;
            s.DATAI = QDateTime(QDate(2025, 1, 1 + n), QTime(10, 0), Qt::UTC);
            s.KP = 0;
            s.D[9] = v;
            s.D[8] = 16.6;     // T3
            s.D[6] = 33.3333;  // KTA
            ids << db::StudyRepository(*pc.database).insert(s);
            ++n;
        }
        pc.patient.set(p);
    }
    ~StudyFixture() { QLocale::setDefault(QLocale::c()); }
    PageContext pc;
    qint64 nn = 0;
    db::NormRow norm;
    QList<qint64> ids;
};

TEST(StudiesPage, ValuesBeyondTheBoundsAreRedWithTheNormAsHint) {
    StudyFixture f;
    StudiesPage page(f.pc.context);
    const auto& m = *page.model();
    ASSERT_EQ(m.rowCount(), 4);
    const int d10 = StudyListModel::FirstIndicator + 9;
    const bool red[] = {true, false, false, true};
    for (int r = 0; r < 4; ++r) {
        const QVariant brush = m.data(m.index(r, d10), Qt::ForegroundRole);
        EXPECT_EQ(brush.isValid() && brush.value<QBrush>().color() == QColor(255, 0, 0), red[r]) << r;
    }
    EXPECT_EQ(m.data(m.index(0, d10), Qt::ToolTipRole).toString(), QStringLiteral("Норма: 40 (30...50)"));
    EXPECT_FALSE(m.data(m.index(0, StudyListModel::TIMEISSL), Qt::ToolTipRole).isValid());
    // The names table's display formats with the locale's separator.
    EXPECT_EQ(m.data(m.index(0, StudyListModel::FirstIndicator + 8), Qt::DisplayRole).toString(),
              QStringLiteral("16,6 мин"));
    EXPECT_EQ(m.data(m.index(0, StudyListModel::FirstIndicator + 6), Qt::DisplayRole).toString(),
              QStringLiteral("33,33"));
    EXPECT_EQ(m.headerData(d10, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("ИКД"));
}

// Under the C locale (a "." there) a study row still has the program's one decimal separator.
TEST(StudiesPage, ARowHasOneDecimalSeparatorWhateverTheLocale) {
    StudyFixture f;
    QLocale::setDefault(QLocale::c());
    StudiesPage page(f.pc.context);
    const auto& m = *page.model();
    ASSERT_GT(m.rowCount(), 0);
    QStringList numbers;
    for (int c = StudyListModel::TIMEISSL; c < StudyListModel::ColumnCount; ++c) {
        if (c != StudyListModel::KPT) {
            numbers << m.data(m.index(0, c), Qt::DisplayRole).toString();
        }
    }
    const QString row = numbers.join(QLatin1Char('|'));
    EXPECT_FALSE(row.contains(QLatin1Char('.'))) << row.toStdString();
    EXPECT_TRUE(numbers.contains(QStringLiteral("16,6 мин"))) << row.toStdString();
    EXPECT_TRUE(numbers.contains(QStringLiteral("0,0 мин"))) << row.toStdString();  // the study time
    const int d10 = StudyListModel::FirstIndicator + 9;
    EXPECT_TRUE(m.data(m.index(0, d10), Qt::DisplayRole).toString().contains(QLatin1Char(',')));
}

TEST(StudiesPage, PeriodInEitherModeDateOnlyForTheAdministrator) {
    StudyFixture f;
    StudiesPage page(f.pc.context);
    auto& m = *page.model();
    const QModelIndex date = m.index(0, StudyListModel::DATAI);
    const QModelIndex period = m.index(0, StudyListModel::KPT);
    EXPECT_FALSE(m.flags(date) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.flags(period) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.setData(date, QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC), Qt::EditRole));

    EXPECT_TRUE(m.setData(period, 1, Qt::EditRole));
    QApplication::processEvents();
    EXPECT_EQ(m.data(m.index(0, StudyListModel::KPT), Qt::DisplayRole).toString(),
              QStringLiteral("при поступлении"));
    EXPECT_EQ(db::StudyRepository(*f.pc.database).get(f.ids[0])->KP, 1);

    f.pc.mode.set(true);
    EXPECT_TRUE(m.flags(m.index(0, StudyListModel::DATAI)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.setData(m.index(0, StudyListModel::DATAI),
                          QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC), Qt::EditRole));
    QApplication::processEvents();
    EXPECT_EQ(db::StudyRepository(*f.pc.database).get(f.ids[0])->DATAI,
              QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC));
}

TEST(StudiesPage, DeletesOnlyTheCurrentStudyOfASelection) {
    StudyFixture f;
    StudiesPage page(f.pc.context);
    page.grid()->selectRow(0);
    page.grid()->selectionModel()->select(page.model()->index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page.grid()->selectionModel()->setCurrentIndex(page.model()->index(1, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(page.grid()->selectionModel()->selectedRows().size(), 3);
    QString caption;
    onNextDialog([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    f.pc.actions.value(QStringLiteral("Action_Del_Issl"))->trigger();
    EXPECT_EQ(caption, QStringLiteral("Подтверждение удаления исследования"));
    const db::StudyRepository studies(*f.pc.database);
    EXPECT_EQ(studies.countForPatient(f.nn), 3);
    EXPECT_FALSE(studies.get(f.ids[1]).has_value());
    EXPECT_TRUE(studies.get(f.ids[0]).has_value());
    EXPECT_TRUE(studies.get(f.ids[2]).has_value());
}

// The chart page is fed through the shown studies: a study without A0 is neither shown nor added,
// "Добавить график" waits for a first chart and keeps to 50 studies.
TEST(StudiesPage, ShowsAndAddsStudiesForTheChart) {
    StudyFixture f;
    StudiesPage page(f.pc.context);
    QSignalSpy requests(&f.pc.window, &WindowState::pageRequested);
    // How often the chart page was brought to the front.
    const auto chartShown = [&] {
        return std::count_if(requests.begin(), requests.end(), [](const QList<QVariant>& r) {
            return r.first().toString() == QStringLiteral("TabSheet_Grafik_Issled");
        });
    };
    QAction* add = f.pc.actions.value(QStringLiteral("Action_Add_Graf_Labdata"));
    EXPECT_FALSE(add->isEnabled());
    f.pc.actions.value(QStringLiteral("Action_Show_Graf_Labdata"))->trigger();
    EXPECT_TRUE(f.pc.shown.ids().isEmpty());  // D01 empty: nothing to show
    EXPECT_EQ(chartShown(), 0);
    IndicatorFields a0{};
    a0[0] = 500;
    for (const int i : {0, 1, 2}) {
        db::StudyRepository(*f.pc.database).writeIndicators(f.ids[i], a0);
    }
    page.model()->reload();
    page.grid()->setCurrentIndex(page.model()->index(0, 0));
    f.pc.actions.value(QStringLiteral("Action_Show_Graf_Labdata"))->trigger();
    EXPECT_EQ(f.pc.shown.ids(), QList<qint64>{f.ids[0]});
    EXPECT_TRUE(add->isEnabled());
    page.grid()->selectRow(1);
    page.grid()->selectionModel()->select(page.model()->index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    add->trigger();
    EXPECT_EQ(f.pc.shown.ids(), (QList<qint64>{f.ids[0], f.ids[1], f.ids[2]}));

    // Study 4 has recorded nothing: adding it adds nothing of it, alone or with another.
    struct Case {
        QList<int> rows;
        QList<qint64> shown;
        int requests;  // the chart page brought to the front
    };
    const Case cases[] = {{{3}, {f.ids[1]}, 0}, {{3, 0}, {f.ids[1], f.ids[0]}, 1}};
    for (const Case& c : cases) {
        f.pc.shown.show(f.ids[1]);
        requests.clear();
        page.grid()->clearSelection();
        for (const int r : c.rows) {
            page.grid()->selectionModel()->select(page.model()->index(r, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        add->trigger();
        EXPECT_EQ(f.pc.shown.ids(), c.shown) << c.rows.size();
        EXPECT_EQ(chartShown(), c.requests) << c.rows.size();
    }
    f.pc.shown.show(f.ids[0]);
    f.pc.shown.add({f.ids[1], f.ids[2]});
    QList<qint64> many;
    for (qint64 id = 1000; id < 1048; ++id) {
        many << id;
    }
    EXPECT_FALSE(f.pc.shown.add(many));  // 3 + 48 > 50
    EXPECT_EQ(f.pc.shown.ids().size(), 3);
}

TEST(StudiesPage, RecalculatesTheSelectedStudies) {
    StudyFixture f;
    // Give two studies a curve: their fields come from the pass, the others stay as they are.
    QByteArray curve;
    for (int k = 0; k < 300; ++k) {
        const int v = 500 + (k < 20 ? 0 : std::min(500, (k - 20) * 4));
        curve.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
    }
    IndicatorFields none{};
    for (const int i : {0, 3}) {
        db::StudyRepository(*f.pc.database).storePoint(f.ids[i], curve, none);
    }
    StudiesPage page(f.pc.context);
    QStringList status;
    QObject::connect(&f.pc.window, &WindowState::statusMessage, [&](const QString& t) { status << t; });
    page.grid()->selectRow(0);
    page.grid()->selectionModel()->select(page.model()->index(3, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Several studies: asked first, naming how many and the settings used; "Нет" changes nothing.
    const db::StudyRepository studies(*f.pc.database);
    f.pc.answers.yesToQuestions = false;
    f.pc.actions.value(QStringLiteral("Action_ReCalc_Pokaz"))->trigger();
    ASSERT_EQ(f.pc.answers.questions.size(), 1);
    const QString question = f.pc.answers.questions.first();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Пересчитать показатели|Выбрано исследований: 2.")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("по текущим настройкам расчёта"))) << question.toStdString();
    EXPECT_FALSE(studies.get(f.ids[0])->D[0].has_value());
    EXPECT_TRUE(status.isEmpty());

    f.pc.answers.yesToQuestions = true;
    f.pc.actions.value(QStringLiteral("Action_ReCalc_Pokaz"))->trigger();
    EXPECT_EQ(studies.get(f.ids[0])->D[0], 500.0);  // A0 of the curve
    EXPECT_EQ(studies.get(f.ids[3])->D[0], 500.0);
    EXPECT_FALSE(studies.get(f.ids[1])->D[0].has_value());  // not selected: untouched
    EXPECT_EQ(status,
              QStringList{QStringLiteral("Пересчёт показателей закончен. Пересчитано исследований: 2 из 2")});

    // The current study alone is recalculated without a question; a study without a curve is named.
    page.grid()->selectRow(1);
    f.pc.actions.value(QStringLiteral("Action_ReCalc_Pokaz"))->trigger();
    EXPECT_EQ(f.pc.answers.questions.size(), 2) << "the two above only";
    ASSERT_EQ(status.size(), 2);
    EXPECT_TRUE(status.last().startsWith(
        QStringLiteral("Пересчёт показателей закончен. Пересчитано исследований: 0 из 1; ")))
        << status.last().toStdString();
}

// The navigator under the list: its hints, the moves of the current study, and a refresh
// that reads the list again and keeps the current study.
TEST(StudiesPage, TheNavigatorMovesTheCurrentStudyAndRefreshes) {
    StudyFixture f;
    StudiesPage page(f.pc.context);
    RecordNavigator* nav = page.navigator();
    ASSERT_NE(nav, nullptr);
    const std::pair<RecordNavigator::Button, const char*> hints[] = {
        {RecordNavigator::First, "Первая запись"},
        {RecordNavigator::Prior, "Предыдущая запись"},
        {RecordNavigator::Next, "Следующая запись"},
        {RecordNavigator::Last, "Последняя запись"},
        {RecordNavigator::Refresh, "Обновить данные"}};
    for (const auto& [b, hint] : hints) {
        EXPECT_EQ(nav->button(b)->toolTip(), QString::fromUtf8(hint));
    }
    const auto current = [&] { return f.pc.study.id(); };
    ASSERT_EQ(current(), f.ids[0]);
    EXPECT_FALSE(nav->button(RecordNavigator::First)->isEnabled());
    EXPECT_FALSE(nav->button(RecordNavigator::Prior)->isEnabled());
    struct Step {
        RecordNavigator::Button press;
        int study;
    };
    for (const auto& s :
         {Step{RecordNavigator::Next, 1}, Step{RecordNavigator::Next, 2}, Step{RecordNavigator::Last, 3},
          Step{RecordNavigator::Prior, 2}, Step{RecordNavigator::First, 0}}) {
        nav->button(s.press)->click();
        EXPECT_EQ(current(), f.ids[s.study]) << s.press;
        EXPECT_EQ(page.grid()->currentIndex().row(), s.study);
    }
    nav->button(RecordNavigator::Last)->click();
    EXPECT_FALSE(nav->button(RecordNavigator::Next)->isEnabled());
    EXPECT_FALSE(nav->button(RecordNavigator::Last)->isEnabled());
    EXPECT_TRUE(nav->button(RecordNavigator::Prior)->isEnabled());

    // A study written elsewhere shows after the refresh; the current study stays current.
    nav->button(RecordNavigator::Prior)->click();
    db::Study added;
    added.NN = f.nn;
    added.DATAI = QDateTime(QDate(2025, 2, 1), QTime(10, 0), Qt::UTC);
    const qint64 id = db::StudyRepository(*f.pc.database).insert(added);
    ASSERT_EQ(page.model()->rowCount(), 4);
    int reread = 0;
    QObject::connect(&f.pc.window, &WindowState::databaseChanged, [&] { ++reread; });
    nav->button(RecordNavigator::Refresh)->click();
    EXPECT_EQ(reread, 1) << "the patient list is read again too";
    EXPECT_EQ(page.model()->rowCount(), 5);
    EXPECT_EQ(current(), f.ids[2]);
    nav->button(RecordNavigator::Last)->click();
    EXPECT_EQ(current(), id);
}

// Without a sender the LIS column is hidden and "Отправить в ЛИС" stays off.
TEST(StudiesPage, WithoutASenderNoLisColumnNorCommand) {
    StudyFixture f;
    StudiesPage page(f.pc.context);
    page.grid()->selectRow(0);
    EXPECT_TRUE(page.grid()->isColumnHidden(StudyListModel::LisState));
    EXPECT_FALSE(f.pc.actionNamed("Action_Send_Lis")->isEnabled());
    EXPECT_EQ(
        page.model()->data(page.model()->index(0, StudyListModel::LisState), Qt::DisplayRole).toString(),
        QString());
}

// The LIS column comes last and shows each study's place in the queue, read again when the sender's
// state changes; "Отправить в ЛИС" needs a study to send.
TEST(StudiesPage, TheLisColumnAndTheSendCommandFollowTheSender) {
    StudyFixture f;
    session::LisSender lis(*f.pc.database, f.pc.settings.lis, QStringLiteral("test"));
    f.pc.context.lis = &lis;
    StudiesPage page(f.pc.context);
    auto& m = *page.model();
    EXPECT_EQ(StudyListModel::LisState, StudyListModel::ColumnCount - 1) << "added after the stored widths";
    EXPECT_FALSE(page.grid()->isColumnHidden(StudyListModel::LisState));
    EXPECT_EQ(m.headerData(StudyListModel::LisState, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("ЛИС"));

    QHash<qint64, session::LisStudyState> states = {{f.ids[0], session::LisStudyState::Sent},
                                                    {f.ids[1], session::LisStudyState::Waiting},
                                                    {f.ids[2], session::LisStudyState::Failed}};
    m.setLisStates([&states](qint64 id) { return states.value(id, session::LisStudyState::None); });
    const auto shown = [&m] {
        QStringList texts;
        for (int r = 0; r < m.rowCount(); ++r) {
            texts << m.data(m.index(r, StudyListModel::LisState), Qt::DisplayRole).toString();
        }
        return texts;
    };
    EXPECT_EQ(shown(), (QStringList{"Отправлено", "В очереди", "Ошибка", ""}));
    const QVariant red = m.data(m.index(2, StudyListModel::LisState), Qt::ForegroundRole);
    EXPECT_TRUE(red.isValid() && red.value<QBrush>().color() == QColor(255, 0, 0));
    QSignalSpy reread(&m, &QAbstractItemModel::dataChanged);
    states[f.ids[3]] = session::LisStudyState::Waiting;
    emit lis.stateChanged();
    ASSERT_EQ(reread.count(), 1);
    EXPECT_EQ(reread.front().at(0).value<QModelIndex>().column(), StudyListModel::LisState);
    EXPECT_EQ(shown().last(), QStringLiteral("В очереди"));

    QAction* send = f.pc.actionNamed("Action_Send_Lis");
    page.grid()->selectRow(0);
    page.grid()->selectionModel()->select(m.index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(send->isEnabled());
    QSignalSpy message(&f.pc.window, &WindowState::statusMessage);
    send->trigger();
    ASSERT_EQ(message.count(), 1);
    EXPECT_EQ(message.front().at(0).toString(),
              QStringLiteral("Исследований поставлено в очередь отправки в ЛИС: 2"));
    page.grid()->selectionModel()->clear();
    EXPECT_FALSE(send->isEnabled()) << "nothing selected, nothing current";
    f.pc.patient.set(std::nullopt);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_FALSE(send->isEnabled());
}

}  // namespace
}  // namespace torvel::app
