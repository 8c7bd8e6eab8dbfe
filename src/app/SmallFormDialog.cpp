/*
 * Builds the common parts of a small dialog as free functions: a caller fills an empty form, makes
 * the two buttons and hands them all to layOut, which must come last because it measures the
 * finished content.
 */
#include "SmallFormDialog.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace SmallFormDialog {

QFormLayout *newForm()
{
    // No parent yet: the form gets one when layOut adds it to the dialog's layout.
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

QPushButton *newDefaultButton(QDialog *dialog, const QString &text, const QString &name)
{
    auto *button = new QPushButton(text, dialog);
    button->setObjectName(name);
    button->setDefault(true);
    return button;
}

QPushButton *newCancelButton(QDialog *dialog)
{
    auto *button = new QPushButton(QStringLiteral("Cancella"), dialog);
    button->setObjectName(QStringLiteral("CancellaBtn"));
    // Push buttons in a dialog are auto-default, so with the focus here Return would press
    // "Cancella"; switched off, Return goes to the default button.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
    return button;
}

void layOut(QDialog *dialog, QWidget *intro, QFormLayout *form, QPushButton *defaultButton,
            QPushButton *cancelButton, int minimumWidth)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(defaultButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(14);
    if (intro)
        layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(buttons);
    dialog->setMinimumWidth(minimumWidth);
    dialog->setFixedHeight(dialog->sizeHint().height());
}

} // namespace SmallFormDialog
