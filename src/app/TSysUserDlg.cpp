#include "TSysUserDlg.h"

#include "BoundFields.h"
#include "Messages.h"
#include "RecordGrid.h"
#include "TLoginDlg.h"

#include "data/DataModule.h"
#include "data/PasswordHash.h"

#include <QLineEdit>
#include <QPushButton>

TSysUserDlg::TSysUserDlg(QWidget *parent) : EditorDialog(parent)
{
    setWindowTitle(QStringLiteral("Gestione Accessi del Personale"));
    setRecordSet(DataModule1->ZQuerySysUsers);
    setCounterShown(false);
    setGuardedSets({});                         // OK closes at once
    cancelButton()->setText(QStringLiteral("Cancel"));

    // Neither user names nor passwords are listed.
    grid()->addColumn(QStringLiteral("FIRST_NAME"), QStringLiteral("Nome"));
    grid()->addColumn(QStringLiteral("SECOND_NAME"), QStringLiteral("Cognome"));

    RecordSet *set = recordSet();
    FirstName = addField(QStringLiteral("Nome:"), new DBEdit(set, QStringLiteral("FIRST_NAME")));
    FirstName->setUpperCase(true);
    SecondName = addField(QStringLiteral("Cognome:"), new DBEdit(set, QStringLiteral("SECOND_NAME")));
    SecondName->setUpperCase(true);
    UserName = addField(QStringLiteral("User Name:"), new DBEdit(set, QStringLiteral("USERNAME")));
    UserName->setUpperCase(true);

    Password = addField(QStringLiteral("Password:"), new QLineEdit);
    Password->setObjectName(QStringLiteral("PASSWORD"));
    TLoginDlg::setPasswordEntry(Password, 8);

    Permission = addField(QString(), new DBRadioGroup(set, QStringLiteral("PERMISSION"),
                                                      {QStringLiteral("Amministratore"), QStringLiteral("Utente ")},
                                                      {QStringLiteral("A"), QStringLiteral("U")}));
    Permission->setTitle(QStringLiteral("Permessi"));
    Permission->setColumns(2);

    // Insert has no rule: the focus stays where it was.
    setInsertFocus(nullptr);
    setEditFocus(FirstName);

    connect(set, &RecordSet::stateChanged, this, &TSysUserDlg::followState);
    followState();
}

// The password box starts empty in every state and takes input only while a row is inserted
// or edited. Entering Edit remembers the row's hash, kept when nothing new is typed.
void TSysUserDlg::followState()
{
    RecordSet *set = recordSet();
    const RecordSet::State state = set ? set->state() : RecordSet::Inactive;
    m_storedPassword = state == RecordSet::Edit ? set->value(QStringLiteral("PASSWORD")) : QVariant();
    Password->clear();
    Password->setReadOnly(state != RecordSet::Insert && state != RecordSet::Edit);
    Password->setPlaceholderText(state == RecordSet::Edit ? QStringLiteral("(invariata)") : QString());
}

bool TSysUserDlg::postChecks()
{
    RecordSet *set = recordSet();
    const QString typed = Password->text();
    const bool keepsStored = typed.isEmpty() && set->state() == RecordSet::Edit
                          && !m_storedPassword.toString().isEmpty();
    if (typed.isEmpty() && !keepsStored)
        return checkFailure(Password, QStringLiteral("Inserisci la password!"));
    if (!requiredCheck(SecondName, QStringLiteral("Inserisci il cognome!"))
        || !requiredCheck(FirstName, QStringLiteral("Inserisci il nome!"))
        || !requiredCheck(UserName, QStringLiteral("Inserisci lo user name!"))
        || !uniquenessCheck(UserName, QStringLiteral("SYSUSERS"), QStringLiteral("USERNAME"), QStringLiteral("ID_USER"),
                            QStringLiteral("Lo user name inserito è gia in uso!")))
        return false;

    // Only the hash reaches the row; an edit with the box left empty puts the old hash back (a
    // refused earlier Post may have written another one).
    return Messages::guard([&] {
        set->setValue(QStringLiteral("PASSWORD"), keepsStored ? m_storedPassword : QVariant(PasswordHash::hash(typed)));
    }, this);
}
