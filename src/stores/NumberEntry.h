#pragma once

#include "app/BoundFields.h"

// A number field of the store's dialogs. It reads what is typed as every number field does
// (TypedInput, with the limit of its column's kind; a price may carry a euro sign), and either
// refuses bad text itself with its own message when the field is left or the row posted, or —
// deferred — leaves bad text in the field for the dialog's post rule, which checks the field in
// its own order with its own message and then writes the value (writeValue()).
class NumberEntry : public DBEdit {
    Q_OBJECT
public:
    explicit NumberEntry(QWidget *parent = nullptr);
    NumberEntry(RecordSet *set, const QString &field, QWidget *parent = nullptr);

    void setDeferred(bool deferred) { m_deferred = deferred; }
    bool isDeferred() const { return m_deferred; }
    // The message for text that is not a number (not deferred).
    void setInvalidMessage(const QString &message) { m_invalid = message; }

    // Reads the field's text; false when it is not a number.
    bool read(double *value) const;
    // Writes a value read by the post rule into the row; false when the row refused it.
    bool writeValue(const QVariant &value);

    bool commit(QString *message) override;

private:
    bool m_deferred = false;
    QString m_invalid;
};
