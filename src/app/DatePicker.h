#pragma once

#include <QDateEdit>
#include <QDateTime>

// The date picker of every window: "dd/MM/yyyy" with a calendar that drops down.
//
// Keyboard: Tab and Shift+Tab leave the picker in one step, as they leave every other field; the
// arrow keys move between day, month and year (Left, Right) and change the part under the cursor
// (Up, Down). A whole date typed over the selected date ("01/11/2026", "1/11/2026", "1.11.2026")
// or pasted is taken as it reads (TypedInput::readDate); a text that is not a date when the
// picker is left is refused with a warning, and the picker keeps the date it had.
//
// A picker may hold a time of day beside its day (a period's start and end): choosing another
// day keeps it.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);   // today
    explicit DatePicker(const QDate &day, QWidget *parent = nullptr);
    explicit DatePicker(const QDateTime &value, QWidget *parent = nullptr);

    QTime timeOfDay() const { return m_time; }
    // The day shown with the time of day held.
    QDateTime value() const { return QDateTime(date(), m_time); }

protected:
    bool focusNextPrevChild(bool next) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool takeWholeDate(const QString &text);
    bool isStartOfDate(const QString &text) const;

    QTime m_time;
    bool m_typing = false;   // a whole date being typed over the one shown
};

// A picker as every window shows one; a valid `first` is the value it starts with (its time of
// day included, where a window keeps one).
inline DatePicker *newDatePicker(QWidget *parent, const QDateTime &first = QDateTime())
{
    return first.isValid() ? new DatePicker(first, parent) : new DatePicker(parent);
}
