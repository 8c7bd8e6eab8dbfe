#include "TextLimit.h"

#include "Messages.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

namespace {

// The part of `after` that an edit of `before` inserted: [*from, *from + length).
int insertedPart(const QString &before, const QString &after, int *from)
{
    const int shorter = int(qMin(before.size(), after.size()));
    int prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    *from = prefix;
    return int(after.size()) - prefix - suffix;
}

void warnLater(QWidget *field, const QString &message)
{
    // Once the edit is over: a message box in the middle of the field's own change would
    // interrupt it.
    QPointer<QWidget> guard(field);
    QTimer::singleShot(0, field, [guard, message] {
        if (guard)
            Messages::warning(message, guard->window());
    });
}

} // namespace

TextLimit::TextLimit(QLineEdit *edit) : QValidator(edit), m_edit(edit), m_last(edit->text())
{
    // The line edit's own limit becomes this one's.
    const int unlimited = QLineEdit().maxLength();
    if (edit->maxLength() < unlimited)
        m_maximum = edit->maxLength();
    edit->setMaxLength(unlimited);
    edit->setValidator(this);
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_last = text; });
}

TextLimit *TextLimit::of(QLineEdit *edit)
{
    if (auto *limit = qobject_cast<TextLimit *>(const_cast<QValidator *>(edit->validator())))
        return limit;
    return new TextLimit(edit);
}

TextLimit *TextLimit::apply(QLineEdit *edit, int maximum)
{
    TextLimit *limit = of(edit);
    limit->setMaximum(maximum);
    return limit;
}

QValidator::State TextLimit::validate(QString &input, int &pos) const
{
    if (m_upper)
        for (int i = 0; i < input.size(); ++i)
            input[i] = input.at(i).toUpper();
    if (m_showing || m_maximum <= 0 || input.size() <= m_maximum || input.size() <= m_last.size())
        return Acceptable;   // the program's own text, within the limit, or a longer text made shorter
    int from = 0;
    const int inserted = insertedPart(m_last, input, &from);
    if (inserted <= 1)
        return Invalid;      // a key typed into a full field
    // Pasted or dropped: keep what fits, tell what was left out.
    const int allowed = int(qMax<qsizetype>(m_maximum, m_last.size()));
    const int excess = int(input.size()) - allowed;
    const int kept = inserted - excess;
    input.remove(from + kept, excess);
    pos = from + kept;
    tell(excess);
    return Acceptable;
}

void TextLimit::show(const QString &text)
{
    m_showing = true;
    if (m_edit)
        m_edit->setText(text);
    m_showing = false;
}

void TextLimit::tell(int dropped) const
{
    if (m_edit)
        warnLater(m_edit, cutMessage(fieldName(m_edit), m_maximum, dropped));
}

QString TextLimit::cutMessage(const QString &field, int maximum, int dropped)
{
    QString text = field.isEmpty()
        ? QStringLiteral("Il testo è troppo lungo: il campo contiene al massimo %1 caratteri.").arg(maximum)
        : QStringLiteral("Il testo è troppo lungo: il campo \"%1\" contiene al massimo %2 caratteri.").arg(field).arg(maximum);
    text += dropped == 1 ? QStringLiteral(" L'ultimo carattere non è stato inserito.")
                         : QStringLiteral(" Gli ultimi %1 caratteri non sono stati inseriti.").arg(dropped);
    return text;
}

QString TextLimit::fieldName(const QWidget *field)
{
    QString name = field->accessibleName().trimmed();
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

// ---- MemoLimit -------------------------------------------------------------------------------

MemoLimit::MemoLimit(QPlainTextEdit *memo) : QObject(memo), m_memo(memo)
{
    // Connected before the memo's own handlers, so they see the text once it fits.
    connect(memo->document(), &QTextDocument::contentsChange, this, &MemoLimit::onContentsChange);
    connect(memo, &QPlainTextEdit::textChanged, this, [this] {
        const int from = m_from, to = m_to;
        m_from = m_to = 0;
        if (m_cutting || m_maximum <= 0)
            return;
        const int size = int(m_memo->document()->characterCount()) - 1;
        if (size < m_maximum)
            m_told = false;
        const int end = qMin(to, size);
        const int cut = qMin(size - m_maximum, end - from);
        if (cut <= 0)
            return;
        // What this change inserted beyond the limit goes; the memo's own handlers see the
        // shortened text (the removal is a change of its own).
        QTextCursor cursor(m_memo->document());
        cursor.setPosition(end - cut);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        m_cutting = true;
        cursor.removeSelectedText();
        m_cutting = false;
        if (!m_told) {
            m_told = true;
            warnLater(m_memo, TextLimit::cutMessage(TextLimit::fieldName(m_memo), m_maximum, cut));
        }
    });
}

void MemoLimit::onContentsChange(int position, int, int added)
{
    if (m_cutting)
        return;
    m_from = position;
    m_to = position + added;
}
