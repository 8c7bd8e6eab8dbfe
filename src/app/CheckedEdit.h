#pragma once

#include "BoundFields.h"

// The entry field of a number or a time of day that is checked before Post: every number field
// of the program's dialogs. TypedInput says what is valid: a number within the limit of its
// column's kind (a price may carry a euro sign), a time as "9:30" or "9.30".
//
// Text that is not a valid value stays in the field as typed, every character of it, so that
// "1.5" or letters typed by mistake reach the check instead of being dropped. Nothing of it is
// written into the row; either the dialog's post rule refuses it, in its own order and with its
// own message (the rule reads value(), number() or time()), or, where the field is given a
// message of its own, the field refuses it itself when it is left or the row posted. Valid text
// is written as in any entry field.
//
// While the text is the one shown for the row's value, the value is the row's own: a value the
// user did not touch is neither refused nor rounded (one stored before the limits, or with more
// digits than a field shows).
class CheckedEdit : public DBEdit {
    Q_OBJECT
public:
    explicit CheckedEdit(QWidget *parent = nullptr);
    CheckedEdit(RecordSet *set, const QString &field, QWidget *parent = nullptr);

    // The field refuses text that is no valid value itself, with this message (none: the post
    // rule tells).
    void setInvalidMessage(const QString &message) { m_invalid = message; }

    // Nothing typed (for a time: the mask's blanks only).
    bool isEmptyEntry() const { return entryText().isEmpty(); }
    // The value the text stands for: the row's own value while the text is the one shown for
    // it, otherwise the parsed text. False when the text is empty or not valid.
    bool value(QVariant *value) const;
    // Same, as a number or a time.
    bool number(double *value) const;
    bool time(QTime *value) const;
    // Writes a value the post rule read into the row; false when the row refused it (shown).
    bool writeValue(const QVariant &value);

    bool commit(QString *message) override;

    // What the dialogs say of a number in the wrong format.
    static QString formatMessage();

private:
    bool unchanged() const;

    QString m_invalid;
};
