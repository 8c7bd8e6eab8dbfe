#pragma once

class QDialog;
class QFormLayout;
class QPushButton;
class QString;
class QWidget;

// The shape the small shell dialogs share (login, password change, first administrator): a form
// with the labels on the right, then the default button and "Cancella" at the bottom right.
namespace SmallFormDialog {

// An empty form: labels aligned right, boxes as wide as the dialog.
QFormLayout *newForm();
// The button that sends the form; the caller connects it.
QPushButton *newDefaultButton(QDialog *dialog, const QString &text, const QString &name);
// "Cancella": closes the dialog with Cancel.
QPushButton *newCancelButton(QDialog *dialog);
// Lays out the intro text (when there is one), the form and the two buttons, then fixes the
// height to what they need.
void layOut(QDialog *dialog, QWidget *intro, QFormLayout *form, QPushButton *defaultButton,
            QPushButton *cancelButton, int minimumWidth);

} // namespace SmallFormDialog
