/*
 * Builds the editor of the variables and checks them before they are posted. The constructor sets
 * the record set, then binds the grid columns and the three fields to it. In postChecks the name
 * takes the place a code has in other editors, so it is the name that must be unique.
 */
#include "TP_VARIABLEDlg.h"

#include "app/RecordGrid.h"
#include "data/DataModule.h"

#include <QPushButton>

TP_VARIABLEDlg::TP_VARIABLEDlg(QWidget *parent) : EditorDialog(parent)
{
    setObjectName(QStringLiteral("P_VARIABLEDlg"));
    setWindowTitle(QStringLiteral("Variabili caratteristiche"));
    setRecordSet(DataModule1->ZQuery_P_VARIABLE);
    setCounterShown(false);

    grid()->addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 300);
    grid()->addColumn(QStringLiteral("symbol"), QStringLiteral("Simbolo"), 100);

    RecordSet *set = recordSet();
    Name = addField(QStringLiteral("Nome:"), new DBEdit(set, QStringLiteral("name")));
    Name->setUpperCase(true);
    Symbol = addField(QStringLiteral("Simbolo:"), new DBEdit(set, QStringLiteral("symbol")));
    Symbol->setMaxLength(6);   // letters keep their case: "mm" is not "MM"
    Symbol->setMaximumWidth(120);
    Description = addField(QStringLiteral("Descrizione:"), new DBMemo(set, QStringLiteral("description")));

    setTabChain({Name, Symbol, Description, okButton(), cancelButton()});

    setEditFocus(Name);
    resize(560, 480);
}

bool TP_VARIABLEDlg::postChecks()
{
    const QString message = QStringLiteral("Inserire un nome valido!");
    // The uniqueness check comes last, so it runs only when name and symbol have both passed;
    // those two share one message.
    return requiredCheck(Name, message)
        && requiredCheck(Symbol, message)
        && uniquenessCheck(Name, QStringLiteral("P_VARIABLE"), QStringLiteral("name"), QStringLiteral("ID_VAR"),
                           QStringLiteral("Il nome inserito è gia in uso!"));
}
