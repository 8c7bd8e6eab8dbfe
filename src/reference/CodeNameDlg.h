#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

// A table of types that are a code, a name and a description (skills, spare-part types). The
// dialog sets its titles, record set and grid columns, then adds the three fields; Post checks
// the code, that no other row of the table has it, and the name.
class CodeNameDlg : public EditorDialog {
    Q_OBJECT
public:
    DBEdit *Name = nullptr;
    DBEdit *Code = nullptr;
    DBMemo *Description = nullptr;

protected:
    // The code's uniqueness is checked in `table`, leaving out the edited row by `keyColumn`.
    CodeNameDlg(const QString &table, const QString &keyColumn, QWidget *parent);

    // The three fields of the record set, their tab order, the focus rules and the window's size.
    void addCodeNameFields();
    bool postChecks() override;

private:
    QString m_table;
    QString m_keyColumn;
};
