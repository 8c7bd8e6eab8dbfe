#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

// "Fornitori": the external suppliers of parts and services (table SUPPLIER).
class TSUPPLIERDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TSUPPLIERDlg(QWidget *parent = nullptr);

    DBEdit *Code;
    DBEdit *Name;
    DBEdit *City;
    DBEdit *Country;
    DBEdit *Phone;
    DBEdit *MobilePhone;
    DBEdit *Fax;
    DBEdit *EMail;
    DBMemo *Description;

protected:
    bool postChecks() override;
};
