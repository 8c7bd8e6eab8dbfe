#pragma once

#include "app/BoundFields.h"

// An entry field for a number or a time of day whose text the dialog checks itself before Post,
// with its own messages and in its own order (TypedInput says what is valid: a number within
// the limit of its column's kind, a time as "9:30" or "9.30").
//
// Text that is not a valid value stays in the field as typed: nothing is written into the row
// and nothing is said when the field is left; the dialog's check refuses it at Post with its
// message. Like every number field it takes every character, so that "1.5" or letters typed by
// mistake reach that check instead of being dropped silently. Valid text is written as in any
// entry field.
class CheckedEdit : public DBEdit {
    Q_OBJECT
public:
    CheckedEdit(RecordSet *set, const QString &field, QWidget *parent = nullptr);

    // Nothing typed (for a time: the mask's blanks only).
    bool isEmptyEntry() const { return entryText().isEmpty(); }
    // The value the text stands for: the row's own value while the text is the one shown for
    // it, otherwise the parsed text. False when the text is empty or not valid.
    bool value(QVariant *value) const;
    // Same, as a number or a time.
    bool number(double *value) const;
    bool time(QTime *value) const;

    bool commit(QString *message) override;

private:
    bool unchanged() const;
};
