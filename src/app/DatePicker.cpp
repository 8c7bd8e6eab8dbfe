#include "DatePicker.h"

#include "Messages.h"
#include "data/TypedInput.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

DatePicker::DatePicker(QWidget *parent) : DatePicker(QDate::currentDate(), parent) {}

DatePicker::DatePicker(const QDate &day, QWidget *parent) : DatePicker(QDateTime(day, QTime(0, 0)), parent) {}

DatePicker::DatePicker(const QDateTime &value, QWidget *parent) : QDateEdit(value.date(), parent), m_time(value.time())
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    setDateTime(value);
}

bool DatePicker::focusNextPrevChild(bool next)
{
    // Tab leaves the picker (a date edit would walk its day, month and year first).
    return QWidget::focusNextPrevChild(next);
}

bool DatePicker::takeWholeDate(const QString &text)
{
    QDate day;
    if (!TypedInput::readDate(text, &day) || day < minimumDate() || day > maximumDate())
        return false;
    m_typing = false;
    setDate(day);
    lineEdit()->setText(textFromDateTime(dateTime()));   // shown as the picker shows dates
    return true;
}

bool DatePicker::isStartOfDate(const QString &text) const
{
    // Digits and separators that a whole date can still grow from: "0", "01/1", "1/11/20".
    int parts[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    int part = 0;
    for (const QChar c : text) {
        if (c.isDigit()) {
            parts[part] = parts[part] * 10 + c.digitValue();
            if (++lengths[part] > (part == 2 ? 3 : 2))   // a fourth digit of the year makes it whole
                return false;
        } else if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-')) {
            if (part == 2 || lengths[part] == 0)
                return false;
            ++part;
        } else {
            return false;
        }
    }
    auto fits = [&](int i, int most) { return lengths[i] < 2 || (parts[i] >= 1 && parts[i] <= most); };
    return fits(0, 31) && fits(1, 12);
}

QValidator::State DatePicker::validate(QString &input, int &pos) const
{
    QString text = input;
    int at = pos;
    const QValidator::State own = QDateEdit::validate(text, at);
    if (own == QValidator::Acceptable) {
        input = text;
        pos = at;
        return own;
    }
    // A whole date written in another form ("1/11/2026", "1.11.2026", pasted over the selected
    // date from the context menu), shown as the picker shows dates.
    QDate day;
    if (TypedInput::readDate(input, &day) && day >= minimumDate() && day <= maximumDate()) {
        input = day.toString(displayFormat());
        pos = int(input.size());
        return QValidator::Acceptable;
    }
    input = text;
    pos = at;
    return own;
}

void DatePicker::keyPressEvent(QKeyEvent *event)
{
    // A whole date pasted is taken whatever part of the picker is selected.
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        const QString pasted = QGuiApplication::clipboard()->text().trimmed();
        if (takeWholeDate(pasted)) {
            event->accept();
            return;
        }
        if (!pasted.isEmpty()) {
            Messages::warning(QStringLiteral("'%1' non è una data valida: scrivere la data come 01/11/2026.").arg(pasted),
                              window());
            event->accept();
            return;
        }
    }
    // A date typed over the whole selected date, or going on with one: taken as a whole once
    // its year has four digits (a date edit would spread the keys over day, month and year).
    const QString typed = event->text();
    const bool dateChar = typed.size() == 1
        && (typed.at(0).isDigit() || typed == QLatin1String("/") || typed == QLatin1String(".")
            || typed == QLatin1String("-"));
    const bool wholeSelected = lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text();
    if (!isReadOnly() && (m_typing || (wholeSelected && dateChar))) {
        if (dateChar || event->key() == Qt::Key_Backspace) {
            QString next = m_typing ? lineEdit()->text() : QString();
            if (dateChar)
                next += typed;
            else
                next.chop(1);
            if (takeWholeDate(next)) {
                m_typing = false;
            } else if (isStartOfDate(next)) {
                // Shown as typed; the date edit must not read it as a day, month and year yet.
                m_typing = true;
                const QSignalBlocker quiet(lineEdit());
                lineEdit()->setText(next);
            }
            event->accept();
            return;
        }
        m_typing = false;   // any other key ends the typing (Tab leaves, with the check below)
    }
    QDateEdit::keyPressEvent(event);
}

void DatePicker::focusOutEvent(QFocusEvent *event)
{
    // A text that is not a date, left behind: the picker goes back to its date and says so.
    QString text = lineEdit()->text();
    int pos = 0;
    QDate day;
    const bool unfinished = !isReadOnly() && text != specialValueText()
        && QDateEdit::validate(text, pos) != QValidator::Acceptable && !TypedInput::readDate(text, &day);
    const QString typed = lineEdit()->text();
    m_typing = false;
    QDateEdit::focusOutEvent(event);
    if (!unfinished || typed.trimmed().isEmpty())
        return;
    QPointer<DatePicker> self(this);
    QTimer::singleShot(0, this, [self, typed] {
        if (!self)
            return;
        Messages::warning(QStringLiteral("'%1' non è una data valida: scrivere la data come 01/11/2026.").arg(typed),
                          self->window());
        self->setFocus();
    });
}
