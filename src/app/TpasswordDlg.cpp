/*
 * Lets the logged-in user replace their own password: the old one is typed once, the new one
 * twice. The OK handler first reads the stored password of the main window's current user, then
 * checks the boxes against each other and against it, and writes a new hash only when both checks
 * pass. The dialog closes in every case, so a wrong entry means opening it again.
 */
#include "TpasswordDlg.h"

#include "Messages.h"
#include "SmallFormDialog.h"
#include "TLoginDlg.h"
#include "TMAINdlg.h"

#include "data/DataModule.h"
#include "data/PasswordHash.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TpasswordDlg::TpasswordDlg(TMAINdlg *mainWindow) : CmmsDialog(mainWindow), m_main(mainWindow)
{
    setWindowTitle(QStringLiteral("Cambia Password"));
    setModal(true);

    auto makeBox = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        TLoginDlg::setPasswordEntry(edit);
        return edit;
    };
    oldpassword = makeBox("oldpassword");
    newpassword = makeBox("newpassword");
    newpassword1 = makeBox("newpassword1");

    QFormLayout *form = SmallFormDialog::newForm();
    form->addRow(QStringLiteral("Vecchia Password:"), oldpassword);
    form->addRow(QStringLiteral("Nouva Password:"), newpassword);
    form->addRow(QStringLiteral("Conferma Password:"), newpassword1);

    OKBtn = SmallFormDialog::newDefaultButton(this, QStringLiteral("OK"), QStringLiteral("OKBtn"));
    CancellaBtn = SmallFormDialog::newCancelButton(this);
    connect(OKBtn, &QPushButton::clicked, this, &TpasswordDlg::OKBtnClick);
    SmallFormDialog::layOut(this, nullptr, form, OKBtn, CancellaBtn, 340);
}

// Empties the three boxes, so that passwords typed at an earlier opening do not come back.
bool TpasswordDlg::prepare()
{
    oldpassword->clear();
    newpassword->clear();
    newpassword1->clear();
    oldpassword->setFocus();
    return true;
}

void TpasswordDlg::OKBtnClick()
{
    Connection &connection = DataModule1->ZConnection();
    const int user = m_main->CurrentUserID();

    QString stored;
    // Tells a user without a row from one whose stored password is empty: without a row the old
    // password counts as wrong.
    bool found = false;
    const bool read = Messages::guard([&] {
        Query q(connection, QStringLiteral("select PASSWORD from SYSUSERS where ID_USER = :ID_USER"));
        q.bind(QStringLiteral("ID_USER"), user);
        q.exec();
        if (q.next()) {
            found = true;
            stored = q.value(0).toString();
        }
    }, this);

    // After a failed read there is nothing to compare with, so both checks are skipped.
    if (read) {
        const bool same = newpassword->text() == newpassword1->text();
        if (!same) {
            Messages::warning(QStringLiteral("La Password di conferma e la nuova non sono uguali!"), this);
            oldpassword->setFocus();
        }
        // Checked even when the two new entries differ, so one click can bring both warnings.
        const bool current = found && PasswordHash::verify(stored, oldpassword->text());
        if (!current) {
            Messages::warning(QStringLiteral("Password attuale non corretta!"), this);
            oldpassword->setFocus();
        }
        if (same && current) {
            Messages::guard([&] {
                Query q(connection, QStringLiteral("update SYSUSERS set PASSWORD = :PASSWORD where ID_USER = :ID_USER"));
                // What is stored is the result of PasswordHash::hash, the counterpart of the
                // verify above, not the typed text.
                q.bind(QStringLiteral("PASSWORD"), PasswordHash::hash(newpassword->text()));
                q.bind(QStringLiteral("ID_USER"), user);
                q.exec();
            }, this);
        }
    }
    accept();
}
