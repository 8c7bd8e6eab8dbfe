#pragma once

#include "app/BoundFields.h"
#include "app/EditorDialog.h"

// "Variabili caratteristiche": the measurable properties that describe spare parts (table
// P_VARIABLE). A variable has no code: its name identifies it. No insert rule, no record counter.
class TP_VARIABLEDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TP_VARIABLEDlg(QWidget *parent = nullptr);

    DBEdit *Name;
    DBEdit *Symbol;
    DBMemo *Description;

protected:
    bool postChecks() override;
};
