#pragma once

#include "CmmsDialog.h"

class QLineEdit;
class QPushButton;

// "Primo Amministratore": asked once, on a database that holds no user yet. "Invia" checks the
// boxes, then inserts the administrator (permission "A", hashed password) and closes with OK;
// the caller commits. A refused entry keeps the dialog open.
class FirstAdminDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit FirstAdminDlg(QWidget *parent = nullptr);

    bool prepare() override;

    QLineEdit *firstName;
    QLineEdit *secondName;
    QLineEdit *username;
    QLineEdit *password;
    QLineEdit *password1;
    QPushButton *InviaBtn;
    QPushButton *CancellaBtn;

public slots:
    void InviaBtnClick();
};
