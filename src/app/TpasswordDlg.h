#pragma once

#include "CmmsDialog.h"

class QLineEdit;
class QPushButton;
class TMAINdlg;

// "Cambia Password": the logged-in user's own password. "OK" checks and stores, then closes
// with OK whatever happened; the main window commits afterwards.
class TpasswordDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TpasswordDlg(TMAINdlg *mainWindow);

    bool prepare() override;

    QLineEdit *oldpassword;
    QLineEdit *newpassword;
    QLineEdit *newpassword1;
    QPushButton *OKBtn;
    QPushButton *CancellaBtn;

public slots:
    void OKBtnClick();

private:
    TMAINdlg *m_main;
};
