// The shell against a real embedded database: the main window's tiles and menu per permission,
// login and logout, the password change, the transaction after each dialog, the first
// administrator, and the program's --create-database.

#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/DesktopSetup.h"
#include "app/FirstAdminDlg.h"
#include "app/TLoginDlg.h"
#include "app/TMAINdlg.h"
#include "app/TileWidget.h"
#include "app/TpasswordDlg.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/PasswordHash.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <csignal>
#include <memory>

// A dialog that posts one SKILL row and closes with the answer it was given.
class FakeDialog : public CmmsDialog {
public:
    // An empty code makes a dialog that writes nothing and only counts its runs. The parent owns
    // the object, so the tests keep plain pointers to it.
    FakeDialog(const QString &code, bool ok, bool commits, QWidget *parent)
        : CmmsDialog(parent), m_code(code), m_ok(ok), m_commits(commits) {}
    // The row is written on the shared connection and left uncommitted. Whether it survives
    // therefore shows what the main window did with the transaction after the dialog closed.
    bool Execute() override
    {
        ++runs;
        if (!m_code.isEmpty()) {
            Query q(DataModule1->ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, ?)"));
            q.bind(0, m_code).bind(1, QStringLiteral("Prova")).exec();
        }
        return m_ok;
    }
    bool commitsAfterwards() const override { return m_commits; }
    // Never reset, so callers compare it with an earlier value or use a new dialog.
    int runs = 0;

private:
    QString m_code;
    bool m_ok, m_commits;
};

// What to type into a dialog and which button to press.
struct Script {
    // Typed in the order of the list; a name that matches no line edit stops the whole program.
    QList<QPair<QString, QString>> typing;   // line edit object name, keys
    QString button;
};

// Drives the main window as a user would, through its menu actions and tiles. Real dialogs pass
// through runScripted, which types and presses what a test has put into scripts; tiles and areas
// are usually given a FakeDialog instead. Results are read in three places: the recorded messages,
// the window's own state, and the database through a second connection, which tells committed work
// from pending work. One object serves all the tests, so init has to put the members back to their
// starting values.
class TestShell : public QObject, public DeskFixture {
    Q_OBJECT

private:
    // Rebuilt for each test and data row; it has to go before the desk is closed.
    std::unique_ptr<TMAINdlg> w;
    // A dialog without an entry here is run through its own Execute().
    QHash<QString, Script> scripts;   // by dialog class name
    // Once false it stays false until init() sets it again, so one check at the end covers all the
    // openings of a test.
    bool openedEmpty = true;          // every line edit was empty when its dialog opened

    // Runs a dialog the way a user does: prepare, show, type, press; no modal loop.
    bool runScripted(CmmsDialog &d)
    {
        // The name comes from the meta-object. FakeDialog has no Q_OBJECT, so it reports the name
        // of a base class, finds no script and is run through Execute().
        const QString name = d.metaObject()->className();
        if (!scripts.contains(name))
            return d.Execute();
        const Script script = scripts.value(name);
        if (!d.prepare())
            return false;
        // Dialogs are used more than once. Without this, an Accepted left from an earlier opening
        // could be returned for one that was refused.
        d.setResult(0);
        d.show();
        d.activateWindow();
        // Only a warning, because the keys and clicks below are sent straight to the widgets and
        // do not need the window system's focus.
        if (!QTest::qWaitForWindowActive(&d))
            qWarning("dialog %s not active", qPrintable(name));
        // Read before typing starts, and after prepare(), which is where leftovers of the last
        // opening must be gone.
        for (QLineEdit *edit : d.findChildren<QLineEdit *>())
            openedEmpty = openedEmpty && edit->text().isEmpty();
        for (const auto &typed : script.typing) {
            auto *edit = d.findChild<QLineEdit *>(typed.first);
            if (!edit)
                qFatal("no line edit %s", qPrintable(typed.first));
            // Keys pass through the edit's own input handling, so its limits apply as they do to a
            // user: "mario" in the login box becomes "MARIO", and "Segreto1XYZ" ends as
            // "Segreto1".
            QTest::keyClicks(edit, typed.second);
        }
        auto *button = d.findChild<QPushButton *>(script.button);
        if (!button)
            qFatal("no button %s", qPrintable(script.button));
        // The click is handled before this call returns, so the result can be read at once. A
        // dialog that refuses its input stays open with result 0, which counts as not accepted.
        QTest::mouseClick(button, Qt::LeftButton);
        return d.result() == QDialog::Accepted;
    }

    // Stores a hash of the password and returns the new row's ID_USER. The user name is stored as
    // given, so callers pass capitals, matching what the login box makes of typed letters.
    int addUser(const QString &user, const QString &password, const QString &permission,
                const QString &first = QStringLiteral("MARIO"), const QString &second = QStringLiteral("ROSSI"))
    {
        Query q(dm->ZConnection(),
                QStringLiteral("insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, PERMISSION) "
                               "values (?, ?, ?, ?, ?) returning ID_USER"));
        q.bind(0, first).bind(1, second).bind(2, user).bind(3, PasswordHash::hash(password)).bind(4, permission);
        q.exec();
        // The returning clause makes the insert yield a row, and the new key is its first column.
        const int id = q.value(0).toInt();
        // Committed at once, so that the user survives a rollback after a dialog and can be seen
        // by peek().
        dm->commit();
        return id;
    }

    // Runs the login with a new script and tells whether it went through: no message was added and
    // the window is no longer logged out. Earlier messages do not disturb it, since only the
    // growth of the log counts.
    bool login(const QString &user, const QString &password)
    {
        scripts[QStringLiteral("TLoginDlg")] = {{{QStringLiteral("username"), user}, {QStringLiteral("password"), password}},
                                                QStringLiteral("InviaBtn")};
        const int before = messages->log.size();
        // Triggering a disabled action does nothing, so a user who is logged in must be logged out
        // before this is called again.
        w->Login1->trigger();
        return messages->log.size() == before && w->permission() != TMAINdlg::LoggedOut;
    }

    // Reads one value as another desk would see it: only committed work is visible here. Without a
    // param nothing is bound; an id of 0 is still a valid QVariant and is bound.
    QVariant peek(const QString &sql, const QVariant &param = QVariant())
    {
        // Connecting afresh for each call means that no older transaction can hide a commit made
        // in the meantime.
        Connection other;
        other.open(settings);
        Query q(other, sql);
        if (param.isValid())
            q.bind(0, param);
        return q.scalar();
    }

    // Which tiles look enabled, and which open their dialog when clicked.
    QPair<QString, QString> tileMasks(const QHash<QString, FakeDialog *> &fakes)
    {
        QString enabled, opened;
        for (int n = 1; n <= TMAINdlg::TileCount; ++n) {
            // There must be an entry for each tile, because the pointer is used without a check.
            FakeDialog *fake = fakes.value(TMAINdlg::dialogOfTile(n));
            const int before = fake->runs;
            enabled += w->tile(n)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            // The click is sent to disabled tiles too. The second mask thus comes from what
            // happened, not from how the tile looks.
            QTest::mouseClick(w->tile(n), Qt::LeftButton);
            opened += fake->runs > before ? QLatin1Char('1') : QLatin1Char('0');
        }
        return {enabled, opened};
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }

    // The desk comes first, since the main window works on its connection. The runner is set
    // before any action is triggered, so that the scripted dialogs go through runScripted and do
    // not wait for a person.
    void init()
    {
        openDesk();
        w = std::make_unique<TMAINdlg>();
        w->createShellDialogs();
        w->setDialogRunner([this](CmmsDialog &d) { return runScripted(d); });
        w->show();
        // These two would otherwise carry over from the previous test or data row.
        scripts.clear();
        openedEmpty = true;
    }
    void cleanup()
    {
        // The window and its dialogs are destroyed while the connection they use is still there.
        w.reset();
        closeDesk();
    }

    void boardAndMenu()
    {
        QCOMPARE(w->windowTitle(), QStringLiteral("Sistema CMMS di VELKARION Pontevalle"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Banner"))->text(), QStringLiteral("C.M.M.S       VELKARION "));
        const QStringList words = {"Operatori", "Parti di Ricambio", "Macchine", "Fornitori", "Ricambi Installati",
                                   "Inserisci Preleva Ricambio", "Moduli Guasto", "Statistiche Ricambi",
                                   "Statistiche Macchine", "Sommario Budget", "Tipologie Operatori",
                                   "Tipologie Ricambi", "Definizione Variabili", "Stato Macchine"};
        // Tiles are numbered from 1 and the list from 0, hence n - 1 below.
        for (int n = 1; n <= TMAINdlg::TileCount; ++n) {
            auto *tile = w->findChild<TileWidget *>(QStringLiteral("Image%1").arg(n));
            QVERIFY(tile);
            QCOMPARE(tile->words(), words.at(n - 1));
        }
        // Tile 6 shows its three words on three lines, which makes two line breaks, while words()
        // gives them as one line.
        QCOMPARE(w->tile(6)->text().count(QLatin1Char('\n')), 2);
        // A maximum equal to the present size means that the window cannot be enlarged.
        QCOMPARE(w->maximumSize(), w->size());
        QStringList menu;
        // Separators have no text to compare, so a dash stands for them and their places are
        // checked as well.
        for (QAction *a : w->menuBar()->actions().first()->menu()->actions())
            menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(menu, QStringList({"Login", "Logout", "-", "Gestione Personale", "Cambia Password", "-", "Exit"}));
    }

    // Which tiles open their dialog and which menu entries are enabled, per state.
    void permissions_data()
    {
        QTest::addColumn<QString>("permission");   // empty: nobody logs in
        QTest::addColumn<bool>("logoutAfter");
        QTest::addColumn<QString>("tiles");        // Image1 .. Image14
        QTest::addColumn<QString>("menu");         // Login, Logout, Gestione Personale, Cambia Password
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("checked");      // radio item of "Permessi"
        QTest::addColumn<QString>("areas");        // an area's entry for administrators, one for all

        // Nothing may be opened before a login, and of the four menu entries only Login works.
        QTest::newRow("start-up") << "" << false << "00000000000000" << "1000" << "" << "" << "00";
        QTest::newRow("administrator") << "A" << false << "11111111111111" << "0111" << "ANNA" << "Amministratore" << "11";
        // The ones stand at places 6 and 7: a plain user gets "Inserisci Preleva Ricambio" and
        // "Moduli Guasto". In the menu, "0101" is Logout and Cambia Password.
        QTest::newRow("user") << "U" << false << "00000110000000" << "0101" << "ANNA" << "Utente" << "01";
        // Logging out empties the name labels but leaves the radio item as it was, so the last
        // column but one keeps its value.
        QTest::newRow("administrator, logout") << "A" << true << "00000000000000" << "1000" << "" << "Amministratore" << "00";
        QTest::newRow("user, logout") << "U" << true << "00000000000000" << "1000" << "" << "Utente" << "00";
        // An unknown permission opens nothing and leaves Login enabled, as if nobody had come in.
        QTest::newRow("other permission") << "X" << false << "00000000000000" << "1000" << "" << "" << "00";
    }
    void permissions()
    {
        QFETCH(QString, permission);
        QFETCH(bool, logoutAfter);
        QFETCH(QString, tiles);
        QFETCH(QString, menu);
        QFETCH(QString, firstName);
        QFETCH(QString, checked);
        QFETCH(QString, areas);

        QHash<QString, FakeDialog *> fakes;
        for (int n = 1; n <= TMAINdlg::TileCount; ++n) {
            const QString name = TMAINdlg::dialogOfTile(n);
            // Registered under the names the tiles ask for, with an empty code, so that clicking
            // through the board writes no rows.
            fakes.insert(name, w->dialogs().add(name, new FakeDialog(QString(), true, true, w.get())));
        }
        FakeDialog *areaDialogs[] = {
            w->dialogs().add(QStringLiteral("AdminAreaDlg"), new FakeDialog(QString(), true, true, w.get())),
            w->dialogs().add(QStringLiteral("AllAreaDlg"), new FakeDialog(QString(), true, true, w.get()))};
        // Added before the login, so that a later change of permission has to reach these entries
        // too. The last argument keeps the first entry for administrators.
        QAction *areaEntries[] = {
            w->addAreaEntry(QStringLiteral("Prova"), QStringLiteral("Per amministratori"),
                            QStringLiteral("AdminAreaDlg"), true),
            w->addAreaEntry(QStringLiteral("Prova"), QStringLiteral("Per tutti"), QStringLiteral("AllAreaDlg"), false)};
        if (!permission.isEmpty()) {
            const int id = addUser(QStringLiteral("ANNA"), QStringLiteral("pw"), permission, QStringLiteral("ANNA"),
                                   QStringLiteral("BIANCHI"));
            // The result is not used: with permission "X" the password is right and the user's id
            // is set, yet no name is shown and no tile opens. The two checks below hold for all
            // the rows.
            login(QStringLiteral("ANNA"), QStringLiteral("pw"));
            QVERIFY(messages->log.isEmpty());
            QCOMPARE(w->CurrentUserID(), id);
        }
        if (logoutAfter) {
            // Opened by hand so that there is something for the logout to close.
            dm->ZQuerySysUsers->open();
            w->Logout1->trigger();
            QVERIFY(!dm->ZQuerySysUsers->isActive());
            // The id of the last user remains after a logout, so it cannot tell whether somebody
            // is logged in; permission() can.
            QVERIFY(w->CurrentUserID() > 0);
        }

        const auto masks = tileMasks(fakes);
        QCOMPARE(masks.first, tiles);
        // Both masks are held against the same text: a tile that looks enabled must open its
        // dialog, and one that looks disabled must not.
        QCOMPARE(masks.second, tiles);
        QString states;
        // The actions are listed in the order of the digits in the "menu" column.
        for (QAction *a : {w->Login1, w->Logout1, w->GestionePersonale1, w->CambiaPassword2})
            states += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(states, menu);
        QVERIFY(w->Exit1->isEnabled());
        // The areas' menu stands beside "Start"; its entries open their dialogs when enabled.
        QCOMPARE(w->menuBar()->actions().at(1)->text(), QStringLiteral("Prova"));
        QString areaStates, areaRuns;
        for (int i = 0; i < 2; ++i) {
            areaStates += areaEntries[i]->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            areaEntries[i]->trigger();
            // The dialogs are new in each data row and no tile opens them, so a count above 0 can
            // only come from this trigger.
            areaRuns += areaDialogs[i]->runs > 0 ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(areaStates, areas);
        QCOMPARE(areaRuns, areas);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("FirstNameLabel"))->text(), firstName);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("SecondNameLabel"))->text(),
                 firstName.isEmpty() ? QString() : QStringLiteral("BIANCHI"));
        QCOMPARE(w->findChild<QRadioButton *>(QStringLiteral("PermessiAmministratore"))->isChecked(),
                 checked == QLatin1String("Amministratore"));
        QCOMPARE(w->findChild<QRadioButton *>(QStringLiteral("PermessiUtente"))->isChecked(),
                 checked == QLatin1String("Utente"));
    }

    void loginAttempts_data()
    {
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<bool>("succeeds");

        QTest::newRow("exact") << "MARIO" << "Segreto1" << true;
        // The user name is accepted in either case, but the password is not, as the next row
        // shows.
        QTest::newRow("lower-case user name") << "mario" << "Segreto1" << true;
        QTest::newRow("password in other case") << "MARIO" << "segreto1" << false;
        QTest::newRow("wrong password") << "MARIO" << "Segreto2" << false;
        QTest::newRow("empty password") << "MARIO" << "" << false;
        QTest::newRow("unknown user") << "LUIGI" << "Segreto1" << false;
        // The box holds 8 characters, so the last three keys are lost and what remains is the
        // right password.
        QTest::newRow("password cut at 8") << "MARIO" << "Segreto1XYZ" << true;
    }
    void loginAttempts()
    {
        QFETCH(QString, typedUser);
        QFETCH(QString, typedPassword);
        QFETCH(bool, succeeds);

        const int id = addUser(QStringLiteral("MARIO"), QStringLiteral("Segreto1"), QStringLiteral("A"));
        // A failed attempt first: the next opening still starts with empty boxes.
        QVERIFY(!login(QStringLiteral("NESSUNO"), QStringLiteral("x")));
        // The failed attempt left its message; without this the count of exactly one further down
        // would not hold.
        messages->clear();

        QCOMPARE(login(typedUser, typedPassword), succeeds);
        QVERIFY(openedEmpty);
        auto *dlg = w->findChild<TLoginDlg *>();
        // The boxes keep their text after the dialog has closed, so it is the next opening that
        // has to empty them.
        QCOMPARE(dlg->username->text(), typedUser.toUpper());
        QCOMPARE(dlg->password->text(), typedPassword.left(8));
        QCOMPARE(dlg->password->echoMode(), QLineEdit::Password);
        if (succeeds) {
            QCOMPARE(w->CurrentUserID(), id);
            QVERIFY(messages->log.isEmpty());
        } else {
            QCOMPARE(w->CurrentUserID(), 0);
            QCOMPARE(w->permission(), TMAINdlg::LoggedOut);
            // A wrong password and an unknown user give the same single message, which does not
            // say which of the two was wrong.
            QCOMPARE(messages->log.size(), 1);
            QCOMPARE(messages->lastKind(), Messages::Information);
            QCOMPARE(messages->last(), QStringLiteral("Nome utente o password errati!"));
        }
    }

    void loginCancelledIsSilent()
    {
        addUser(QStringLiteral("MARIO"), QStringLiteral("pw"), QStringLiteral("A"));
        // The name and password typed are right, so only the button can be what prevents the
        // login.
        scripts[QStringLiteral("TLoginDlg")] = {{{QStringLiteral("username"), QStringLiteral("MARIO")},
                                                 {QStringLiteral("password"), QStringLiteral("pw")}},
                                                QStringLiteral("CancellaBtn")};
        w->Login1->trigger();
        QVERIFY(messages->log.isEmpty());
        QCOMPARE(w->permission(), TMAINdlg::LoggedOut);
    }

    void passwordChange_data()
    {
        QTest::addColumn<QString>("oldTyped");
        QTest::addColumn<QString>("newTyped");
        QTest::addColumn<QString>("confirmTyped");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("shown");
        // Kept apart from newTyped because the two differ when the change is refused, cancelled or
        // cut.
        QTest::addColumn<QString>("inForce");   // the password that logs in afterwards

        const QString mismatch = QStringLiteral("La Password di conferma e la nuova non sono uguali!");
        const QString wrong = QStringLiteral("Password attuale non corretta!");
        QTest::newRow("changed") << "Vecchia1" << "Nuova1" << "Nuova1" << "OKBtn" << QStringList() << "Nuova1";
        // Both checks are made even if the first one fails, and the confirmation is reported
        // before the current password.
        QTest::newRow("both wrong, in order") << "vecchia1" << "Nuova1" << "Nuova2" << "OKBtn"
                                              << QStringList({mismatch, wrong}) << "Vecchia1";
        QTest::newRow("confirmation differs") << "Vecchia1" << "Nuova1" << "Nuova2" << "OKBtn"
                                              << QStringList({mismatch}) << "Vecchia1";
        QTest::newRow("current in other case") << "VECCHIA1" << "Nuova1" << "Nuova1" << "OKBtn"
                                               << QStringList({wrong}) << "Vecchia1";
        QTest::newRow("empty new password") << "Vecchia1" << "" << "" << "OKBtn" << QStringList() << "";
        // Nine digits are typed and eight are kept in both boxes, so the confirmation still
        // agrees.
        QTest::newRow("longer than 8 is cut") << "Vecchia1" << "123456789" << "123456789" << "OKBtn"
                                              << QStringList() << "12345678";
        QTest::newRow("cancelled") << "Vecchia1" << "Nuova1" << "Nuova1" << "CancellaBtn" << QStringList()
                                   << "Vecchia1";
    }
    void passwordChange()
    {
        QFETCH(QString, oldTyped);
        QFETCH(QString, newTyped);
        QFETCH(QString, confirmTyped);
        QFETCH(QString, button);
        QFETCH(QStringList, shown);
        QFETCH(QString, inForce);

        // A second user whose password must come through unchanged, to show that only the row of
        // the logged-in user is updated.
        addUser(QStringLiteral("ANNA"), QStringLiteral("Altra"), QStringLiteral("A"));
        const int id = addUser(QStringLiteral("MARIO"), QStringLiteral("Vecchia1"), QStringLiteral("U"));
        QVERIFY(login(QStringLiteral("MARIO"), QStringLiteral("Vecchia1")));
        // Work pending from before is committed or rolled back with the dialog.
        Query(dm->ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values ('PEND', 'x')")).exec();

        scripts[QStringLiteral("TpasswordDlg")] = {{{QStringLiteral("oldpassword"), oldTyped},
                                                    {QStringLiteral("newpassword"), newTyped},
                                                    {QStringLiteral("newpassword1"), confirmTyped}},
                                                   button};
        w->CambiaPassword2->trigger();
        QVERIFY(openedEmpty);
        // Compares the order of the messages as well as their texts.
        QCOMPARE(messages->texts(), shown);
        for (const auto &m : messages->log)
            QCOMPARE(m.first, Messages::Warning);
        auto *dlg = w->findChild<TpasswordDlg *>();
        QVERIFY(!dlg->isVisible());
        // The dialog is already closed, but focusWidget() still names the child that had the focus
        // last.
        if (!shown.isEmpty())
            QCOMPARE(dlg->focusWidget(), dlg->oldpassword);
        // The fate of the pending row hangs on the button, not on the success of the change: a
        // refused change closed with OK still commits it.
        const bool ok = button == QLatin1String("OKBtn");
        QCOMPARE(peek(QStringLiteral("select count(*) from SKILL")).toInt(), ok ? 1 : 0);

        // What another desk reads now is what the next login uses.
        const QString stored = peek(QStringLiteral("select PASSWORD from SYSUSERS where ID_USER = ?"), id).toString();
        // The stored text is a salted hash that differs each time it is made, so it is verified,
        // not compared.
        QVERIFY(PasswordHash::verify(stored, inForce));
        // The first half excuses the rows where nothing changed. In the others, the old password
        // must no longer be accepted.
        QVERIFY(inForce == QLatin1String("Vecchia1") || !PasswordHash::verify(stored, QStringLiteral("Vecchia1")));
        QVERIFY(PasswordHash::verify(peek(QStringLiteral("select PASSWORD from SYSUSERS where USERNAME = 'ANNA'")).toString(),
                                     QStringLiteral("Altra")));
        // Login is disabled while MARIO is logged in, so the logout has to come first.
        w->Logout1->trigger();
        messages->clear();
        QVERIFY(login(QStringLiteral("MARIO"), inForce));
        QCOMPARE(w->permission(), TMAINdlg::User);
    }

    // The transaction after a dialog: commit on OK, rollback otherwise, nothing after a reader.
    void transactionAfterDialog_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("commits");   // the dialog's commitsAfterwards()
        QTest::addColumn<bool>("otherSees");
        QTest::addColumn<bool>("ownSees");

        QTest::newRow("tile, OK") << "Image1" << true << true << true << true;
        // After a rollback even the desk's own connection no longer finds the rows.
        QTest::newRow("tile, cancel") << "Image1" << false << true << false << false;
        QTest::newRow("reader") << "Image8" << true << false << false << true;
        // A reader's answer makes no difference: the rows stay pending, seen by this desk and not
        // by another.
        QTest::newRow("reader, not OK") << "Image8" << false << false << false << true;
        QTest::newRow("Gestione Personale, OK") << "GestionePersonale1" << true << true << true << true;
        QTest::newRow("Gestione Personale, cancel") << "GestionePersonale1" << false << true << false << false;
    }
    void transactionAfterDialog()
    {
        QFETCH(QString, entry);
        QFETCH(bool, ok);
        QFETCH(bool, commits);
        QFETCH(bool, otherSees);
        QFETCH(bool, ownSees);

        // The tile number is what follows the five letters of "Image": "Image8" gives 8.
        const QString dialog = entry == QLatin1String("GestionePersonale1") ? QStringLiteral("TSysUserDlg")
                                                                            : TMAINdlg::dialogOfTile(entry.mid(5).toInt());
        // Writes the row 'NEW' when it runs, beside the 'PEND' row left open before it.
        auto *fake = w->dialogs().add(dialog, new FakeDialog(QStringLiteral("NEW"), ok, commits, w.get()));
        addUser(QStringLiteral("ANNA"), QStringLiteral("pw"), QStringLiteral("A"));
        QVERIFY(login(QStringLiteral("ANNA"), QStringLiteral("pw")));
        Query(dm->ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values ('PEND', 'x')")).exec();

        if (entry.startsWith(QLatin1String("Image")))
            QTest::mouseClick(w->findChild<TileWidget *>(entry), Qt::LeftButton);
        else
            w->GestionePersonale1->trigger();

        QCOMPARE(fake->runs, 1);
        // Both rows share one transaction, so the count is 2 or 0; a count of 1 would mean that
        // they had been treated differently.
        const QString count = QStringLiteral("select count(*) from SKILL where \"code\" in ('PEND', 'NEW')");
        QCOMPARE(peek(count).toInt(), otherSees ? 2 : 0);
        QCOMPARE(Query(dm->ZConnection(), count).scalar().toInt(), ownSees ? 2 : 0);
        QVERIFY(messages->log.isEmpty());
    }

    // A tile or menu entry whose dialog was never registered must leave the transaction alone: the
    // pending row is neither committed nor rolled back.
    void unregisteredTileDoesNothing()
    {
        addUser(QStringLiteral("ANNA"), QStringLiteral("pw"), QStringLiteral("A"));
        QVERIFY(login(QStringLiteral("ANNA"), QStringLiteral("pw")));
        Query(dm->ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values ('PEND', 'x')")).exec();
        QTest::mouseClick(w->tile(1), Qt::LeftButton);
        w->GestionePersonale1->trigger();
        QCOMPARE(Query(dm->ZConnection(), QStringLiteral("select count(*) from SKILL")).scalar().toInt(), 1);
        // Together with the line above: the row is still there for this desk and still invisible
        // to another.
        QCOMPARE(peek(QStringLiteral("select count(*) from SKILL")).toInt(), 0);
    }

    void firstAdministrator_data()
    {
        QTest::addColumn<QStringList>("typed");    // first name, surname, user name, password, confirmation
        QTest::addColumn<QStringList>("shown");
        // The object name of the box that has the focus after a refusal; empty where the dialog
        // closes.
        QTest::addColumn<QString>("focus");

        QTest::newRow("created") << QStringList({"Anna", "Bianchi", "anna", "Pw1", "Pw1"}) << QStringList() << "";
        QTest::newRow("no first name") << QStringList({"", "Bianchi", "anna", "Pw1", "Pw1"})
                                       << QStringList({"Inserisci il nome!"}) << "firstName";
        QTest::newRow("no surname") << QStringList({"Anna", "", "anna", "Pw1", "Pw1"})
                                    << QStringList({"Inserisci il cognome!"}) << "secondName";
        QTest::newRow("no user name") << QStringList({"Anna", "Bianchi", "", "Pw1", "Pw1"})
                                      << QStringList({"Inserisci lo user name!"}) << "username";
        QTest::newRow("no password") << QStringList({"Anna", "Bianchi", "anna", "", ""})
                                     << QStringList({"Inserisci la password!"}) << "password";
        QTest::newRow("confirmation differs") << QStringList({"Anna", "Bianchi", "anna", "Pw1", "Pw2"})
                                              << QStringList({"La password di conferma non coincide!"}) << "password1";
    }
    void firstAdministrator()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, shown);
        QFETCH(QString, focus);

        const QStringList boxes = {"firstName", "secondName", "username", "password", "password1"};
        // Starts with nothing to type; the loop pairs each box with the text at the same place in
        // the data row.
        Script script{{}, QStringLiteral("InviaBtn")};
        for (int i = 0; i < boxes.size(); ++i)
            script.typing.append({boxes.at(i), typed.at(i)});
        scripts[QStringLiteral("FirstAdminDlg")] = script;

        // The window opens the dialog through the runner, so the script above answers it before
        // this call returns.
        const bool created = w->askFirstAdministrator();
        QVERIFY(openedEmpty);
        QCOMPARE(messages->texts(), shown);
        auto *dlg = w->findChild<FirstAdminDlg *>();
        if (!shown.isEmpty()) {
            // Refused: the dialog stays open on the field to correct; closing it stores nothing.
            QVERIFY(!created);
            QVERIFY(dlg->isVisible());
            QCOMPARE(dlg->focusWidget()->objectName(), focus);
            // The refused dialog is still open, and is closed here as a user who gives up would
            // do.
            QTest::mouseClick(dlg->CancellaBtn, Qt::LeftButton);
            QCOMPARE(peek(QStringLiteral("select count(*) from SYSUSERS")).toInt(), 0);
            QCOMPARE(w->permission(), TMAINdlg::LoggedOut);
            return;
        }
        QVERIFY(created);
        // The names were typed as "Anna" and "Bianchi", so this also shows that they are stored in
        // capitals, and that the first user becomes an administrator.
        QCOMPARE(peek(QStringLiteral("select count(*) from SYSUSERS where USERNAME = 'ANNA' and PERMISSION = 'A' "
                                     "and FIRST_NAME = 'ANNA' and SECOND_NAME = 'BIANCHI'")).toInt(), 1);
        QVERIFY(peek(QStringLiteral("select PASSWORD from SYSUSERS")).toString() != QLatin1String("Pw1"));
        // Shows that the hash written by this dialog is one the login accepts.
        QVERIFY(login(QStringLiteral("anna"), QStringLiteral("Pw1")));
        QCOMPARE(w->permission(), TMAINdlg::Administrator);

        // With a user in place, it is not asked again.
        scripts.clear();
        QVERIFY(!w->askFirstAdministrator());
        QVERIFY(!dlg->isVisible());
    }

    void firstAdministratorCancelled()
    {
        // Something is typed before cancelling, so the empty table shows that a half-filled form
        // is dropped.
        scripts[QStringLiteral("FirstAdminDlg")] = {{{QStringLiteral("username"), QStringLiteral("anna")}},
                                                    QStringLiteral("CancellaBtn")};
        QVERIFY(!w->askFirstAdministrator());
        QVERIFY(messages->log.isEmpty());
        QCOMPARE(peek(QStringLiteral("select count(*) from SYSUSERS")).toInt(), 0);
        QCOMPARE(w->permission(), TMAINdlg::LoggedOut);
        QVERIFY(w->Login1->isEnabled());
    }

    // Every attempt is checked against one hash of the same cost, whether the name exists or
    // not, so the time of the answer tells no user names; a failing check is a shown error.
    void unknownNameCostsOneCheckToo_data()
    {
        QTest::addColumn<QString>("typedUser");
        QTest::newRow("known name, wrong password") << "MARIO";
        QTest::newRow("unknown name") << "LUIGI";
    }
    void unknownNameCostsOneCheckToo()
    {
        QFETCH(QString, typedUser);
        addUser(QStringLiteral("MARIO"), QStringLiteral("Segreto1"), QStringLiteral("A"));
        // No condition is needed, as this test adds a single user.
        const QString stored = peek(QStringLiteral("select PASSWORD from SYSUSERS")).toString();
        QStringList checked;
        // Notes the hash it is handed and then does the real check, so the login's outcome is
        // unchanged while the calls can be counted.
        w->setPasswordCheck([&checked](const QString &hash, const QString &typed) {
            checked << hash;
            return PasswordHash::verify(hash, typed);
        });
        QVERIFY(!login(typedUser, QStringLiteral("Sbagliata")));
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Nome utente o password errati!")});
        QCOMPARE(checked.size(), 1);
        // The same algorithm and cost: everything before the salt.
        const auto cost = [](const QString &hash) { return hash.section(QLatin1Char('$'), 0, 3); };
        // The text reads like $argon2id$v=..$m=..,t=..,p=..$salt$hash. Split at the dollar signs,
        // field 0 is empty, 1 is the algorithm, 2 the version and 3 the cost; the salt would be
        // field 4.
        QVERIFY(cost(stored).contains(QStringLiteral("argon2")));
        QCOMPARE(cost(checked.first()), cost(stored));
        // For the known name the stored hash itself is checked. For the unknown one it must be
        // another hash, which the line above has shown to cost the same.
        QCOMPARE(checked.first() == stored, typedUser == QLatin1String("MARIO"));
    }

    void failingPasswordCheckIsShown()
    {
        addUser(QStringLiteral("MARIO"), QStringLiteral("Segreto1"), QStringLiteral("A"));
        // The password typed is the right one, so the thrown error is all that keeps the user out.
        // It must reach the screen with its own text, and not as a wrong password.
        w->setPasswordCheck([](const QString &, const QString &) -> bool {
            throw DbError(QStringLiteral("Libreria crittografica non disponibile."));
        });
        QVERIFY(!login(QStringLiteral("MARIO"), QStringLiteral("Segreto1")));
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Libreria crittografica non disponibile.")});
        QCOMPARE(messages->lastKind(), Messages::Error);
        QCOMPARE(w->permission(), TMAINdlg::LoggedOut);
    }

    // The main window takes its place itself when first shown (the window system does not move
    // it afterwards), and the first-administrator screen opens centred on it.
    void firstAdministratorCentredOnMainWindow()
    {
        // The window from init() has already been shown, and this test needs one that is shown for
        // the first time.
        w.reset();
        w = std::make_unique<TMAINdlg>();
        w->createShellDialogs();
        QRect shown;
        // Takes the place of runScripted: it notes where the dialog appears and closes it at once.
        // The frame is read before reject(), while the dialog is still on the screen.
        w->setDialogRunner([&shown](CmmsDialog &d) {
            d.prepare();
            d.show();
            QTest::qWaitForWindowExposed(&d);
            shown = d.frameGeometry();
            d.reject();
            return false;
        });
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Qt sets this attribute when a program has given the window an explicit position.
        QVERIFY(w->testAttribute(Qt::WA_Moved));
        const QRect room = w->screen()->availableGeometry();
        // A window larger than the screen cannot be centred in it, so the position is then left
        // unchecked. The 2 px allow for halving odd widths.
        if (w->frameGeometry().width() <= room.width() && w->frameGeometry().height() <= room.height())
            QVERIFY(qAbs(w->frameGeometry().center().x() - room.center().x()) <= 2);
        QVERIFY(!w->askFirstAdministrator());
        // The rectangle stays invalid if the runner was never called, so this shows that the
        // dialog did open.
        QVERIFY(shown.isValid());
        const QPoint offset = shown.center() - w->geometry().center();
        // Adds the sideways and the vertical distance: an offset of 20 and 35 makes 55 and passes.
        // The frame is in one of the two rectangles and not in the other, so they cannot agree
        // exactly.
        QVERIFY2(offset.manhattanLength() <= 60, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }

    // Formats: the bare C locale works as Italian, any other follows the system. Qt's own texts
    // are Italian, and no display name is appended to the dialogs' titles.
    void localeTranslationsAndTitles()
    {
        QCOMPARE(DesktopSetup::workingLocale(QLocale::c()).name(), QStringLiteral("it_IT"));
        QCOMPARE(DesktopSetup::workingLocale(QLocale::c()).decimalPoint(), QStringLiteral(","));
        QCOMPARE(DesktopSetup::workingLocale(QLocale(QStringLiteral("de_CH"))).name(), QStringLiteral("de_CH"));
        QCOMPARE(DesktopSetup::workingLocale(QLocale(QStringLiteral("en_US"))).name(), QStringLiteral("en_US"));

        // Holds the default locale as it was, so that whatever apply() does to it does not reach
        // the tests that follow.
        const QLocale before;
        DesktopSetup::apply(*qApp);
        QLocale::setDefault(before);
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        // Made after apply(), since the standard buttons take their texts from the translators
        // installed at that moment.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Login"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // The ampersand only marks the shortcut letter and depends on the platform, so it is
        // removed before comparing.
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Sì"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Annulla"));
    }

#ifdef CMMS_EXECUTABLE
    void createDatabaseFromCommandLine()
    {
        // The name has a space in it, and nothing here creates the "cli" folder.
        const QString path = TestDatabase::scratchFolder() + QStringLiteral("/cli/new plant.fdb");
        QProcess p;
        p.start(QStringLiteral(CMMS_EXECUTABLE), {QStringLiteral("--create-database"), path});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(), QStringLiteral("Database creato: ") + path);
        // Kept for the second run, which must refuse the same path, name it in its error and leave
        // the file at this size.
        const qint64 size = QFileInfo(path).size();
        QVERIFY(size > 0);

        p.start(QStringLiteral(CMMS_EXECUTABLE), {QStringLiteral("--create-database"), path});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY(p.exitCode() != 0);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(path));
        QCOMPARE(QFileInfo(path).size(), size);
    }

    // A termination signal while the start-up error box waits for OK ends the program.
    void terminationDuringStartUpError()
    {
        // The program gets its own configuration folder, so the settings of whoever runs the tests
        // are neither read nor changed.
        const QString folder = TestDatabase::scratchFolder() + QStringLiteral("/sigterm");
        QDir().mkpath(folder + QStringLiteral("/config"));
        const QString bad = folder + QStringLiteral("/not a database.fdb");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A file that exists and has content but is no database, so that the start gets as far as
        // opening it and fails there.
        file.write(QByteArray(16384, 'x'));
        file.close();

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
        // Lets the error box open without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CMMS_EXECUTABLE), {QStringLiteral("--database"), bad});
        QVERIFY(p.waitForStarted());
        // Running into the time limit is the expected outcome here, so this step takes its full 3
        // seconds.
        QVERIFY(!p.waitForFinished(3000));   // the error box waits
        ::kill(pid_t(p.processId()), SIGTERM);
        const bool ended = p.waitForFinished(30000);
        // A failing QVERIFY leaves the function at once, so a program still running is ended first
        // and not left behind.
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY(ended);
    }
#endif
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
