// User administration driven as an administrator drives it, on a fresh embedded database: the
// checks before Post, unique user names, passwords kept only as hashes, OK without a guard.

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/BoundFields.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "app/TSysUserDlg.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/PasswordHash.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

using GuiTest::press;
using GuiTest::retype;
using GuiTest::type;

// Drives the user dialog with key presses and clicks, then compares three views of the result: the
// dialog's widgets, the state of its record set and the rows read back by SQL. Each test function,
// and each row of a data table, starts on a desk opened by init and closed by cleanup, so row
// counts are compared as absolute numbers. Users that must exist beforehand are inserted before
// the dialog is prepared. Messages go to the fixture's recorder, where an empty log means that
// nothing was reported.
class TestUsers : public QObject, public DeskFixture {
    Q_OBJECT

private:
    // Writes the row straight to the table, past the dialog and its checks. Nothing is converted
    // to upper case here, so callers pass names already in the form the dialog would store. The
    // password is hashed first, the permission is fixed to U, and the key generated by the
    // database is returned.
    int addUser(const QString &user, const QString &password, const QString &first = QStringLiteral("MARIO"),
                const QString &second = QStringLiteral("ROSSI"))
    {
        return scalar(QStringLiteral("insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, PERMISSION) "
                                     "values (?, ?, ?, ?, 'U') returning ID_USER"),
                      {first, second, user, PasswordHash::hash(password)})
            .toInt();
    }
    QString storedPassword(const QString &user)
    {
        return scalar(QStringLiteral("select PASSWORD from SYSUSERS where USERNAME = ?"), {user}).toString();
    }
    int users() { return scalar(QStringLiteral("select count(*) from SYSUSERS")).toInt(); }
    void open(TSysUserDlg &dlg)
    {
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
    }
    // Maps the field name of a data row to the widget that should have the focus. The password box
    // is taken from the dialog's member, the other names are looked up through GuiTest::field.
    QWidget *fieldNamed(TSysUserDlg &dlg, const QString &name)
    {
        if (name == QLatin1String("PASSWORD"))
            return dlg.Password;
        return GuiTest::field(&dlg, name);
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init() { openDesk(); }
    void cleanup() { closeDesk(); }

    // The dialog's shape: caption, two grid columns only (no user name, no hash), no record
    // counter, the radio items, "OK" and "Cancel"; the password box shows nothing while browsing.
    void shape()
    {
        addUser(QStringLiteral("ROSSI"), QStringLiteral("segreta"));
        addUser(QStringLiteral("ANNA"), QStringLiteral("pw"), QStringLiteral("ANNA"), QStringLiteral("BIANCHI"));
        TSysUserDlg dlg;
        open(dlg);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Gestione Accessi del Personale"));

        QAbstractItemModel *model = dlg.grid()->model();
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nome"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Cognome"));
        // Row 1 is the second user added. BIANCHI sorts before ROSSI, so finding it here shows
        // that the list is not ordered by surname.
        QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("BIANCHI"));

        QVERIFY(!dlg.counter()->isVisible());
        for (QLabel *label : dlg.findChildren<QLabel *>())
            QVERIFY2(!label->isVisible() || !label->text().startsWith(QStringLiteral("Record")), qPrintable(label->text()));

        QCOMPARE(dlg.Permission->title(), QStringLiteral("Permessi"));
        QCOMPARE(dlg.Permission->count(), 2);
        QCOMPARE(dlg.Permission->button(0)->text(), QStringLiteral("Amministratore"));
        QCOMPARE(dlg.Permission->button(1)->text(), QStringLiteral("Utente "));
        QVERIFY(dlg.Permission->button(1)->isChecked());
        QCOMPARE(dlg.okButton()->text(), QStringLiteral("OK"));
        QCOMPARE(dlg.cancelButton()->text(), QStringLiteral("Cancel"));
        for (Navigator::Button b : Navigator::allButtons())
            QVERIFY(dlg.navigator()->button(b)->isVisible());

        QCOMPARE(dlg.UserName->text(), QStringLiteral("ROSSI"));
        QCOMPARE(dlg.Password->text(), QString());
        QCOMPARE(dlg.Password->echoMode(), QLineEdit::Password);
        QVERIFY(dlg.Password->isReadOnly());
        // Typing while browsing must leave no trace, as the box is read-only until a row is
        // inserted or edited.
        type(dlg.Password, QStringLiteral("abc"));
        QCOMPARE(dlg.Password->text(), QString());

        // Insert has no rule: the focus stays where it was.
        dlg.UserName->setFocus();
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        QCOMPARE(GuiTest::focused(&dlg), dlg.UserName);
        type(dlg.FirstName, QStringLiteral("Giulia"));
        type(dlg.Password, QStringLiteral("segreta"));
        dlg.grab().save(QStringLiteral("/tmp/users.png"));
        GuiTest::grabIfAsked(&dlg, QStringLiteral("users-inserting"));
    }

    // The checks before Post run in their order; the first that fails shows its warning, puts
    // the focus on its field and leaves the row being inserted with what was typed.
    void postChecks_data()
    {
        // The first four columns stand in the order of the checks: password, surname, first name,
        // user name. The rows for surname, first name and user name fill in one more value each,
        // so each message is reached after the earlier checks have passed.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("permission");   // item clicked; empty: none
        QTest::addColumn<QString>("message");      // empty: posted
        QTest::addColumn<QString>("focus");

        QTest::newRow("everything missing") << "" << "" << "" << "" << "A" << "Inserisci la password!" << "PASSWORD";
        QTest::newRow("only the password missing")
            << "" << "verdi" << "luca" << "lverdi" << "A" << "Inserisci la password!" << "PASSWORD";
        // The first name is empty too, so the surname message proves which of the two is checked
        // first.
        QTest::newRow("surname before first name")
            << "pw" << "" << "" << "lverdi" << "A" << "Inserisci il cognome!" << "SECOND_NAME";
        QTest::newRow("first name") << "pw" << "verdi" << "" << "" << "A" << "Inserisci il nome!" << "FIRST_NAME";
        QTest::newRow("user name") << "pw" << "verdi" << "luca" << "" << "A" << "Inserisci lo user name!" << "USERNAME";
        // Typed as rossi, the name becomes ROSSI in the field and meets the user that postChecks
        // adds, so lower case is no way around the check.
        QTest::newRow("user name in use, typed in lower case")
            << "pw" << "verdi" << "luca" << "rossi" << "U" << "Lo user name inserito è gia in uso!" << "USERNAME";
        // A second mario rossi goes through because the user name is what has to be unique, not
        // the person's name.
        QTest::newRow("same first name and surname as another user")
            << "pw" << "rossi" << "mario" << "mrossi" << "U" << "" << "";
        // A single blank counts as a value for password, surname and first name, so the row is
        // posted.
        QTest::newRow("blanks are not empty") << " " << " " << " " << "x" << "A" << "" << "";
    }
    void postChecks()
    {
        QFETCH(QString, password);
        QFETCH(QString, second);
        QFETCH(QString, first);
        QFETCH(QString, user);
        QFETCH(QString, permission);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // This user is the one to collide with and sets the counts below: 1 after a refused Post,
        // 2 after a successful one.
        addUser(QStringLiteral("ROSSI"), QStringLiteral("segreta"));
        TSysUserDlg dlg;
        open(dlg);
        RecordSet *set = dm->ZQuerySysUsers;

        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.FirstName, first);
        type(dlg.SecondName, second);
        type(dlg.UserName, user);
        type(dlg.Password, password);
        GuiTest::toggle(dlg.Permission->button(permission == QLatin1String("A") ? 0 : 1));
        press(dlg.navigator(), Navigator::Post);

        if (message.isEmpty()) {
            QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('|'))));
            QCOMPARE(set->state(), RecordSet::Browse);
            QCOMPARE(users(), 2);
            return;
        }
        QCOMPARE(messages->texts(), QStringList{message});
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QCOMPARE(GuiTest::focused(&dlg), fieldNamed(dlg, focus));
        QCOMPARE(set->state(), RecordSet::Insert);
        // A refused Post must not lose input: rossi is still there as ROSSI and the password is
        // still in the box, ready for a second try.
        QCOMPARE(dlg.UserName->text(), user.toUpper());
        QCOMPARE(dlg.Password->text(), password);
        QCOMPARE(users(), 1);
    }

    // No check covers the permission: the database refuses the row, its text is shown, and the
    // row stays being inserted.
    void permissionLeftToTheDatabase()
    {
        TSysUserDlg dlg;
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.FirstName, QStringLiteral("luca"));
        type(dlg.SecondName, QStringLiteral("verdi"));
        type(dlg.UserName, QStringLiteral("lverdi"));
        type(dlg.Password, QStringLiteral("pw"));
        press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->lastKind(), Messages::Error);
        QVERIFY(messages->last().contains(QStringLiteral("PERMISSION")));
        QCOMPARE(dm->ZQuerySysUsers->state(), RecordSet::Insert);
        QCOMPARE(users(), 0);

        // chosen now, the same row posts, and the password typed is still the one in force
        messages->clear();
        GuiTest::toggle(dlg.Permission->button(1));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QVERIFY(messages->log.isEmpty());
        // The hash must match pw even though the first Post failed, so a failed attempt may
        // neither drop the typed password nor hash it twice.
        QVERIFY(PasswordHash::verify(storedPassword(QStringLiteral("LVERDI")), QStringLiteral("pw")));
    }

    // A user created here is stored with the user name in upper case and a hash of the password,
    // and logs in with what was typed; the password box takes at most 8 characters.
    void createdUserLogsIn()
    {
        TSysUserDlg dlg;
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.FirstName, QStringLiteral("anna"));
        type(dlg.SecondName, QStringLiteral("bianchi"));
        type(dlg.UserName, QStringLiteral("abianchi"));
        QCOMPARE(dlg.UserName->text(), QStringLiteral("ABIANCHI"));
        // Eleven characters are typed and the first 8 stay: Segreta9xyz becomes Segreta9. That
        // shorter text is what gets hashed, so the later checks and the login use it.
        type(dlg.Password, QStringLiteral("Segreta9xyz"));
        QCOMPARE(dlg.Password->text(), QStringLiteral("Segreta9"));
        GuiTest::toggle(dlg.Permission->button(0));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QVERIFY(messages->log.isEmpty());
        QCOMPARE(dlg.Password->text(), QString());   // the clear text does not stay on screen

        const QString stored = storedPassword(QStringLiteral("ABIANCHI"));
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(QStringLiteral("Segreta9")));
        QVERIFY(PasswordHash::verify(stored, QStringLiteral("Segreta9")));
        // Differs in the first letter's case alone, which shows that case counts in passwords,
        // while user names are turned into upper case.
        QVERIFY(!PasswordHash::verify(stored, QStringLiteral("segreta9")));
        QCOMPARE(scalar(QStringLiteral("select PERMISSION from SYSUSERS")).toString(), QStringLiteral("A"));

        // The login goes through the main window's own code, so the stored hash is tested against
        // the code that has to accept it.
        TMAINdlg main;
        QVERIFY(main.logIn(QStringLiteral("ABIANCHI"), QStringLiteral("Segreta9")));
        QCOMPARE(main.permission(), TMAINdlg::Administrator);
        QCOMPARE(main.CurrentUserID(), scalar(QStringLiteral("select ID_USER from SYSUSERS")).toInt());
    }

    // Edit re-reads, puts the focus on "Nome:" and opens with an empty password box: left empty,
    // the old password stays; typed, it replaces the old one.
    void editKeepsOrReplacesThePassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("left empty") << "";
        QTest::newRow("typed anew") << "nuova";
    }
    void editKeepsOrReplacesThePassword()
    {
        QFETCH(QString, typed);
        addUser(QStringLiteral("ROSSI"), QStringLiteral("segreta"));
        const QString before = storedPassword(QStringLiteral("ROSSI"));
        TSysUserDlg dlg;
        open(dlg);

        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        QCOMPARE(GuiTest::focused(&dlg), static_cast<QWidget *>(dlg.FirstName));
        QCOMPARE(dlg.Password->text(), QString());
        QVERIFY(!dlg.Password->isReadOnly());
        // The first name changes in both cases, so the Post has something to store even when no
        // password is typed, and MARCO below proves that it was written.
        retype(dlg.FirstName, QStringLiteral("marco"));
        type(dlg.Password, typed);
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('|'))));

        const QString after = storedPassword(QStringLiteral("ROSSI"));
        QCOMPARE(scalar(QStringLiteral("select FIRST_NAME from SYSUSERS")).toString(), QStringLiteral("MARCO"));
        if (typed.isEmpty()) {
            // The stored text itself must match, so an empty box may not be hashed and written as
            // a new password.
            QCOMPARE(after, before);
        } else {
            QVERIFY(PasswordHash::verify(after, typed));
            QVERIFY(!PasswordHash::verify(after, QStringLiteral("segreta")));
        }
    }

    // A row posted in this visit can be edited keeping its own user name, but not take another's.
    void userNameUniqueOnEdit()
    {
        addUser(QStringLiteral("ROSSI"), QStringLiteral("segreta"));
        TSysUserDlg dlg;
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.FirstName, QStringLiteral("luca"));
        type(dlg.SecondName, QStringLiteral("verdi"));
        type(dlg.UserName, QStringLiteral("lverdi"));
        type(dlg.Password, QStringLiteral("pw"));
        GuiTest::toggle(dlg.Permission->button(1));
        QVERIFY(press(dlg.navigator(), Navigator::Post));

        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        // Edit follows Post with no move in between, so this confirms that the new row is still
        // the current one.
        QCOMPARE(dlg.UserName->text(), QStringLiteral("LVERDI"));
        retype(dlg.UserName, QStringLiteral("rossi"));
        press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Lo user name inserito è gia in uso!")});
        QCOMPARE(GuiTest::focused(&dlg), static_cast<QWidget *>(dlg.UserName));
        QCOMPARE(dm->ZQuerySysUsers->state(), RecordSet::Edit);

        // Going back to its own name must pass: the uniqueness check may not count the row being
        // edited as a duplicate of itself.
        retype(dlg.UserName, QStringLiteral("lverdi"));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QCOMPARE(messages->log.size(), 1);
        // The password box was left empty during this Edit, and the refused Post in between must
        // not have changed the hash either.
        QVERIFY(PasswordHash::verify(storedPassword(QStringLiteral("LVERDI")), QStringLiteral("pw")));
    }

    // "OK" closes at once, even with a user half typed, which is not stored.
    void okClosesWhileInserting()
    {
        TSysUserDlg dlg;
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.FirstName, QStringLiteral("luca"));
        type(dlg.Password, QStringLiteral("pw"));
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QVERIFY(!dlg.isVisible());
        // The dialog reports Accepted although the typed user is dropped, so a caller cannot read
        // it as proof that something was stored.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(messages->log.isEmpty());
        QCOMPARE(users(), 0);

        // Preparing the same dialog again must start afresh: browsing, no row from the abandoned
        // insert, and no trace of pw in the box.
        QVERIFY(dlg.prepare());
        QCOMPARE(dm->ZQuerySysUsers->state(), RecordSet::Browse);
        QCOMPARE(dm->ZQuerySysUsers->recordCount(), 0);
        QCOMPARE(dlg.Password->text(), QString());
    }
};

QTEST_MAIN(TestUsers)
#include "tst_users.moc"
