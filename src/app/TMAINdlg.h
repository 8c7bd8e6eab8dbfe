#pragma once

#include "DialogRegistry.h"

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QVariant>
#include <functional>

class CmmsDialog;
class QAction;
class QKeySequence;
class QLabel;
class QMenu;
class QRadioButton;
class TileWidget;

// The main window: the board of fourteen tiles, the "Start" menu and the panel of the logged-in
// user. It opens every dialog through the registry, ends the transaction after the editing
// dialogs (commit on OK, rollback otherwise) and holds who is logged in.
class TMAINdlg : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int TileCount = 14;
    enum Permission { LoggedOut, Administrator, User };

    explicit TMAINdlg(QWidget *parent = nullptr);
    ~TMAINdlg() override;

    DialogRegistry &dialogs() { return m_dialogs; }
    // Creates and registers the dialogs of the shell itself: TLoginDlg, TpasswordDlg and the
    // first-administrator dialog.
    void createShellDialogs();

    // The SYSUSERS key of the last successful login (0 before the first); logout keeps it.
    int CurrentUserID() const { return m_currentUserID; }
    Permission permission() const { return m_permission; }

    TileWidget *tile(int number) const;   // 1..14

    // Menus of the areas beyond the tiles, beside "Start" (created on first use, in the order
    // areas ask for them). An entry opens a registered dialog through openDialog(), so the
    // transaction ends after it as for a tile; it is enabled once someone logs in, for
    // administrators only when `adminOnly`. Areas add their entries at start-up.
    QMenu *areaMenu(const QString &title);
    QAction *addAreaEntry(const QString &menuTitle, const QString &text, const QString &dialogName,
                          bool adminOnly, const QKeySequence &shortcut = QKeySequence());
    // The same for an entry that runs a function instead of a dialog.
    QAction *addAreaAction(const QString &menuTitle, const QString &text, std::function<void()> run,
                           bool adminOnly, const QKeySequence &shortcut = QKeySequence());
    // The dialog class a tile opens.
    static QString dialogOfTile(int number);
    // The plant's name, as the window's title and printed sheets give it.
    static QString plantName();

    // How a dialog is run. By default Execute(); tests put a runner that fills the dialog and
    // presses its buttons without a modal loop.
    using DialogRunner = std::function<bool(CmmsDialog &)>;
    void setDialogRunner(DialogRunner runner);

    // How a typed password is checked against a stored hash: PasswordHash::verify unless a test
    // puts another (to see which hash each attempt was checked against).
    using PasswordCheck = std::function<bool(const QString &storedHash, const QString &typed)>;
    void setPasswordCheck(PasswordCheck check);
    // The hash an attempt with an unknown user name is checked against: made like a stored one
    // (same cost) from a random password nobody knows, once per run, so that a wrong name
    // takes as long as a wrong password and the time of an answer tells no user names.
    static QString unknownUserHash();

    QAction *Login1;
    QAction *Logout1;
    QAction *GestionePersonale1;
    QAction *CambiaPassword2;
    QAction *Exit1;

public slots:
    void Login1Click();
    void Logout1Click();
    void GestionePersonale1Click();
    void CambiaPassword2Click();
    void Exit1Click();
    void ImageClick(int number);

    // Checks the typed user name and password against SYSUSERS and, when they match, logs the
    // user in. False (after its message) when they do not.
    bool logIn(const QString &userName, const QString &password);

    // On a database without users, asks for the first administrator and commits it. Returns true
    // when an administrator was created.
    bool askFirstAdministrator();

    // Runs a registered dialog and ends the transaction after it as the dialog asks. False when
    // the dialog is not registered or did not close with OK.
    bool openDialog(const QString &name);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The first showing puts the window in the middle of its screen, at a place known before the
    // window system shows it, so that the dialogs opened right away are centred on it.
    void showEvent(QShowEvent *event) override;

private:
    void buildBoard(QWidget *board);
    QWidget *buildUserPanel();
    void buildMenu();
    void showLoggedOut();
    void showLoggedIn(Permission permission, const QString &firstName, const QString &secondName);
    void endTransaction(bool ok);
    void setLogUser(const QVariant &id, const QVariant &userName);
    void enableAreaEntries();

    struct AreaEntry {
        QAction *action;
        bool adminOnly;
    };
    QList<AreaEntry> m_areaEntries;
    QList<QMenu *> m_areaMenus;

    DialogRegistry m_dialogs;
    DialogRunner m_runner;
    PasswordCheck m_passwordCheck;
    TileWidget *m_tiles[TileCount] = {};
    QLabel *m_firstName = nullptr;
    QLabel *m_secondName = nullptr;
    QRadioButton *m_admin = nullptr;
    QRadioButton *m_user = nullptr;
    int m_currentUserID = 0;
    Permission m_permission = LoggedOut;
};
