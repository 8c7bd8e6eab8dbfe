/*
 * Turns typed text into a number or a time through value(), which number(), time() and commit()
 * all share, so that the check and the write agree on what the text means.
 */
#include "CheckedEdit.h"

#include "data/TypedInput.h"

CheckedEdit::CheckedEdit(RecordSet *set, const QString &field, QWidget *parent) : DBEdit(set, field, parent) {}

bool CheckedEdit::unchanged() const
{
    // If a stored 2.456 is shown as 2,46, untouched text still yields 2.456 rather than the
    // rounded figure. A null value never counts as unchanged.
    return !currentValue().isNull() && entryText() == currentEditText();
}

bool CheckedEdit::value(QVariant *value) const
{
    const FieldDef *def = fieldDef();
    if (!def || isEmptyEntry())
        return false;
    if (unchanged()) {
        *value = currentValue();
        return true;
    }
    if (def->type == FieldType::Time) {
        QTime t;
        if (!TypedInput::readTime(entryText(), &t))
            return false;
        *value = t;
        return true;
    }
    double d = 0;
    if (!TypedInput::readNumber(entryText(), def->numberKind, &d))
        return false;
    *value = d;
    return true;
}

bool CheckedEdit::number(double *value) const
{
    QVariant v;
    if (!this->value(&v))
        return false;
    *value = v.toDouble();
    return true;
}

bool CheckedEdit::time(QTime *value) const
{
    QVariant v;
    if (!this->value(&v))
        return false;
    *value = v.toTime();
    return true;
}

bool CheckedEdit::commit(QString *message)
{
    if (!isWritable())
        return true;
    if (isEmptyEntry())
        return DBEdit::commit(message);   // NULL: the dialog's "empty" check speaks
    QVariant v;
    if (unchanged() || !value(&v))
        return true;   // nothing new to write, or left to the dialog's check
    // Typing 2,50 over 2,5 changes the text but not the value, so the row is not written.
    if (v != currentValue() && !write(v)) {
        if (message)
            message->clear();   // the error has been shown
        return false;
    }
    return true;
}
