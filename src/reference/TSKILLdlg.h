#pragma once

#include "CodeNameDlg.h"

// "Tipologia OPERATORE": the operators' specialisations (table SKILL). A window of fixed size.
class TSKILLdlg : public CodeNameDlg {
    Q_OBJECT
public:
    explicit TSKILLdlg(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};
