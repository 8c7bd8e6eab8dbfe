#include "DatePicker.h"

#include "Messages.h"
#include "data/Clock.h"
#include "data/TypedInput.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

DatePicker::DatePicker(QWidget *parent) : DatePicker(Clock::today(), parent) {}

DatePicker::DatePicker(const QDate &day, QWidget *parent) : DatePicker(QDateTime(day, QTime(0, 0)), parent) {}

DatePicker::DatePicker(const QDateTime &value, QWidget *parent) : QDateEdit(parent), m_time(value.time())
{
    // The day alone, in UTC: no local midnight that daylight saving or the zone could move.
    setTimeSpec(Qt::UTC);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    QDateEdit::setDate(value.date());
    // A day chosen in the calendar ends a text being typed.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (m_typing)
            endTyping();
    });
}

DatePicker::~DatePicker()
{
    watchWindow(false);
}

void DatePicker::setDate(const QDate &day)
{
    const bool typing = m_typing;
    m_typing = false;
    m_told = false;
    watchWindow(false);
    lineEdit()->blockSignals(false);
    QDateEdit::setDate(day);
    if (typing)
        endTyping();
    if (hasFocus() && !isReadOnly())
        lineEdit()->selectAll();   // a day given to the field being typed into: typing goes over it
}

void DatePicker::setValue(const QDateTime &value)
{
    m_time = value.time();
    setDate(value.date());
}

QString DatePicker::notADayMessage(const QString &text)
{
    return QStringLiteral("'%1' non è una data valida: scrivere la data come 01/11/2026.").arg(text);
}

DatePicker::Read DatePicker::readText(QDate *day) const
{
    const QString text = lineEdit()->text().trimmed();
    if (text.isEmpty())
        return Read::Empty;
    if (TypedInput::readDate(text, day) && *day >= minimumDate() && *day <= maximumDate())
        return Read::Day;
    return Read::NotADay;
}

bool DatePicker::takeWholeDate(const QString &text)
{
    QDate day;
    if (!TypedInput::readDate(text, &day) || day < minimumDate() || day > maximumDate())
        return false;
    setDate(day);
    endTyping();   // shown as the picker shows dates
    return true;
}

void DatePicker::typeText(const QString &text, int cursor)
{
    m_typing = true;
    m_told = false;
    // Shown as typed: until typing ends, the date edit does not follow the text (it would read
    // it as a day, month and year, or put its date back when the cursor moves).
    lineEdit()->blockSignals(true);
    lineEdit()->setText(text);
    lineEdit()->setCursorPosition(cursor);
    watchWindow(true);
    // A whole date just completed at the end of the text is taken at once.
    if (cursor == text.size()) {
        QDate day;
        if (readText(&day) == Read::Day)
            setDate(day);
    }
}

void DatePicker::insertTyped(const QString &text)
{
    QLineEdit *edit = lineEdit();
    QString now = edit->text();
    int at = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        at = edit->selectionStart();
        now.remove(at, int(edit->selectedText().size()));
    }
    now.insert(at, text);
    typeText(now, at + int(text.size()));
}

void DatePicker::endTyping()
{
    m_typing = false;
    m_told = false;
    watchWindow(false);
    lineEdit()->blockSignals(false);
    const QString shown = !specialValueText().isEmpty() && date() == minimumDate() ? specialValueText()
                                                                                  : textFromDateTime(dateTime());
    if (lineEdit()->text() != shown)
        lineEdit()->setText(shown);
}

bool DatePicker::takeTyped(QString *message)
{
    if (!m_typing)
        return true;
    QDate day;
    switch (readText(&day)) {
    case Read::Day:
        setDate(day);
        endTyping();
        return true;
    case Read::Empty:
        // Nothing typed: the day again, or no day where the picker may hold none.
        if (!specialValueText().isEmpty())
            setDate(minimumDate());
        endTyping();
        return true;
    case Read::NotADay:
        break;
    }
    if (message)
        *message = notADayMessage(lineEdit()->text().trimmed());
    return false;
}

bool DatePicker::takeAllTyped(QWidget *root)
{
    const QList<DatePicker *> pickers = root->findChildren<DatePicker *>();
    for (DatePicker *picker : pickers) {
        if (picker->takeTyped())
            continue;
        picker->tell();
        return false;
    }
    return true;
}

bool DatePicker::refuseLeaving(bool now)
{
    if (isReadOnly())
        return false;
    if (!m_typing) {
        // A day, month or year typed in place and left unfinished ("0/03/2025") is a typed text too.
        QDate day;
        const Read read = readText(&day);
        if (read == Read::Day && day == date())
            return false;
        if (read == Read::Empty && !specialValueText().isEmpty() && date() == minimumDate())
            return false;
        m_typing = true;
        lineEdit()->blockSignals(true);
        watchWindow(true);
    }
    if (takeTyped())
        return false;
    if (now)
        tell();
    else
        tellLater();
    return true;
}

void DatePicker::tell()
{
    // The text stays, selected, to be typed over or corrected.
    Messages::warning(notADayMessage(lineEdit()->text().trimmed()), window());
    setFocus(Qt::OtherFocusReason);
    lineEdit()->selectAll();
}

void DatePicker::tellLater()
{
    if (m_told)
        return;
    m_told = true;
    QPointer<DatePicker> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_typing)
            return;
        self->tell();
        if (self)
            self->m_told = false;
    });
}

void DatePicker::watchWindow(bool watch)
{
    if (watch == m_watching)
        return;
    m_watching = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool DatePicker::inside(QObject *object) const
{
    for (; object; object = object->parent())
        if (object == this)
            return true;
    return false;
}

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    // While a text that is not a day is shown, a click or a shortcut elsewhere in the window does
    // nothing but tell the user: nothing may act on the day the picker had before.
    const QEvent::Type type = event->type();
    if (!m_typing || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
                      && type != QEvent::Shortcut))
        return QDateEdit::eventFilter(watched, event);
    QObject *target = watched;
    while (target && !target->isWidgetType())
        target = target->parent();
    auto *widget = static_cast<QWidget *>(target);
    if (!widget || inside(widget) || widget->window() != window() || !isVisible())
        return false;
    if (takeTyped())
        return false;   // a day after all: the click goes on with it
    tellLater();
    return true;
}

bool DatePicker::focusNextPrevChild(bool next)
{
    if (refuseLeaving(true))
        return true;
    // Tab leaves the picker (a date edit would walk its day, month and year first).
    return QWidget::focusNextPrevChild(next);
}

QValidator::State DatePicker::validate(QString &input, int &pos) const
{
    if (m_typing)
        return QValidator::Intermediate;   // shown as typed, read when the picker is left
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
    if (isReadOnly()) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    QLineEdit *edit = lineEdit();
    // A date pasted is taken whatever part of the picker is selected; any other text stays to be
    // corrected.
    if (event->matches(QKeySequence::Paste)) {
        const QString pasted = QGuiApplication::clipboard()->text().trimmed();
        if (!pasted.isEmpty() && !takeWholeDate(pasted))
            typeText(pasted, int(pasted.size()));
        event->accept();
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (refuseLeaving(true)) {
            event->accept();
            return;
        }
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Escape) {
        if (m_typing)
            endTyping();   // the day again
        QDateEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    const bool printable = typed.size() == 1 && typed.at(0).isPrint()
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Ctrl+Canc and the like stay the window's keys.
    const bool erase = (key == Qt::Key_Backspace || key == Qt::Key_Delete)
                       && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));

    if (m_typing) {
        if (printable) {
            insertTyped(typed);
        } else if (erase) {
            QString now = edit->text();
            int at = edit->cursorPosition();
            if (edit->hasSelectedText()) {
                at = edit->selectionStart();
                now.remove(at, int(edit->selectedText().size()));
            } else if (key == Qt::Key_Backspace && at > 0) {
                now.remove(--at, 1);
            } else if (key == Qt::Key_Delete && at < now.size()) {
                now.remove(at, 1);
            }
            typeText(now, at);
        } else if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // A part changes once the text is a day again.
            if (takeTyped())
                QDateEdit::keyPressEvent(event);
        } else if (event->matches(QKeySequence::SelectAll)) {
            edit->selectAll();
        } else if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End) {
            // Moving along the text, Shift selecting: as in any text field.
            const bool mark = event->modifiers() & Qt::ShiftModifier;
            if (key == Qt::Key_Left)
                edit->cursorBackward(mark);
            else if (key == Qt::Key_Right)
                edit->cursorForward(mark);
            else if (key == Qt::Key_Home)
                edit->home(mark);
            else
                edit->end(mark);
        } else {
            event->ignore();   // the window's keys (a modifier alone changes nothing)
            return;
        }
        event->accept();
        return;
    }

    const bool wholeSelected = edit->hasSelectedText() && edit->selectedText() == edit->text();
    if (wholeSelected && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down
                          || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        // The arrows start from the day, as after a click on it.
        setCurrentSectionIndex(0);
    }
    if (printable && (wholeSelected || !edit->hasSelectedText())) {
        // A date typed starts afresh, over the whole date or where the cursor was put.
        typeText(typed, 1);
        event->accept();
        return;
    }
    if (printable || erase) {
        // Over the day, the month or the year selected, or erasing: the text is edited as typed
        // from then on (a day 32 is shown as typed, and refused when the picker is left).
        m_typing = true;
        lineEdit()->blockSignals(true);
        keyPressEvent(event);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void DatePicker::focusInEvent(QFocusEvent *event)
{
    if (m_typing) {
        // The text typed stays as it is (the date edit would show its date again).
        QCoreApplication::sendEvent(lineEdit(), event);
        QWidget::focusInEvent(event);
        return;
    }
    QDateEdit::focusInEvent(event);
    // Reached from the keyboard or by the window (a new row's first field), the whole date is
    // selected: a date typed goes over it. A click leaves the cursor where it was put.
    const Qt::FocusReason reason = event->reason();
    if (!isReadOnly() && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
        lineEdit()->selectAll();
}

void DatePicker::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Another application or the calendar: the text stays as typed, nothing is said yet.
    const bool away = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    if (!away)
        refuseLeaving(false);
    if (m_typing) {
        QCoreApplication::sendEvent(lineEdit(), event);
        QWidget::focusOutEvent(event);
        return;
    }
    QDateEdit::focusOutEvent(event);
}

void DatePicker::hideEvent(QHideEvent *event)
{
    if (m_typing)
        endTyping();   // a window closed (Esc, Cancel) gives the day back
    QDateEdit::hideEvent(event);
}

void DatePicker::wheelEvent(QWheelEvent *event)
{
    if (m_typing) {
        event->accept();
        return;
    }
    QDateEdit::wheelEvent(event);
}

void DatePicker::stepBy(int steps)
{
    if (m_typing && !takeTyped())
        return;
    QDateEdit::stepBy(steps);
}
