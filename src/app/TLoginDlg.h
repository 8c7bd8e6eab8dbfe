#pragma once

#include "CmmsDialog.h"

class QLineEdit;
class QPushButton;

// "Login": user name and password. Execute empties both boxes each time; the main window checks
// what was typed (TMAINdlg::logIn).
class TLoginDlg : public CmmsDialog {
    Q_OBJECT
public:
    explicit TLoginDlg(QWidget *parent = nullptr);

    bool prepare() override;
    // Login only reads.
    bool commitsAfterwards() const override { return false; }

    // Entry helpers shared by the small shell dialogs.
    // Letters become upper case as they are typed.
    static void setUpperCaseEntry(QLineEdit *edit);
    // Every character shows as '*'; at most maxLength characters can be typed.
    static void setPasswordEntry(QLineEdit *edit, int maxLength = 8);

    QLineEdit *username;
    QLineEdit *password;
    QPushButton *InviaBtn;
    QPushButton *CancellaBtn;
};
