#include "TSPP_TYPEdlg.h"

#include "app/RecordGrid.h"
#include "data/DataModule.h"

#include <QPushButton>

TSPP_TYPEdlg::TSPP_TYPEdlg(QWidget *parent) : EditorDialog(parent)
{
    setObjectName(QStringLiteral("SPP_TYPEdlg"));
    setWindowTitle(QStringLiteral("Tipologia PARTE DI RICAMBIO"));
    setHeading(QStringLiteral("Inserisci la tipologia di caratteristica che una parte di ricambio può avere"));
    setRecordSet(DataModule1->ZQuerySPP_TYPE);
    setCounterShown(false);

    grid()->addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 140);
    grid()->addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 300);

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

bool TSPP_TYPEdlg::postChecks()
{
    return codeChecks(Code)
        && uniquenessCheck(Code, QStringLiteral("SPP_TYPE"), QStringLiteral("code"), QStringLiteral("ID_SPPTP"))
        && requiredCheck(Name, QStringLiteral("Inserire un nome!"));
}
