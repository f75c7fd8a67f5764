// The birth date as typed: a line that reads the usual Russian ways of writing a
// date, may stay empty (no date known), names what it cannot read, and offers a
// calendar to pick from.
#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QLineEdit>

namespace torvel::app {

// What a typed birth date comes to: a date, no date (empty text), or a problem.
struct TypedDate {
    QDate date;       // invalid: none
    QString problem;  // empty when the text is acceptable
};

// Reads "20.07.1948", "20/07/1948", "20-07-1948", "20 07 1948", "2.7.1948",
// "20071948", "20.07.48", "200748" and "1948-07-20". A two-digit year is the
// latest year with those last digits that is not after `today`'s. An empty text is no date.
[[nodiscard]] TypedDate readBirthDate(const QString& text, const QDate& today);

class BirthDateEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit BirthDateEdit(QWidget* parent = nullptr);

    // The date typed (invalid when none or unreadable) and what is wrong with the text.
    [[nodiscard]] QDate date() const;
    [[nodiscard]] QString problem() const;
    // Shows `date` as ДД.ММ.ГГГГ; an invalid one empties the line.
    void setDate(const QDate& date);
    // The calendar the button opens (created on first use).
    QCalendarWidget* openCalendar();

  private:
    [[nodiscard]] TypedDate read() const;
    QCalendarWidget* calendar_ = nullptr;
};

}  // namespace torvel::app
