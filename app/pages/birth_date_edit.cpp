#include "app/pages/birth_date_edit.h"

#include <QAction>
#include <QRegularExpression>
#include <QStyle>

#include "db/patients.h"

namespace torvel::app {

namespace {

constexpr const char* kFormat = "dd.MM.yyyy";

int fullYear(int year, int digits, const QDate& today) {
    if (digits != 2) {
        return year;
    }
    const int century = today.year() / 100 * 100;
    return century + year <= today.year() ? century + year : century - 100 + year;
}

// Day, month and year from the text's parts; an invalid date when they are not one.
QDate dateOf(const QString& text, const QDate& today) {
    static const QRegularExpression separators(QStringLiteral("[.,/\\- ]+"));
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        if (!digits.match(p).hasMatch()) {
            return {};
        }
    }
    if (parts.size() == 1) {
        const QString& d = parts[0];
        if (d.size() != 8 && d.size() != 6) {
            return {};
        }
        const int yearDigits = static_cast<int>(d.size()) - 4;
        return QDate(fullYear(d.mid(4).toInt(), yearDigits, today), d.mid(2, 2).toInt(), d.left(2).toInt());
    }
    if (parts.size() != 3) {
        return {};
    }
    if (parts[0].size() == 4 && parts[1].size() <= 2 && parts[2].size() <= 2) {  // ISO: year first
        return QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    }
    if (parts[0].size() > 2 || parts[1].size() > 2 || (parts[2].size() != 2 && parts[2].size() != 4)) {
        return {};
    }
    return QDate(fullYear(parts[2].toInt(), static_cast<int>(parts[2].size()), today), parts[1].toInt(),
                 parts[0].toInt());
}

}  // namespace

TypedDate readBirthDate(const QString& text, const QDate& today) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return {};
    }
    const QDate date = dateOf(t, today);
    if (!date.isValid()) {
        return {
            {},
            QStringLiteral("Дата рождения «%1» не распознана: введите день, месяц и год, например 20.07.1948")
                .arg(t)};
    }
    if (QString problem = db::checkBirthDate(date, today); !problem.isEmpty()) {
        return {{}, problem};
    }
    return {date, {}};
}

BirthDateEdit::BirthDateEdit(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
    setMaxLength(20);
    QAction* pick = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), TrailingPosition);
    pick->setObjectName(QStringLiteral("Action_Calendar"));
    pick->setText(QStringLiteral("Выбрать в календаре"));
    pick->setToolTip(pick->text());
    connect(pick, &QAction::triggered, this, [this] { openCalendar(); });
    // A readable date is shown in the one form once the user leaves the field.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        const TypedDate typed = read();
        if (typed.date.isValid()) {
            setDate(typed.date);
        }
    });
}

TypedDate BirthDateEdit::read() const {
    return readBirthDate(text(), QDate::currentDate());
}

QDate BirthDateEdit::date() const {
    return read().date;
}

QString BirthDateEdit::problem() const {
    return read().problem;
}

void BirthDateEdit::setDate(const QDate& date) {
    setText(date.isValid() ? date.toString(QString::fromLatin1(kFormat)) : QString());
}

QCalendarWidget* BirthDateEdit::openCalendar() {
    if (calendar_ == nullptr) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setWindowFlag(Qt::Popup);
        calendar_->setObjectName(QStringLiteral("Calendar_DATAR"));
        calendar_->setDateRange(db::kFirstBirthDate, QDate::currentDate());
        connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) {
            setDate(d);
            calendar_->hide();
            setFocus();
        });
        connect(calendar_, &QCalendarWidget::activated, calendar_, &QCalendarWidget::clicked);
    }
    const QDate shown = date();
    calendar_->setSelectedDate(shown.isValid() ? shown : QDate(1970, 1, 1));
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
    return calendar_;
}

}  // namespace torvel::app
