#pragma once

#include <QDateEdit>
#include <QDateTime>

// The date picker of every window: "dd/MM/yyyy" with a calendar that drops down.
//
// A day is held as a day: the picker keeps its date in UTC, where every day has 24 hours, and
// never turns it into a local midnight and back, so it shows the same day in every time zone and
// on the days daylight saving starts and ends.
//
// Keyboard: Tab and Shift+Tab leave the picker in one step, as they leave every other field; the
// arrow keys move between day, month and year (Left, Right) and change the part under the cursor
// (Up, Down). Whatever is typed is kept as typed: a whole date typed over the selected date
// ("01/11/2026", "1/11/2026", "1.11.2026"), typed after clearing the picker, or pasted, is taken
// as it reads (TypedInput::readDate); digits typed over the day, the month or the year change
// that part. A text that is not a day is never dropped, cut or replaced by another day: leaving
// the picker (Tab, Invio, a click elsewhere in the window) tells the user so, and the text stays
// in the picker, with the focus, for correction. Nothing else in the window reacts meanwhile;
// Esc gives the day back. A picker left empty shows its day again (or no day, where a picker may
// have none).
//
// A picker may hold a time of day beside its day (a period's start and end): choosing another
// day keeps it.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);   // today
    explicit DatePicker(const QDate &day, QWidget *parent = nullptr);
    explicit DatePicker(const QDateTime &value, QWidget *parent = nullptr);
    ~DatePicker() override;

    QTime timeOfDay() const { return m_time; }
    // The day shown with the time of day held (local time).
    QDateTime value() const { return QDateTime(date(), m_time); }

    // Shows `day`; a text being typed is dropped.
    void setDate(const QDate &day);
    // The time of day held beside the day.
    void setValue(const QDateTime &value);

    // True while the picker shows a text typed that is not its day (yet).
    bool isTyping() const { return m_typing; }
    // Takes the text typed when it is a day (or empty); false with the message for the user
    // when it is not one, the text kept.
    bool takeTyped(QString *message = nullptr);
    // The first picker under `root` holding a typed text that is not a day: the user is told,
    // the focus goes there, false. Every post runs it (BoundField::commitAll).
    static bool takeAllTyped(QWidget *root);
    static QString notADayMessage(const QString &text);

protected:
    bool focusNextPrevChild(bool next) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void stepBy(int steps) override;

private:
    enum class Read { Day, Empty, NotADay };
    Read readText(QDate *day) const;
    bool takeWholeDate(const QString &text);
    void typeText(const QString &text, int cursor);
    void insertTyped(const QString &text);
    void endTyping();
    bool refuseLeaving(bool now);
    void tell();
    void tellLater();
    void watchWindow(bool watch);
    bool inside(QObject *object) const;

    QTime m_time;
    bool m_typing = false;    // the line edit shows a text as typed, not the picker's date
    bool m_told = false;      // the user has been told about the text shown
    bool m_watching = false;  // clicks and shortcuts elsewhere in the window are held back
};

// A picker as every window shows one; a valid `first` is the value it starts with (its time of
// day included, where a window keeps one).
inline DatePicker *newDatePicker(QWidget *parent, const QDateTime &first = QDateTime())
{
    return first.isValid() ? new DatePicker(first, parent) : new DatePicker(parent);
}
