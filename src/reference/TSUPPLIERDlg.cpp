/*
 * Builds the suppliers' editor and checks its entries. The constructor installs the record set,
 * then adds grid columns and editors bound to it, so that order has to stay. The grid shows five
 * of the columns, and the rest can be seen only in the fields. postChecks asks for a valid, unused
 * code and then a name.
 */
#include "TSUPPLIERDlg.h"

#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"

#include <QPushButton>

TSUPPLIERDlg::TSUPPLIERDlg(QWidget *parent) : EditorDialog(parent)
{
    setObjectName(QStringLiteral("SUPPLIERDlg"));
    setWindowTitle(QStringLiteral("Fornitori"));
    setRecordSet(DataModule1->ZQuery_SUPPLIER);
    counter()->setObjectName(QStringLiteral("Records"));
    counter()->setDesignText(QStringLiteral("Records"));

    grid()->addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 90);
    grid()->addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 200);
    grid()->addColumn(QStringLiteral("phone"), QStringLiteral("Telefono"), 110);
    grid()->addColumn(QStringLiteral("fax"), QStringLiteral("Fax"), 110);
    grid()->addColumn(QStringLiteral("e_mail"), QString(), 160);

    RecordSet *set = recordSet();
    // Adds one text editor bound to `column`; `upper` decides whether its text is turned to upper
    // case.
    auto text = [this, set](const char *label, const char *column, bool upper) {
        auto *edit = addField(QString::fromUtf8(label), new DBEdit(set, QLatin1String(column)));
        edit->setUpperCase(upper);
        return edit;
    };
    Code = text("Codice:", "code", true);
    Name = text("Ragione sociale:", "name", true);
    City = text("Indirizzo:", "city", true);
    Country = text("Nazione:", "country", true);
    Phone = text("Telefono:", "phone", true);
    MobilePhone = text("Cellulare:", "mobile_phone", true);
    Fax = text("Fax:", "fax", true);
    EMail = text("E-Mail:", "e_mail", false);   // addresses keep their letter case
    EMail->setMaxLength(20);
    Description = addField(QStringLiteral("Descrizione:"), new DBMemo(set, QStringLiteral("description")));

    Code->setMaximumWidth(200);
    // Only the width on screen is limited here; how many characters a field accepts is a separate
    // setting, as for EMail above.
    for (DBEdit *shortField : {Phone, MobilePhone, Fax, EMail})
        shortField->setMaximumWidth(220);

    setTabChain({Code, Name, City, Country, Phone, MobilePhone, Fax, EMail, Description, okButton(), cancelButton()});

    setInsertFocus(Code);
    setEditFocus(Code);
    resize(720, 680);
}

bool TSUPPLIERDlg::postChecks()
{
    // ID_SUP identifies the edited row, so that a supplier saved with its code unchanged is not
    // taken for a duplicate of itself.
    return codeChecks(Code)
        && uniquenessCheck(Code, QStringLiteral("SUPPLIER"), QStringLiteral("code"), QStringLiteral("ID_SUP"))
        && requiredCheck(Name, QStringLiteral("Inserire una ragione sociale!"));
}
