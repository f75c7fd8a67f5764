#include "app/aux_windows.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/app_texts.h"

// The help pages are a resource of a static library: it has to be pulled in by hand.
static void initHelpResources() {
    Q_INIT_RESOURCE(help);
}

namespace torvel::app {

// Paragraphs only: the window wraps the lines to its width.
const char* const kMethodHelpText =
    "Программа получает данные от коагулометра ОРБИТ \"Халвик\" в реальном времени, сохраняет исследования в "
    "базе данных и помогает их анализировать.\n\n"
    "Номер порта выбирается на вкладке «Управление». Это номер, который система дала USB-порту анализатора: "
    "порт 1 — устройство /dev/ttyACM0 (а если его нет, /dev/ttyUSB0), порт 2 — /dev/ttyACM1 или "
    "/dev/ttyUSB1, и "
    "так далее; устройство выбранного порта показано рядом с его номером. "
    "Номер запоминается между запусками. Если анализатор подключён к другому USB-гнезду, соединение не "
    "установится, пока не будет выбран нужный номер и нажата кнопка «Соединить».\n\n"
    "Перед исследованием проверьте анализатор: вкладка «Калибровка и тестирование», кнопка «Начать "
    "тестирование».\n\n"
    "Исследование начинается на вкладке «Новое исследование» кнопкой «Запуск исследования»: выберите "
    "пациента "
    "или введите нового. Пока игла поднята, кривая на нуле. Поместите пробу крови и кювету в термостат и "
    "полностью опустите иглу датчика. Когда напряжение превысит порог (по умолчанию 50, задаётся на вкладке "
    "«Управление»), отсчёт времени начинается с 0, показатели рассчитываются в реальном времени, данные "
    "периодически сохраняются.\n\n"
    "Исследование останавливается кнопками «Приостановить исследование» и «Остановить исследование» или само "
    "по истечении времени исследования.\n\n"
    "На вкладках «Пациенты», «Исследования» и «Графики» записи перемещаются навигаторами (у кнопок есть "
    "подсказки); «Редактировать запись» вызывается правой кнопкой мыши; двойной щелчок переводит от "
    "пациентов "
    "к исследованиям и от исследований к графикам.\n\n"
    "Несколько исследований показываются на одном графике: выделите их, удерживая Ctrl, и выберите «Добавить "
    "исследование» (до 50 кривых).\n\n"
    "Чтобы увеличить часть графика, обведите её рамкой слева направо и сверху вниз; рамка справа налево "
    "возвращает исходный масштаб.\n";

void showMethodHelp(QWidget* parent) {
    QDialog d(parent);
    d.setObjectName(QStringLiteral("AboutBox1"));
    d.setWindowTitle(QStringLiteral("Помощь"));
    d.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    auto* layout = new QVBoxLayout(&d);
    auto* heading = new QLabel(QStringLiteral("Помощь"), &d);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* text = new QPlainTextEdit(QString::fromUtf8(kMethodHelpText), &d);
    text->setObjectName(QStringLiteral("Memo_Help"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setMinimumSize(600, 360);
    d.resize(780, 520);
    layout->addWidget(text);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &d);
    QObject::connect(ok, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    layout->addWidget(ok);
    d.exec();
}

void showAbout(QWidget* parent) {
    QDialog d(parent);
    d.setObjectName(QStringLiteral("AboutBox"));
    d.setWindowTitle(QStringLiteral("О программе"));
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(
        new QLabel(QString::fromUtf8(texts::kApplicationTitle) + QStringLiteral(" Торвел"), &d));
    layout->addWidget(new QLabel(QStringLiteral("Версия 0.1"), &d));
    auto* site = new QLabel(QStringLiteral("<a href=\"https://example.org/torvel\">Сайт программы</a>"), &d);
    site->setOpenExternalLinks(true);
    layout->addWidget(site);
    auto* mail =
        new QLabel(QStringLiteral("<a href=\"mailto:support@example.org?subject=Торвел\">Е-mail</a>"), &d);
    mail->setOpenExternalLinks(true);
    layout->addWidget(mail);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &d);
    QObject::connect(ok, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    layout->addWidget(ok);
    d.exec();
}

void showFullHelp(QWidget* parent) {
    initHelpResources();
    auto* w = new QDialog(parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(QStringLiteral("HelpWindow"));
    w->setWindowTitle(QStringLiteral("Справка"));
    auto* layout = new QVBoxLayout(w);
    auto* browser = new QTextBrowser(w);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    browser->setSource(QUrl(QStringLiteral("qrc:/help/index.html")));
    layout->addWidget(browser);
    w->resize(720, 520);
    w->show();
}

void setUpAppearance(QMainWindow& window) {
    auto* std = window.findChild<QAction*>(QStringLiteral("StdStyleActn"));
    auto* xp = window.findChild<QAction*>(QStringLiteral("XPStyleActn"));
    auto* shadow = window.findChild<QAction*>(QStringLiteral("MenuShadowAction"));
    auto* group = new QActionGroup(&window);
    group->setExclusive(true);
    for (QAction* a : {std, xp, shadow}) {
        a->setCheckable(true);
        a->setEnabled(true);
    }
    group->addAction(std);
    group->addAction(xp);
    xp->setChecked(true);
    shadow->setChecked(true);
    QObject::connect(std, &QAction::triggered, &window,
                     [] { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows"))); });
    QObject::connect(xp, &QAction::triggered, &window,
                     [] { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); });
    QObject::connect(shadow, &QAction::toggled, &window, [&window](bool on) {
        for (QMenu* m : window.menuBar()->findChildren<QMenu*>()) {
            m->setWindowFlag(Qt::NoDropShadowWindowHint, !on);
        }
    });
}

}  // namespace torvel::app
