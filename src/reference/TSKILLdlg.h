#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

// "Tipologia OPERATORE": the operators' specialisations (table SKILL). A window of fixed size.
class TSKILLdlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TSKILLdlg(QWidget *parent = nullptr);

    DBEdit *Name;
    DBEdit *Code;
    DBMemo *Description;

protected:
    bool postChecks() override;
    void showEvent(QShowEvent *event) override;
};
