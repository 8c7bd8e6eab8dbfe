/*
 * Sets up a date edit that shows only the day and keeps the time aside.
 */
#include "DayPicker.h"

DayPicker::DayPicker(const QDate &day, QWidget *parent) : DayPicker(QDateTime(day, QTime(0, 0)), parent) {}

DayPicker::DayPicker(const QDateTime &value, QWidget *parent) : QDateEdit(value.date(), parent), m_time(value.time())
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
}

bool DayPicker::focusNextPrevChild(bool next)
{
    // Skips QDateTimeEdit's own version, which would first step through day, month and year.
    return QWidget::focusNextPrevChild(next);
}
