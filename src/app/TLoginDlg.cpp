/*
 * Builds the login box from the shared form helpers and limits what can be typed through
 * TextLimit. It only collects the two texts: "Invia" accepts, "Cancella" rejects, and the caller
 * reads the boxes afterwards.
 */
#include "TLoginDlg.h"

#include "SmallFormDialog.h"
#include "TextLimit.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void TLoginDlg::setUpperCaseEntry(QLineEdit *edit)
{
    TextLimit::of(edit)->setUpperCase(true);
}

void TLoginDlg::setPasswordEntry(QLineEdit *edit, int maxLength)
{
    edit->setEchoMode(QLineEdit::Password);
    // 42 is the character code of '*', which replaces the style's own mask character.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    TextLimit::apply(edit, maxLength);
}

TLoginDlg::TLoginDlg(QWidget *parent) : CmmsDialog(parent)
{
    setWindowTitle(QStringLiteral("Login"));
    setModal(true);

    username = new QLineEdit(this);
    username->setObjectName(QStringLiteral("username"));
    TextLimit::apply(username, 20);
    setUpperCaseEntry(username);

    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("password"));
    // No length is given, so the default of 8 characters holds.
    setPasswordEntry(password);

    QFormLayout *form = SmallFormDialog::newForm();
    form->addRow(QStringLiteral("Nome:"), username);
    form->addRow(QStringLiteral("Password"), password);

    InviaBtn = SmallFormDialog::newDefaultButton(this, QStringLiteral("Invia"), QStringLiteral("InviaBtn"));
    CancellaBtn = SmallFormDialog::newCancelButton(this);
    connect(InviaBtn, &QPushButton::clicked, this, &QDialog::accept);
    SmallFormDialog::layOut(this, nullptr, form, InviaBtn, CancellaBtn, 300);
}

bool TLoginDlg::prepare()
{
    username->clear();
    password->clear();
    // The same dialog object serves each login, so the focus may still be where it was last time.
    username->setFocus();
    return true;
}
