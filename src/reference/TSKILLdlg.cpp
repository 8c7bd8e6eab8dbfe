/*
 * Sets up the skills editor on top of CodeNameDlg: the constructor supplies titles, record set and
 * columns, and showEvent later fixes the window's size.
 */
#include "TSKILLdlg.h"

#include "app/RecordGrid.h"
#include "data/DataModule.h"

TSKILLdlg::TSKILLdlg(QWidget *parent) : CodeNameDlg(QStringLiteral("SKILL"), QStringLiteral("ID_SK"), parent)
{
    setObjectName(QStringLiteral("SKILLdlg"));
    setWindowTitle(QStringLiteral("Tipologia OPERATORE"));
    setHeading(QStringLiteral("Inserisci la tipologia di caratteristica che un operatore può avere"));
    setRecordSet(DataModule1->ZQuery_SKILL);

    grid()->addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 110);
    grid()->addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 190);
    grid()->addColumn(QStringLiteral("description"), QStringLiteral("Descrizione"), 240);

    addCodeNameFields();
}

void TSKILLdlg::showEvent(QShowEvent *event)
{
    // The base runs first, so size() is read after it. Fixing the size makes minimum and maximum
    // equal, so later shows skip the step.
    CodeNameDlg::showEvent(event);
    // The window keeps the size it first opens with.
    if (minimumSize() != maximumSize())
        setFixedSize(size().expandedTo(minimumSizeHint()));
}
