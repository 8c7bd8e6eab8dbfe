/*
 * Turns the text of a number or time field into a value and writes it to the row on commit. Blank
 * text goes to DBEdit; the rest passes through value(), which number() and time() share, so a post
 * rule and commit() read the same text alike.
 */
#include "CheckedEdit.h"

#include "data/TypedInput.h"

CheckedEdit::CheckedEdit(QWidget *parent) : DBEdit(parent) {}

CheckedEdit::CheckedEdit(RecordSet *set, const QString &field, QWidget *parent) : DBEdit(set, field, parent) {}

QString CheckedEdit::formatMessage()
{
    return QStringLiteral("Formato non corretto! es: 2,53 per Due virgola cinquantatre");
}

bool CheckedEdit::unchanged() const
{
    // A NULL row value never counts as unchanged, so text typed over it is parsed.
    return !currentValue().isNull() && entryText() == currentEditText();
}

bool CheckedEdit::value(QVariant *value) const
{
    const FieldDef *def = fieldDef();
    if (!def || isEmptyEntry())
        return false;
    // Must come before parsing: a stored 2.537 shown as 2,54 would otherwise come back as 2.54.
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

bool CheckedEdit::writeValue(const QVariant &value)
{
    return write(value);
}

bool CheckedEdit::commit(QString *message)
{
    if (!isWritable())
        return true;
    // Nothing typed, or blanks only: NULL, and the dialog's "empty" check speaks.
    if (entryText().trimmed().isEmpty())
        return DBEdit::commit(message);
    QVariant v;
    if (!value(&v)) {
        // True here does not mean valid: nothing was written and the row keeps its earlier value,
        // so the post rule must test value(), number() or time() itself.
        if (m_invalid.isEmpty())
            return true;   // left to the post rule
        if (message)
            *message = m_invalid;
        return false;
    }
    if (v != currentValue() && !write(v)) {   // untouched text stands for the row's own value
        if (message)
            message->clear();   // the error has been shown
        return false;
    }
    return true;
}
