/*
 * Sets up the spare-part types editor: it gives CodeNameDlg the table and key for the duplicate
 * check, then its own titles, record set and columns.
 */
#include "TSPP_TYPEdlg.h"

#include "app/RecordGrid.h"
#include "data/DataModule.h"

TSPP_TYPEdlg::TSPP_TYPEdlg(QWidget *parent)
    : CodeNameDlg(QStringLiteral("SPP_TYPE"), QStringLiteral("ID_SPPTP"), parent)
{
    setObjectName(QStringLiteral("SPP_TYPEdlg"));
    setWindowTitle(QStringLiteral("Tipologia PARTE DI RICAMBIO"));
    setHeading(QStringLiteral("Inserisci la tipologia di caratteristica che una parte di ricambio può avere"));
    setRecordSet(DataModule1->ZQuerySPP_TYPE);
    setCounterShown(false);

    grid()->addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 140);
    grid()->addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 300);

    // Comes after setRecordSet, since the fields bind to the current record set.
    addCodeNameFields();
}
