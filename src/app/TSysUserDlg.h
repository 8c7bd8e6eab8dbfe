#pragma once

#include "EditorDialog.h"

#include <QVariant>

class DBEdit;
class DBRadioGroup;
class QLineEdit;

// "Gestione Accessi del Personale": the people who may log in (SYSUSERS through
// ZQuerySysUsers), kept by administrators.
//
// The password box is not bound to the row: SYSUSERS.PASSWORD holds a salted hash, which is
// never shown. The box is empty whenever the row changes state; what is typed there (at most 8
// characters, shown as '*') is hashed into the row when it is posted. A row being edited whose
// box is left empty keeps the hash it had.
//
// Unlike the other editors, "OK" closes at once (an unfinished row is simply not posted) and
// there is no record counter.
class TSysUserDlg : public EditorDialog {
    Q_OBJECT
public:
    explicit TSysUserDlg(QWidget *parent = nullptr);

    DBEdit *FirstName;
    DBEdit *SecondName;
    DBEdit *UserName;
    QLineEdit *Password;
    DBRadioGroup *Permission;

protected:
    bool postChecks() override;

private:
    void followState();

    QVariant m_storedPassword;   // the edited row's hash, kept when no new password is typed
};
