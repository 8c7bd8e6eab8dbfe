#pragma once

#include <QPointer>
#include <QValidator>

class QLineEdit;
class QPlainTextEdit;

// The length limit (and upper case) of a single-line field, for the bound fields and every plain
// line edit with a limit.
//
// Text is never dropped without a word:
// - a key typed when the field is full is refused (nothing appears, as in any full field);
// - text pasted or dropped that does not fit is cut to what fits, and the user is told how many
//   characters were left out (a warning, once the paste is over);
// - text longer than the limit that the field already holds (from the row) may be shortened,
//   never lengthened.
class TextLimit : public QValidator {
    Q_OBJECT
public:
    // Installs itself as the validator of `edit`, taking over the line edit's own maxLength
    // (which would cut a paste silently).
    explicit TextLimit(QLineEdit *edit);
    // The TextLimit of a plain line edit, made when it has none.
    static TextLimit *of(QLineEdit *edit);
    // A plain line edit with a limit of `maximum` characters.
    static TextLimit *apply(QLineEdit *edit, int maximum);

    void setMaximum(int maximum) { m_maximum = maximum; }   // 0: none
    int maximum() const { return m_maximum; }
    void setUpperCase(bool upper) { m_upper = upper; }

    State validate(QString &input, int &pos) const override;
    // Shows a text of the program's own (a row's value): never cut, whatever its length.
    void show(const QString &text);

    // "Il testo è troppo lungo: ..." for `dropped` characters left out of a field of `maximum`
    // characters named `field` (its label; may be empty).
    static QString cutMessage(const QString &field, int maximum, int dropped);
    // The name of a field for messages: its accessible name without the label's colon.
    static QString fieldName(const QWidget *field);

private:
    void tell(int dropped) const;

    QPointer<QLineEdit> m_edit;
    QString m_last;   // the text before the change being validated
    int m_maximum = 0;
    bool m_upper = false;
    bool m_showing = false;
};

// The same rule for a multi-line field of `maximum` characters (0: none): typed or pasted text
// beyond the limit is taken out again and the user is told how much, once for each time the
// field reaches its limit.
class MemoLimit : public QObject {
    Q_OBJECT
public:
    explicit MemoLimit(QPlainTextEdit *memo);
    void setMaximum(int maximum) { m_maximum = maximum; }
    int maximum() const { return m_maximum; }

private:
    void onContentsChange(int position, int removed, int added);

    QPlainTextEdit *m_memo;
    int m_maximum = 0;
    int m_from = 0, m_to = 0;   // what the last change inserted
    bool m_cutting = false;
    bool m_told = false;
};
