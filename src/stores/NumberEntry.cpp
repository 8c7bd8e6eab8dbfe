/*
 * Turns typed text into a number and writes it to the bound row only when it differs from the
 * value there. commit() handles the field by itself; in deferred mode unreadable text passes
 * through it, and the caller uses read() and writeValue() instead.
 */
#include "NumberEntry.h"


NumberEntry::NumberEntry(QWidget *parent) : DBEdit(parent) {}

NumberEntry::NumberEntry(RecordSet *set, const QString &field, QWidget *parent) : DBEdit(set, field, parent) {}

bool NumberEntry::read(double *value) const
{
    const FieldDef *def = fieldDef();
    return TypedInput::readNumber(text(), def ? def->numberKind : TypedInput::Kind::Measure, value);
}

bool NumberEntry::writeValue(const QVariant &value)
{
    if (!isWritable())
        return false;
    return write(value);
}

bool NumberEntry::commit(QString *message)
{
    // A field that cannot be written has nothing to commit, so it counts as success; writeValue()
    // answers false in the same case.
    if (!isWritable())
        return true;
    const QString t = text().trimmed();
    if (t.isEmpty())
        return DBEdit::commit(message);   // NULL
    double value = 0;
    if (!read(&value)) {
        if (m_deferred)
            return true;   // the post rule tells
        if (message)
            *message = m_invalid.isEmpty()
                ? QStringLiteral("'%1' non è un numero valido: scrivere ad esempio 2,53.").arg(text())
                : m_invalid;
        return false;
    }
    if (RecordSet::keyText(currentValue()) == RecordSet::keyText(value))
        return true;
    return write(value);
}
