#include "TLoginDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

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

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("Nome:"), username);
    form->addRow(QStringLiteral("Password"), password);

    InviaBtn = new QPushButton(QStringLiteral("Invia"), this);
    InviaBtn->setObjectName(QStringLiteral("InviaBtn"));
    InviaBtn->setDefault(true);
    CancellaBtn = new QPushButton(QStringLiteral("Cancella"), this);
    CancellaBtn->setObjectName(QStringLiteral("CancellaBtn"));
    CancellaBtn->setAutoDefault(false);
    connect(InviaBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancellaBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(InviaBtn);
    buttons->addWidget(CancellaBtn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(14);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(300);
    setFixedHeight(sizeHint().height());
}

bool TLoginDlg::prepare()
{
    username->clear();
    password->clear();
    username->setFocus();
    return true;
}
