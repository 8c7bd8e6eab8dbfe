/*
 * Holds the part shared by the editors of code, name and description tables. The constructor only
 * stores the table and key column; a subclass sets its record set, then calls addCodeNameFields,
 * and postChecks later hands the stored names to the duplicate check.
 */
#include "CodeNameDlg.h"

#include <QPushButton>

CodeNameDlg::CodeNameDlg(const QString &table, const QString &keyColumn, QWidget *parent)
    : EditorDialog(parent), m_table(table), m_keyColumn(keyColumn)
{
}

void CodeNameDlg::addCodeNameFields()
{
    // Read once and bound to all three editors, so setRecordSet must come before this call.
    RecordSet *set = recordSet();
    Name = addField(QStringLiteral("Nome:"), new DBEdit(set, QStringLiteral("name")));
    Name->setUpperCase(true);
    Code = addField(QStringLiteral("Codice:"), new DBEdit(set, QStringLiteral("code")));
    Code->setUpperCase(true);
    Code->setMaximumWidth(200);
    Description = addField(QStringLiteral("Descrizione:"), new DBMemo(set, QStringLiteral("description")));

    setTabChain({Name, Code, Description, okButton(), cancelButton()});

    setInsertFocus(Name);
    setEditFocus(Name);
    resize(600, 500);
}

bool CodeNameDlg::postChecks()
{
    return codeChecks(Code)
        && uniquenessCheck(Code, m_table, QStringLiteral("code"), m_keyColumn)
        && requiredCheck(Name, QStringLiteral("Inserire un nome!"));
}
