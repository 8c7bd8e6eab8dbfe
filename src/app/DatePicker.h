#pragma once

#include <QDateEdit>
#include <QDateTime>

// A day picker as every window shows one: "dd/MM/yyyy" with a calendar that drops down. A valid
// `first` is the value it starts with (its time of day included, where a window keeps one).
inline QDateEdit *newDatePicker(QWidget *parent, const QDateTime &first = QDateTime())
{
    auto *picker = new QDateEdit(parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    if (first.isValid())
        picker->setDateTime(first);
    return picker;
}
