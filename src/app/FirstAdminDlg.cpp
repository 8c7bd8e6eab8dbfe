/*
 * Asks for the data of the very first user and inserts it into SYSUSERS as an administrator. The
 * constructor builds five boxes and two buttons; prepare() empties the boxes for a new showing;
 * InviaBtnClick() tests the entries, then runs the insert under Messages::guard(). Only a
 * completed insert reaches accept(), so a wrong entry or a database error leaves the window open
 * with what was typed.
 */
#include "FirstAdminDlg.h"

#include "Messages.h"
#include "SmallFormDialog.h"
#include "TLoginDlg.h"
#include "TextLimit.h"

#include "data/DataModule.h"
#include "data/PasswordHash.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

FirstAdminDlg::FirstAdminDlg(QWidget *parent) : CmmsDialog(parent)
{
    setWindowTitle(QStringLiteral("Primo Amministratore"));
    setModal(true);

    auto makeBox = [this](const char *name, int maxLength) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        TextLimit::apply(edit, maxLength);
        return edit;
    };
    firstName = makeBox("firstName", 50);
    TLoginDlg::setUpperCaseEntry(firstName);
    secondName = makeBox("secondName", 50);
    TLoginDlg::setUpperCaseEntry(secondName);
    username = makeBox("username", 20);
    TLoginDlg::setUpperCaseEntry(username);
    // Both password boxes take the same limit: were the second one shorter, a long password could
    // never match its confirmation.
    password = makeBox("password", 8);
    TLoginDlg::setPasswordEntry(password);
    password1 = makeBox("password1", 8);
    TLoginDlg::setPasswordEntry(password1);

    auto *intro = new QLabel(QStringLiteral("Nessun utente è ancora registrato.\n"
                                            "Inserire i dati dell'amministratore del sistema."),
                             this);
    intro->setWordWrap(true);

    QFormLayout *form = SmallFormDialog::newForm();
    form->addRow(QStringLiteral("Nome:"), firstName);
    form->addRow(QStringLiteral("Cognome:"), secondName);
    form->addRow(QStringLiteral("User Name:"), username);
    form->addRow(QStringLiteral("Password:"), password);
    form->addRow(QStringLiteral("Conferma Password:"), password1);

    InviaBtn = SmallFormDialog::newDefaultButton(this, QStringLiteral("Invia"), QStringLiteral("InviaBtn"));
    CancellaBtn = SmallFormDialog::newCancelButton(this);
    connect(InviaBtn, &QPushButton::clicked, this, &FirstAdminDlg::InviaBtnClick);
    SmallFormDialog::layOut(this, intro, form, InviaBtn, CancellaBtn, 380);
}

bool FirstAdminDlg::prepare()
{
    for (QLineEdit *edit : {firstName, secondName, username, password, password1})
        edit->clear();
    firstName->setFocus();
    return true;
}

void FirstAdminDlg::InviaBtnClick()
{
    struct Check {
        QLineEdit *field;
        bool failed;
        const char *message;
    };
    // The tests are all worked out here, in the order of the boxes, and the loop below reports the
    // first that failed. With surname and user name both empty, only the surname is asked for. The
    // last row compares the two passwords, so an empty password is named before a mismatch.
    const Check checks[] = {
        {firstName, firstName->text().isEmpty(), "Inserisci il nome!"},
        {secondName, secondName->text().isEmpty(), "Inserisci il cognome!"},
        {username, username->text().isEmpty(), "Inserisci lo user name!"},
        {password, password->text().isEmpty(), "Inserisci la password!"},
        {password1, password->text() != password1->text(), "La password di conferma non coincide!"},
    };
    for (const Check &check : checks) {
        if (check.failed) {
            Messages::warning(QString::fromUtf8(check.message), this);
            check.field->setFocus();
            return;
        }
    }

    const bool stored = Messages::guard([&] {
        // Typed texts go in as bound parameters, so an apostrophe in a surname cannot break the
        // statement. The permission is a literal in it and no box can change it.
        Query q(DataModule1->ZConnection(),
                QStringLiteral("insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, PERMISSION) "
                               "values (:FIRST_NAME, :SECOND_NAME, :USERNAME, :PASSWORD, 'A')"));
        q.bind(QStringLiteral("FIRST_NAME"), firstName->text());
        q.bind(QStringLiteral("SECOND_NAME"), secondName->text());
        q.bind(QStringLiteral("USERNAME"), username->text());
        q.bind(QStringLiteral("PASSWORD"), PasswordHash::hash(password->text()));
        q.exec();
    }, this);
    if (stored)
        accept();
}
