#pragma once

#include "CodeNameDlg.h"

// "Tipologia PARTE DI RICAMBIO": the spare-part types (table SPP_TYPE). No record counter.
class TSPP_TYPEdlg : public CodeNameDlg {
    Q_OBJECT
public:
    explicit TSPP_TYPEdlg(QWidget *parent = nullptr);
};
