/*
 * Builds the plant's main window and decides what the person at it may open. Buttons, menus and
 * area entries end in a slot that checks whether its control is still enabled, so the enabled
 * state set by showLoggedIn and showLoggedOut is the permission rule at work. Dialogs opened by
 * name pass through openDialog, which runs them with the current runner and then commits or rolls
 * back when the dialog wants it. Login1Click runs the login dialog by itself and hands the typed
 * text to logIn, which checks it against SYSUSERS. The shell dialogs exist only after
 * createShellDialogs, so call it before a login or askFirstAdministrator.
 */
#include "TMAINdlg.h"

#include "CmmsDialog.h"
#include "FirstAdminDlg.h"
#include "Messages.h"
#include "TLoginDlg.h"
#include "TileWidget.h"
#include "TpasswordDlg.h"

#include "data/ChangeLogSchema.h"
#include "data/DataModule.h"
#include "data/PasswordHash.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// One row for each tile; its place in tileDefs plus one is the tile number used by ImageClick,
// buildBoard and showLoggedIn, so reordering the rows changes what each number opens.
struct TileDef {
    const char *words;   // '\n' where the words must break
    TileWidget::Group group;
    // Passed on to the tile only. buildBoard picks the small tiles by number (11, 12, 13), so a
    // change here needs one there too.
    bool small;
    // Key in the dialog registry. It is read as Latin-1, while the words above are read as UTF-8
    // and may hold accents.
    const char *dialog;
};

// Image1 .. Image14, in the order of their names.
const TileDef tileDefs[TMAINdlg::TileCount] = {
    {"Operatori", TileWidget::Reference, false, "TOPEdlg"},
    {"Parti di Ricambio", TileWidget::Reference, false, "TSPPDlg"},
    {"Macchine", TileWidget::Reference, false, "TFLdlg"},
    {"Fornitori", TileWidget::Reference, false, "TSUPPLIERDlg"},
    {"Ricambi Installati", TileWidget::Reference, false, "TSPP_MCHNDlg"},
    {"Inserisci\nPreleva\nRicambio", TileWidget::Daily, false, "TADD_PICKDlg"},
    {"Moduli Guasto", TileWidget::Daily, false, "TWOdlg"},
    {"Statistiche Ricambi", TileWidget::Analysis, false, "TSPPstatDlg"},
    {"Statistiche Macchine", TileWidget::Analysis, false, "TReportDlg"},
    {"Sommario Budget", TileWidget::Analysis, false, "TBudgetDlg"},
    {"Tipologie Operatori", TileWidget::Reference, true, "TSKILLdlg"},
    {"Tipologie Ricambi", TileWidget::Reference, true, "TSPP_TYPEdlg"},
    {"Definizione Variabili", TileWidget::Reference, true, "TP_VARIABLEDlg"},
    {"Stato Macchine", TileWidget::Analysis, false, "TStatusDlg"},
};

// One constant for registering and for looking up, so that createShellDialogs and
// askFirstAdministrator cannot drift apart on the key.
const char *const firstAdminName = "FirstAdminDlg";

} // namespace

TMAINdlg::TMAINdlg(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MAINdlg"));
    setWindowTitle(QStringLiteral("Sistema CMMS di ") + plantName());
    // Both functions are set here so that they can be called without a test for empty: calling an
    // empty std::function throws.
    m_runner = [](CmmsDialog &dialog) { return dialog.Execute(); };
    m_passwordCheck = &PasswordHash::verify;

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(24, 14, 24, 12);
    layout->setSpacing(14);

    auto *banner = new QLabel(central);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setTextFormat(Qt::PlainText);
    banner->setText(QStringLiteral("C.M.M.S       VELKARION "));
    QFont bannerFont = banner->font();
    bannerFont.setPixelSize(44);
    bannerFont.setBold(true);
    bannerFont.setStyleHint(QFont::SansSerif);
    banner->setFont(bannerFont);
    QPalette bannerPalette = banner->palette();
    bannerPalette.setColor(QPalette::WindowText, QColor(0x00, 0x2e, 0xc8));
    banner->setPalette(bannerPalette);
    banner->setAlignment(Qt::AlignCenter);
    layout->addWidget(banner);

    auto *line = new QFrame(central);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto *board = new QWidget(central);
    board->setObjectName(QStringLiteral("Board"));
    buildBoard(board);
    layout->addWidget(board, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(buildUserPanel());
    setCentralWidget(central);

    buildMenu();
    // Must come after the board, the panel and the menu are built, because it uses their tiles,
    // labels and actions directly. The area entries are still none at this point; each one gets
    // its state when it is added.
    showLoggedOut();

    // The window keeps the size of its board: it can be moved, not enlarged.
    const QSize design = sizeHint();
    // The size is taken while the name labels are still empty, so room for the names comes from
    // their minimum width, not from their text.
    resize(design);
    setMaximumSize(design);
}

TMAINdlg::~TMAINdlg() = default;

void TMAINdlg::buildBoard(QWidget *board)
{
    auto *grid = new QGridLayout(board);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(16);

    // All tiles must be in m_tiles before the placing below, since place() reaches them through
    // tile().
    for (int i = 0; i < TileCount; ++i) {
        const TileDef &def = tileDefs[i];
        auto *tile = new TileWidget(QString::fromUtf8(def.words), def.group, def.small, board);
        tile->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        // The lambda keeps its own copy of the number; the loop's counter is gone by the time a
        // tile is clicked.
        const int number = i + 1;
        connect(tile, &TileWidget::clicked, this, [this, number] { ImageClick(number); });
        m_tiles[i] = tile;
    }

    // Columns 0 and 1: reference data; column 2: installed parts between the first two rows;
    // column 3, set apart: the daily work. Below them the three small reference tiles, then the
    // row of analysis tiles.
    auto place = [&](int number, int row, int column, int rowSpan = 1, Qt::Alignment align = {}) {
        // Takes the tile by its number from 1, not by its index. For example place(5, 0, 2, 2)
        // puts "Ricambi Installati" in column 2 across rows 0 and 1.
        grid->addWidget(tile(number), row, column, rowSpan, 1, align);
    };
    place(1, 0, 0);
    place(2, 0, 1);
    place(5, 0, 2, 2, Qt::AlignCenter);
    place(6, 0, 4);
    place(3, 1, 0);
    place(4, 1, 1);
    place(7, 1, 4);
    place(11, 3, 0, 1, Qt::AlignCenter);
    place(12, 3, 1, 1, Qt::AlignCenter);
    place(13, 3, 2, 1, Qt::AlignCenter);
    place(8, 5, 0);
    place(9, 5, 1);
    place(10, 5, 2);
    place(14, 5, 4);

    grid->setColumnMinimumWidth(3, 20);   // a gap before the daily tiles
    grid->setRowMinimumHeight(2, 4);
    grid->setRowMinimumHeight(4, 10);     // a gap before the analysis tiles
    // Tiles 11 and 1 stand for the two sizes. The small tiles take the width of a large one, so
    // the columns line up, and keep their own lower height.
    const QSize small = tile(11)->sizeHint();
    const QSize large = tile(1)->sizeHint();
    for (int n : {11, 12, 13})
        tile(n)->setFixedSize(large.width(), small.height());
}

QWidget *TMAINdlg::buildUserPanel()
{
    // Made without a parent: adding it to the central widget's layout in the constructor gives it
    // one, and with it an owner.
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("UserPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);

    auto *title = new QLabel(QStringLiteral("Utente Connesso:"), panel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto *nameCaption = new QLabel(QStringLiteral("Nome"), panel);
    m_firstName = new QLabel(panel);
    m_firstName->setObjectName(QStringLiteral("FirstNameLabel"));
    auto *surnameCaption = new QLabel(QStringLiteral("Cognome:"), panel);
    m_secondName = new QLabel(panel);
    m_secondName->setObjectName(QStringLiteral("SecondNameLabel"));
    // The minimum width keeps space for names that arrive only at login, when the window can no
    // longer grow.
    for (QLabel *value : {m_firstName, m_secondName}) {
        value->setFont(bold);
        value->setMinimumWidth(150);
        value->setTextInteractionFlags(Qt::NoTextInteraction);
    }

    // Shows the permission; never takes input.
    auto *permissions = new QGroupBox(QStringLiteral("Permessi"), panel);
    permissions->setObjectName(QStringLiteral("Permessi"));
    permissions->setAttribute(Qt::WA_TransparentForMouseEvents);
    permissions->setFocusPolicy(Qt::NoFocus);
    m_admin = new QRadioButton(QStringLiteral("Amministratore"), permissions);
    m_admin->setObjectName(QStringLiteral("PermessiAmministratore"));
    m_user = new QRadioButton(QStringLiteral("Utente"), permissions);
    m_user->setObjectName(QStringLiteral("PermessiUtente"));
    // With an exclusive group, showLoggedIn only has to check the right button; the other one is
    // unchecked by itself.
    auto *group = new QButtonGroup(permissions);
    group->setExclusive(true);
    group->addButton(m_admin);
    group->addButton(m_user);
    auto *columns = new QGridLayout(permissions);
    columns->setContentsMargins(10, 4, 10, 4);
    columns->setHorizontalSpacing(24);
    // The box's focus policy does not pass to its children, so each button refuses focus itself.
    // They stay enabled, because a disabled button would be drawn greyed out.
    for (QRadioButton *item : {m_admin, m_user}) {
        item->setFocusPolicy(Qt::NoFocus);
        item->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    columns->addWidget(m_admin, 0, 0);
    columns->addWidget(m_user, 0, 1);

    auto *names = new QGridLayout;
    names->setHorizontalSpacing(8);
    names->setVerticalSpacing(4);
    names->addWidget(title, 0, 0, 1, 2);
    names->addWidget(nameCaption, 1, 0, Qt::AlignRight);
    names->addWidget(m_firstName, 1, 1);
    names->addWidget(surnameCaption, 2, 0, Qt::AlignRight);
    names->addWidget(m_secondName, 2, 1);

    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 8, 12, 8);
    row->addLayout(names);
    row->addStretch(1);
    row->addWidget(permissions, 0, Qt::AlignVCenter);
    return panel;
}

void TMAINdlg::buildMenu()
{
    QMenu *start = menuBar()->addMenu(QStringLiteral("Start"));
    start->setObjectName(QStringLiteral("Start1"));
    // Ties the entry to a member slot and gives it an object name, by which it can be found among
    // the window's children.
    auto add = [&](const char *text, const char *name, void (TMAINdlg::*handler)()) {
        QAction *action = start->addAction(QString::fromUtf8(text));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    Login1 = add("Login", "Login1", &TMAINdlg::Login1Click);
    Logout1 = add("Logout", "Logout1", &TMAINdlg::Logout1Click);
    start->addSeparator();
    GestionePersonale1 = add("Gestione Personale", "GestionePersonale1", &TMAINdlg::GestionePersonale1Click);
    CambiaPassword2 = add("Cambia Password", "CambiaPassword2", &TMAINdlg::CambiaPassword2Click);
    start->addSeparator();
    Exit1 = add("Exit", "Exit1", &TMAINdlg::Exit1Click);
}

QMenu *TMAINdlg::areaMenu(const QString &title)
{
    // The same title gives back the same menu, so several areas can share one. The comparison is
    // exact: a different case or an extra space makes a second menu.
    for (QMenu *menu : std::as_const(m_areaMenus))
        if (menu->title() == title)
            return menu;
    QMenu *menu = menuBar()->addMenu(title);
    m_areaMenus << menu;
    return menu;
}

QAction *TMAINdlg::addAreaAction(const QString &menuTitle, const QString &text, std::function<void()> run,
                                 bool adminOnly, const QKeySequence &shortcut)
{
    QAction *action = areaMenu(menuTitle)->addAction(text);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // The entry is asked again when it fires, so the function runs only if the permission of that
    // moment allows it.
    connect(action, &QAction::triggered, this, [action, run = std::move(run)] {
        if (action->isEnabled())
            run();
    });
    m_areaEntries.append({action, adminOnly});
    // A new action starts enabled, so its state must be set at once. This also makes an entry
    // added after a login follow the user already in.
    enableAreaEntries();
    return action;
}

QAction *TMAINdlg::addAreaEntry(const QString &menuTitle, const QString &text, const QString &dialogName,
                                bool adminOnly, const QKeySequence &shortcut)
{
    // Only the name is kept and it is looked up at each use, so the dialog may be registered after
    // its entry is added.
    QAction *action = addAreaAction(menuTitle, text, [this, dialogName] { openDialog(dialogName); },
                                    adminOnly, shortcut);
    action->setObjectName(dialogName + QStringLiteral("Entry"));
    return action;
}

void TMAINdlg::enableAreaEntries()
{
    // An administrator gets every entry, a user those without adminOnly, and with nobody logged in
    // all are off. It reads m_permission, so callers set that first.
    for (const AreaEntry &entry : std::as_const(m_areaEntries))
        entry.action->setEnabled(m_permission == Administrator || (m_permission == User && !entry.adminOnly));
}

void TMAINdlg::createShellDialogs()
{
    // The window is the parent of these dialogs and deletes them with itself. The keys must match
    // the names used in Login1Click and CambiaPassword2Click.
    m_dialogs.add(QStringLiteral("TLoginDlg"), new TLoginDlg(this));
    m_dialogs.add(QStringLiteral("TpasswordDlg"), new TpasswordDlg(this));
    m_dialogs.add(QLatin1String(firstAdminName), new FirstAdminDlg(this));
}

TileWidget *TMAINdlg::tile(int number) const
{
    // The assertion is checked in debug builds only; callers must keep to 1..14, since the array
    // is read at number - 1.
    Q_ASSERT(number >= 1 && number <= TileCount);
    return m_tiles[number - 1];
}

QString TMAINdlg::plantName()
{
    return QStringLiteral("VELKARION Pontevalle");
}

QString TMAINdlg::dialogOfTile(int number)
{
    // Number 6, for example, reads tileDefs[5] and gives "TADD_PICKDlg".
    Q_ASSERT(number >= 1 && number <= TileCount);
    return QLatin1String(tileDefs[number - 1].dialog);
}

void TMAINdlg::setDialogRunner(DialogRunner runner)
{
    // An empty runner brings back the default, so m_runner can always be called.
    m_runner = runner ? std::move(runner) : DialogRunner([](CmmsDialog &d) { return d.Execute(); });
}

void TMAINdlg::setPasswordCheck(PasswordCheck check)
{
    m_passwordCheck = check ? std::move(check) : PasswordCheck(&PasswordHash::verify);
}

QString TMAINdlg::unknownUserHash()
{
    // Built on the first call and then kept. The 24 random bytes become 32 characters of base64,
    // plain text that can be hashed like a typed password.
    static const QString hash = [] {
        QByteArray secret(24, Qt::Uninitialized);
        QRandomGenerator::system()->generate(secret.begin(), secret.end());
        return PasswordHash::hash(QString::fromLatin1(secret.toBase64()));
    }();
    return hash;
}

void TMAINdlg::showLoggedOut()
{
    for (TileWidget *t : m_tiles)
        t->setEnabled(false);
    GestionePersonale1->setEnabled(false);
    CambiaPassword2->setEnabled(false);
    Logout1->setEnabled(false);
    Login1->setEnabled(true);
    m_firstName->clear();
    m_secondName->clear();
    m_permission = LoggedOut;
    enableAreaEntries();
}

void TMAINdlg::showLoggedIn(Permission permission, const QString &firstName, const QString &secondName)
{
    const bool admin = permission == Administrator;
    // A user who is not an administrator gets only tiles 6 and 7, the two of the daily group.
    for (int n = 1; n <= TileCount; ++n)
        tile(n)->setEnabled(admin || n == 6 || n == 7);
    GestionePersonale1->setEnabled(admin);
    CambiaPassword2->setEnabled(true);
    Logout1->setEnabled(true);
    Login1->setEnabled(false);
    m_firstName->setText(firstName);
    m_secondName->setText(secondName);
    (admin ? m_admin : m_user)->setChecked(true);
    // Set before enableAreaEntries, which decides by it.
    m_permission = permission;
    enableAreaEntries();
}

void TMAINdlg::Login1Click()
{
    if (!Login1->isEnabled())
        return;
    auto *login = m_dialogs.get<TLoginDlg>(QStringLiteral("TLoginDlg"));
    if (!login || !m_runner(*login))
        return;
    // The boxes still hold the typed text after the dialog closes; they are emptied at its next
    // run. After a refused login the dialog does not reopen: the user picks Login again.
    logIn(login->username->text(), login->password->text());
}

bool TMAINdlg::logIn(const QString &userName, const QString &password)
{
    // Filled inside the guarded block and read after it, so that the answer to the user is given
    // once the query is finished.
    struct {
        bool found = false;
        bool matches = false;
        int id = 0;
        QString hash, firstName, secondName, permission;
    } row;
    const bool read = Messages::guard([&] {
        Query q(DataModule1->ZConnection(),
                QStringLiteral("select ID_USER, PASSWORD, FIRST_NAME, SECOND_NAME, PERMISSION "
                               "from SYSUSERS where USERNAME = :USERNAME"));
        // The name is bound as a value, so quotes in it cannot change the statement.
        q.bind(QStringLiteral("USERNAME"), userName);
        q.exec();
        if (q.next()) {
            row.found = true;
            row.id = q.value(0).toInt();
            row.hash = q.value(1).toString();
            row.firstName = q.value(2).toString();
            row.secondName = q.value(3).toString();
            row.permission = q.value(4).toString();
        }
        // An unknown name costs one check as well, against a hash of the same cost.
        const bool matches = m_passwordCheck(row.found ? row.hash : unknownUserHash(), password);
        // The check above runs before `found` is looked at. Joining the two in one condition would
        // skip it for unknown names and make their answer faster.
        row.matches = row.found && matches;
    }, this);
    // A failed read ends here, so that a database error is not also reported as a wrong password.
    if (!read)
        return false;
    if (!row.matches) {
        Messages::information(QStringLiteral("Nome utente o password errati!"), this);
        return false;
    }

    m_currentUserID = row.id;
    // Done before the tiles and menus are enabled, so the change log knows the user before the
    // first dialog can write anything.
    setLogUser(row.id, userName);
    if (row.permission == QLatin1String("A"))
        showLoggedIn(Administrator, row.firstName, row.secondName);
    else if (row.permission == QLatin1String("U"))
        showLoggedIn(User, row.firstName, row.secondName);
    return true;
}

void TMAINdlg::Logout1Click()
{
    if (!Logout1->isEnabled())
        return;
    showLoggedOut();
    // Empty values replace the id and the name, so the session no longer carries the user who has
    // left.
    setLogUser(QVariant(), QVariant());
    if (DataModule1)
        DataModule1->ZQuerySysUsers->close();
}

void TMAINdlg::setLogUser(const QVariant &id, const QVariant &userName)
{
    // The database's triggers write who made each change into the change log.
    if (!DataModule1)
        return;
    Messages::guard([&] {
        DataModule1->setSessionContext(QLatin1String(ChangeLogSchema::UserIdVariable), id);
        DataModule1->setSessionContext(QLatin1String(ChangeLogSchema::UserNameVariable), userName);
    }, this);
}

void TMAINdlg::GestionePersonale1Click()
{
    // createShellDialogs does not register this dialog. It has to be added through dialogs(),
    // otherwise openDialog returns false and nothing appears.
    if (GestionePersonale1->isEnabled())
        openDialog(QStringLiteral("TSysUserDlg"));
}

void TMAINdlg::CambiaPassword2Click()
{
    if (CambiaPassword2->isEnabled())
        openDialog(QStringLiteral("TpasswordDlg"));
}

void TMAINdlg::Exit1Click()
{
    // Goes through closeEvent like the window's own close button, so `closed` is emitted in both
    // cases.
    close();
}

void TMAINdlg::ImageClick(int number)
{
    // The slot is public and can be called without a click, so the tile's state is tested here
    // too.
    if (tile(number)->isEnabled())
        openDialog(dialogOfTile(number));
}

bool TMAINdlg::openDialog(const QString &name)
{
    CmmsDialog *dialog = m_dialogs.dialog(name);
    if (!dialog)
        return false;
    // The result is kept because a false one matters as well: it turns the end of the transaction
    // into a rollback.
    const bool ok = m_runner(*dialog);
    // Some dialogs leave the transaction alone; TLoginDlg, for one, answers false because it only
    // reads.
    if (dialog->commitsAfterwards())
        endTransaction(ok);
    return ok;
}

void TMAINdlg::endTransaction(bool ok)
{
    if (!DataModule1)
        return;
    Messages::guard([ok] {
        if (ok)
            DataModule1->commit();
        else
            DataModule1->rollback();
    }, this);
}

bool TMAINdlg::askFirstAdministrator()
{
    // Starts at -1 so that only a zero really read from the table counts as "no users".
    qlonglong users = -1;
    if (!Messages::guard([&] {
            users = Query(DataModule1->ZConnection(), QStringLiteral("select count(*) from SYSUSERS"))
                        .scalar()
                        .toLongLong();
        }, this))
        return false;
    if (users != 0 || !m_dialogs.contains(QLatin1String(firstAdminName)))
        return false;
    // Opened by name like the other dialogs, so the new user is committed or dropped by the same
    // rule.
    return openDialog(QLatin1String(firstAdminName));
}

void TMAINdlg::showEvent(QShowEvent *event)
{
    // Spontaneous events come from the window system, such as a restore after minimising, and must
    // not move the window. The move below sets WA_Moved, so a later hide and show leaves it where
    // the user put it.
    if (!event->spontaneous() && !testAttribute(Qt::WA_Moved)) {
        if (QScreen *display = screen()) {
            const QRect room = display->availableGeometry();
            QRect frame = frameGeometry();
            frame.moveCenter(room.center());
            // Keeps the title bar reachable when the window is larger than the free area. With 700
            // pixels of height from 0 and a frame of 800, centring gives a top of -50, and 0 is
            // used instead.
            move(qMax(frame.left(), room.left()), qMax(frame.top(), room.top()));
        }
    }
    QMainWindow::showEvent(event);
}

void TMAINdlg::closeEvent(QCloseEvent *event)
{
    // The base class goes first because it settles whether the event is accepted; a refused close
    // must not emit `closed`.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}
