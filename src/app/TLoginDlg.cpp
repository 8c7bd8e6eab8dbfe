#include "TLoginDlg.h"

#include "SmallFormDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace {

// Accepts everything and turns it into upper case; the line edit takes the changed text.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
    void fixup(QString &input) const override { input = input.toUpper(); }
};

} // namespace

void TLoginDlg::setUpperCaseEntry(QLineEdit *edit)
{
    edit->setValidator(new UpperCaseValidator(edit));
}

void TLoginDlg::setPasswordEntry(QLineEdit *edit, int maxLength)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    edit->setMaxLength(maxLength);
}

TLoginDlg::TLoginDlg(QWidget *parent) : CmmsDialog(parent)
{
    setWindowTitle(QStringLiteral("Login"));
    setModal(true);

    username = new QLineEdit(this);
    username->setObjectName(QStringLiteral("username"));
    username->setMaxLength(20);
    setUpperCaseEntry(username);

    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("password"));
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
    username->setFocus();
    return true;
}
