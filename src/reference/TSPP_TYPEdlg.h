#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

// "Tipologia PARTE DI RICAMBIO": the spare-part types (table SPP_TYPE). No record counter.
class TSPP_TYPEdlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TSPP_TYPEdlg(QWidget *parent = nullptr);

    DBEdit *Name;
    DBEdit *Code;
    DBMemo *Description;

protected:
    bool postChecks() override;
};
