#include "TSKILLdlg.h"

#include "app/RecordGrid.h"
#include "data/DataModule.h"

#include <QPushButton>

TSKILLdlg::TSKILLdlg(QWidget *parent) : EditorDialog(parent)
{
    setObjectName(QStringLiteral("SKILLdlg"));
    setWindowTitle(QStringLiteral("Tipologia OPERATORE"));
    setHeading(QStringLiteral("Inserisci la tipologia di caratteristica che un operatore può avere"));
    setRecordSet(DataModule1->ZQuery_SKILL);

    grid()->addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 110);
    grid()->addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 190);
    grid()->addColumn(QStringLiteral("description"), QStringLiteral("Descrizione"), 240);

    RecordSet *set = recordSet();
    Name = addField(QStringLiteral("Nome:"), new DBEdit(set, QStringLiteral("name")));
    Name->setUpperCase(true);
    Code = addField(QStringLiteral("Codice:"), new DBEdit(set, QStringLiteral("code")));
    Code->setUpperCase(true);
    Code->setMaximumWidth(200);
    Description = addField(QStringLiteral("Descrizione:"), new DBMemo(set, QStringLiteral("description")));

    setTabOrder(Name, Code);
    setTabOrder(Code, Description);
    setTabOrder(Description, okButton());
    setTabOrder(okButton(), cancelButton());

    setInsertFocus(Name);
    setEditFocus(Name);
    resize(600, 500);
}

bool TSKILLdlg::postChecks()
{
    return codeChecks(Code)
        && uniquenessCheck(Code, QStringLiteral("SKILL"), QStringLiteral("code"), QStringLiteral("ID_SK"))
        && requiredCheck(Name, QStringLiteral("Inserire un nome!"));
}

void TSKILLdlg::showEvent(QShowEvent *event)
{
    EditorDialog::showEvent(event);
    // The window keeps the size it first opens with.
    if (minimumSize() != maximumSize())
        setFixedSize(size().expandedTo(minimumSizeHint()));
}
