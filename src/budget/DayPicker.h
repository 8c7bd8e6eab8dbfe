#pragma once

#include <QDateEdit>

// A date picker that shows and takes a day (dd/MM/yyyy, with a calendar) and may hold a time of
// day beside it, which choosing another day keeps. Tab leaves the picker, as it leaves every
// other field of a form; the arrow keys move between day, month and year.
class DayPicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DayPicker(const QDate &day, QWidget *parent = nullptr);
    DayPicker(const QDateTime &value, QWidget *parent = nullptr);

    QTime timeOfDay() const { return m_time; }
    // The day shown with the time of day held.
    QDateTime value() const { return QDateTime(date(), m_time); }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    QTime m_time;
};
