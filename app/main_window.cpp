#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include "app/app_texts.h"
#include "app/aux_windows.h"
#include "app/database_commands.h"
#include "app/exit_steps.h"
#include "app/menu_table.h"
#include "app/pages/page_commands.h"
#include "app/pages/page_table.h"
#include "app/run_hooks.h"
#include "app/wheel_guard.h"
#include "db/database.h"
#include "device/io/port_paths.h"
#include "session/calibration.h"
#include "session/database_watch.h"
#include "session/link_hub.h"
#include "session/study_runs.h"

namespace torvel::app {

QRect fitWindowGeometry(const QSize& wanted, const QSize& minimum, const QRect& available,
                        const QMargins& frame) {
    const QRect inner = available.marginsRemoved(frame);
    const QSize size = wanted.boundedTo(inner.size()).expandedTo(minimum);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(inner.center());
    // A window larger than the screen keeps its top-left corner (menus, caption) on it.
    r.moveLeft(std::max(r.left(), inner.left()));
    r.moveTop(std::max(r.top(), inner.top()));
    return r;
}

MainWindow::MainWindow(SettingsFiles& settings, Prompts& prompts, PasswordStore& passwords,
                       std::function<void()> loginCopy, db::Database* database, LisSender* lis,
                       QWidget* parent)
    : QMainWindow(parent),
      settings_(settings),
      prompts_(prompts),
      passwords_(passwords),
      loginCopy_(std::move(loginCopy)),
      access_(passwords, bridge_) {
    setObjectName(QStringLiteral("Main_Form"));
    qApp->installEventFilter(new WheelGuard(this));
    // The settings come first: the pages take their controls' values from them.
    fileExisted_ = std::filesystem::exists(settings_.file("Torvel_Conf.ini"));
    const auto report = settings_.load();
    settings_.chooseSecondPort(device::io::presentSerialDevices());
    const auto analyserNotices = readAnalysers();
    actions_ = buildMenus(*this);

    status_ = std::make_unique<StatusPanels>(*statusBar(), QDateTime::currentDateTime());
    links_ = std::make_unique<LinkHub>(
        prompts_, [this](const QString& text) { status_->setMessage(text); },
        [this](int number) { return QString::fromStdString(settings_.devicePort(number)); }, analysers_);
    buildPages(database, lis);
    const std::pair<const char*, void (*)(QWidget*)> kHelp[] = {
        {"Action_Help", showMethodHelp}, {"Action_About", showAbout}, {"Action_Help_Full", showFullHelp}};
    for (const auto& [name, show] : kHelp) {
        QAction* a = action(QString::fromLatin1(name));
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, show = show] { show(this); });
    }
    setUpAppearance(*this);

    resize(1126, 704 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    setCaption(QString::fromUtf8(texts::kCaptionPatients));

    setUpAccessActions();
    (void)passwords_.load();  // a damaged file is reported by the login
    status_->setMessage(QString::fromStdString(report.status));
    for (const auto& notice : analyserNotices) {
        status_->setMessage(QString::fromStdString(notice));
    }
}

MainWindow::~MainWindow() = default;

std::vector<std::string> MainWindow::readAnalysers() {
    std::vector<std::string> notices;
    const auto roster = settings_.roster(&notices);
    if (roster.chosenAtRunTime) {
        analysers_ = defaultAnalysers();
    } else {
        analysers_ = analysersOf(roster);
        fixedAnalyserCount_ = static_cast<int>(analysers_.size());
        settings_.conf.setAnalyserCount(fixedAnalyserCount_);
    }
    return notices;
}

void MainWindow::buildPages(db::Database* database, LisSender* lis) {
    context_ = std::unique_ptr<AppContext>(
        new AppContext{settings_, prompts_, database, *links_, mode_, patient_, study_, shown_, windowState_,
                       [this](const char* name) { return action(QString::fromLatin1(name)); }});
    context_->fixedAnalyserCount = fixedAnalyserCount_;
    context_->lis = database != nullptr ? lis : nullptr;
    connect(&windowState_, &WindowState::statusMessage, this,
            [this](const QString& text) { status_->setMessage(text); });
    connect(&windowState_, &WindowState::captionRequested, this, [this](const QString& shown) {
        captionPage_ = pages_ != nullptr ? pages_->currentWidget() : nullptr;
        setCaption(shown);
    });
    connect(&windowState_, &WindowState::analysersChanged, this, &MainWindow::setTwoAnalysers);
    const auto& analysers = links_->analysers();
    for (const Analyser& a : analysers) {
        calibrations_.push_back(std::make_unique<Calibration>(
            *context_,
            CalibrationLinks{
                links_->port(a.number), links_->wifi(a.number), links_->timers(),
                [this, a] { return links_->openPort(a.number, portNumberOf(settings_.conf, a)); }},
            a));
        context_->calibrations.at(static_cast<std::size_t>(a.number - 1)) = calibrations_.back().get();
    }
    if (database != nullptr) {
        RunLinks links{{}, {}, links_->timers(), *links_, [this](const Analyser& a) {
                           links_->preparePort(a.number, portNumberOf(settings_.conf, a));
                       }};
        for (const Analyser& a : analysers) {
            links.ports.push_back(&links_->port(a.number));
            links.wifi.push_back(links_->wifi(a.number));
        }
        runs_ =
            std::make_unique<StudyRunSet>(*context_, std::move(links), windowRunHooks(*context_), analysers);
        context_->runs = runs_.get();
        // The study clock of analyser 1 in panels 3 and 4 while it samples.
        status_->onTick = [this] {
            const auto& run = runs_->run(1).acquisition();
            if (run.Enable_Issled()) {
                const auto s = std::chrono::duration_cast<std::chrono::seconds>(run.elapsed()).count();
                status_->panel(3)->setText(studyClockText(1, s));
                status_->panel(4)->setText(QString::number(run.Nom_Toch() + 1));
            }
        };
    }

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl_Main"));
    connect(&windowState_, &WindowState::pageRequested, this, [this](const QString& name) {
        if (QWidget* page = pages_->findChild<QWidget*>(name)) {
            pages_->setCurrentWidget(page);
        }
    });
    tabs_ = windowPages(analysers);
    for (const auto& spec : tabs_) {
        QWidget* page = spec.make ? spec.make(*context_, pages_) : nullptr;
        if (page == nullptr) {
            page = new QWidget(pages_);
            showPageNote(page, QStringLiteral("Раздел «%1» появится в следующих версиях программы.")
                                   .arg(spec.caption.trimmed()));
        }
        page->setObjectName(spec.objectName);
        pages_->addTab(page, spec.caption);
    }
    databaseCommands_ = new DatabaseCommands(*context_, this);
    if (LisSender* sender = context_->lis) {
        status_->showLis(*sender, settings_.lis);
        connect(&windowState_, &WindowState::lisSettingsChanged, sender, &LisSender::settingsChanged);
        connect(&windowState_, &WindowState::lisSettingsChanged, this, [this] { status_->refreshLis(); });
    }
    if (database != nullptr) {
        auto* label = new QLabel(session::databaseLabel(*database), statusBar());
        label->setObjectName(QStringLiteral("StatusPanel_Database"));
        label->setToolTip(database->address().text());
        label->setAccessibleName(QStringLiteral("База данных: ") + database->address().text());
        statusBar()->addPermanentWidget(label);
        auto* watch = new session::DatabaseWatch(*database, this);
        connect(watch, &session::DatabaseWatch::changedElsewhere, &windowState_,
                &WindowState::changedElsewhere);
    }
    setCentralWidget(pages_);
    setTwoAnalysers(false);
    if (fixedAnalyserCount_ > 0) {
        // The settings name the analysers: all of their pages from the start.
        windowState_.setTwoAnalysers(fixedAnalyserCount_ >= 2);
    }
    // Showing the later analysers' tabs must not leave the window on one of them: it opens on the patients.
    pages_->setCurrentIndex(0);
    connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { onPageChanged(i); });
}

void MainWindow::showAsStored() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    showAsStored(screen != nullptr ? screen->availableGeometry() : QRect(QPoint(0, 0), size()));
}

void MainWindow::showAsStored(const QRect& available) {
    if (settings_.conf.value("Window", "WindowState") == 1) {
        showMaximized();
        return;
    }
    QSize wanted = size();
    if (fileExisted_) {
        wanted = QSize(static_cast<int>(settings_.conf.value("Window", "Width")),
                       static_cast<int>(settings_.conf.value("Window", "Height")));
    }
    // First start or a stored size from a larger screen: the window is fitted to this one.
    setGeometry(fitWindowGeometry(wanted, minimumSizeHint(), available));
    show();
    // The frame is known once shown: the title bar and borders must fit too.
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    if (!frame.isNull() && !available.contains(frameGeometry())) {
        setGeometry(fitWindowGeometry(wanted, minimumSizeHint(), available, frame));
    }
}

void MainWindow::setUpAccessActions() {
    QAction* admin = action(QStringLiteral("Action_admin"));
    QAction* user = action(QStringLiteral("Action_User"));
    QAction* change = action(QStringLiteral("Action_Change_Pass"));
    admin->setCheckable(true);
    user->setCheckable(true);
    user->setChecked(true);
    change->setToolTip(QStringLiteral("Изменить пароль к программе"));
    for (QAction* a : {admin, user, change}) {
        a->setEnabled(true);
    }
    connect(admin, &QAction::triggered, this, [this] {
        access_.enterAdministrator(prompts_.askAdminPassword(this));
        syncModeChecks();  // a refused password leaves the check marks as they were
    });
    connect(user, &QAction::triggered, this, [this] { access_.enterUser(); });
    connect(change, &QAction::triggered, this, [this] {
        prompts_.changePassword(this, [this](const QString& o, const QString& n, const QString& r) {
            return access_.changePassword(o, n, r, QDate::currentDate());
        });
    });
}

void MainWindow::syncModeChecks() {
    action(QStringLiteral("Action_admin"))->setChecked(access_.administrator());
    action(QStringLiteral("Action_User"))->setChecked(access_.userChecked());
}

void MainWindow::applyMode(bool administrator) {
    syncModeChecks();
    mode_.set(administrator);
}

void MainWindow::scheduleLogin(int delayMs) {
    QTimer::singleShot(delayMs, this, [this] { runLogin(); });
}

void MainWindow::runLogin() {
    QString error;
    std::optional<QString> typed;
    if (!passwords_.load(&error)) {
        // A damaged password file never opens the program.
        prompts_.showError(QString::fromUtf8(access_texts::kPasswordCaption), error);
    } else {
        typed = prompts_.askLoginPassword(this);
        if (access_.login(typed, QDate::currentDate(), loginCopy_)) {
            return;
        }
    }
    QTimer::singleShot(3000, this, [this] { closeWithoutAsking(); });
}

void MainWindow::closeWithoutAsking() {
    closeWithoutAsking_ = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closeWithoutAsking_ && !prompts_.confirmExit(this, exitQuestion(*context_))) {
        event->ignore();
        return;
    }
    endRunningWork(*context_);
    emit windowState_.storeSettings();
    settings_.conf.set("Window", "WindowState", isMaximized() ? 1 : 0);
    settings_.conf.set("Window", "Height", height());
    settings_.conf.set("Window", "Width", width());
    QString error;
    if (!settings_.saveAll(&error)) {
        status_->setMessage(error);
    }
    links_->closeAll();
    event->accept();
}

void MainWindow::setTwoAnalysers(bool two) {
    for (int tab = 0; tab < static_cast<int>(tabs_.size()); ++tab) {
        if (tabs_[static_cast<std::size_t>(tab)].twoAnalysersOnly) {
            pages_->setTabVisible(tab, two);
        }
    }
}

void MainWindow::setCaption(const QString& shown) {
    setWindowTitle(QString::fromUtf8(texts::kCaptionPrefix) + shown);
}

void MainWindow::onPageChanged(int index) {
    // A page that names a more precise caption does so as it shows, before this; any other
    // page gets its general one at once, so the caption never stays that of the page left.
    if (index >= 0 && index < static_cast<int>(tabs_.size()) && captionPage_ != pages_->widget(index)) {
        setCaption(tabs_[static_cast<std::size_t>(index)].windowCaption);
    }
    captionPage_ = nullptr;
}

}  // namespace torvel::app
