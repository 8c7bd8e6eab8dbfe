/*
 * Shows the files attached to one record in a grid and lets the user add, open, save or delete
 * them through the functions of the Attachments namespace. The caller sets the owner first and
 * then calls prepare(), which fills the window through readList(); adding and deleting read the
 * list again the same way. Database work runs on the data module's connection inside
 * Messages::guard, whose false result ends or skips the step, while refusals arrive as text and
 * are shown as warnings. The current row of m_list decides which file an action concerns, and
 * updateButtons() follows it.
 */
#include "AttachmentsDlg.h"

#include "app/LongWork.h"
#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "data/DataModule.h"
#include "data/RecordSet.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Returns a reference to one function shared by every instance of the window, so
// setOpenFileChooser() can assign through it. While it is empty, the Add button falls back to Qt's
// own file dialog.
std::function<QStringList(QWidget *)> &openChooser()
{
    static std::function<QStringList(QWidget *)> chooser;
    return chooser;
}

// Works like openChooser(), but the function also receives the suggested file name, without a
// folder.
std::function<QString(QWidget *, const QString &)> &saveChooser()
{
    static std::function<QString(QWidget *, const QString &)> chooser;
    return chooser;
}

// Side in pixels of the square a thumbnail is fitted into. The grid's icon size, the scaling and
// the row height in readList() all derive from it, so they change together.
constexpr int ThumbnailShown = 48;

// The folder where the file dialogs start, shared by adding and saving. It begins as the user's
// documents folder, looked up on the first call, and lasts as long as the program runs.
QString &lastFolder()
{
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

} // namespace

// The list's initializer reads m_dm, so m_dm has to be declared before m_list in the class:
// members are initialized in declaration order. The SQL for Machine is only a starting value,
// since readList() sets the one for the real owner before opening.
AttachmentsDlg::AttachmentsDlg(TMAINdlg *mainWindow, TDataModule1 *dataModule)
    : CmmsDialog(mainWindow), m_main(mainWindow), m_dm(dataModule ? dataModule : DataModule1),
      m_list(new RecordSet(m_dm->ZConnection(), QStringLiteral("Attachments"),
                           Attachments::listSql(AttachmentOwner::Machine), this))
{
    setObjectName(QStringLiteral("AttachmentsDlg"));
    setWindowTitle(QStringLiteral("Allegati"));
    setAcceptDrops(true);
    // The columns are the same for every kind of owner, so they are set once here and only the SQL
    // changes later.
    m_list->setColumns(Attachments::listTable());

    Heading = new QLabel(this);
    Heading->setObjectName(QStringLiteral("Heading"));
    QFont bold = Heading->font();
    bold.setBold(true);
    Heading->setFont(bold);
    Heading->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Grid = new RecordGrid(m_list, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setAccessibleName(QStringLiteral("Allegati"));
    Grid->addColumn(QStringLiteral("name"), QStringLiteral("File"), 260);
    Grid->addColumn(QStringLiteral("kb"), QStringLiteral("Dimensione (KB)"), 90);
    Grid->addColumn(QStringLiteral("A_date"), QStringLiteral("Aggiunto il"), 90);
    Grid->addColumn(QStringLiteral("time"), QStringLiteral("Ora"), 50);
    Grid->addColumn(QStringLiteral("added_by"), QStringLiteral("Aggiunto da"), 160);
    Grid->setColumnRole(QStringLiteral("name"), RecordGrid::ColumnRole::Name);
    Grid->setColumnRole(QStringLiteral("added_by"), RecordGrid::ColumnRole::Text);
    Grid->setIconSize(QSize(ThumbnailShown, ThumbnailShown));
    // Lets eventFilter() see the grid's key presses before the grid handles them.
    Grid->installEventFilter(this);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    // Pictures are looked up by ID_ATT and not by row number, so they stay with their file
    // whatever the row order. A key without a thumbnail yields a null pixmap, and the generic file
    // icon is shown instead.
    Grid->recordModel()->setDecorationHook([this, fileIcon](int row, const QString &field) -> QVariant {
        if (field != QLatin1String("name"))
            return QVariant();
        const QPixmap image = m_thumbnails.value(m_list->value(row, QStringLiteral("ID_ATT")).toInt());
        return image.isNull() ? QVariant(fileIcon) : QVariant(image);
    });

    Hint = new QLabel(this);
    Hint->setObjectName(QStringLiteral("Hint"));
    Hint->setWordWrap(true);

    AddBtn = new QPushButton(QStringLiteral("Aggiungi…"), this);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    AddBtn->setShortcut(QKeySequence(Qt::Key_Insert));
    AddBtn->setToolTip(QStringLiteral("Allega uno o più file (Ins); si possono anche trascinare sulla finestra"));
    OpenBtn = new QPushButton(QStringLiteral("Apri"), this);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    OpenBtn->setToolTip(QStringLiteral("Mostra il file con il programma del computer (Invio nell'elenco)"));
    SaveBtn = new QPushButton(QStringLiteral("Salva copia…"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    DeleteBtn = new QPushButton(QStringLiteral("Elimina"), this);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    DeleteBtn->setToolTip(QStringLiteral("Elimina l'allegato (amministratori, o chi lo ha aggiunto)"));
    CloseBtn = new QPushButton(QStringLiteral("Chiudi"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // Push buttons in a QDialog are auto-default, so the focused one would take over Enter.
    // Turning that off leaves CloseBtn as the default button.
    for (QPushButton *b : {AddBtn, OpenBtn, SaveBtn, DeleteBtn})
        b->setAutoDefault(false);
    CloseBtn->setDefault(true);

    auto *main = new QVBoxLayout(this);
    main->addWidget(Heading);
    main->addWidget(Grid, 1);
    main->addWidget(Hint);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(AddBtn);
    buttons->addWidget(OpenBtn);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(DeleteBtn);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    main->addLayout(buttons);
    setTabOrder(Grid, AddBtn);
    setTabOrder(AddBtn, OpenBtn);
    setTabOrder(OpenBtn, SaveBtn);
    setTabOrder(SaveBtn, DeleteBtn);
    setTabOrder(DeleteBtn, CloseBtn);

    connect(AddBtn, &QPushButton::clicked, this, [this] {
        const QStringList paths = openChooser()
            ? openChooser()(this)
            : QFileDialog::getOpenFileNames(this, QStringLiteral("Allega file"), lastFolder());
        if (!paths.isEmpty())
            addFiles(paths);
    });
    connect(OpenBtn, &QPushButton::clicked, this, [this] { openCurrent(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { saveCurrent(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { removeCurrent(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Grid, &QAbstractItemView::activated, this, [this] { openCurrent(); });
    // Both signals are needed: the buttons depend on the current row, and also on whether there
    // are rows after the list is reloaded.
    connect(m_list, &RecordSet::currentChanged, this, [this] { updateButtons(); });
    connect(m_list, &RecordSet::rowsReset, this, [this] { updateButtons(); });
    resize(760, 420);
}

void AttachmentsDlg::setOpenFileChooser(std::function<QStringList(QWidget *)> chooser)
{
    openChooser() = std::move(chooser);
}

void AttachmentsDlg::setSaveFileChooser(std::function<QString(QWidget *, const QString &)> chooser)
{
    saveChooser() = std::move(chooser);
}

// Only stores the values; the window shows the new owner after prepare(). A non-empty confirmedBy
// names the window whose OK confirms the changes, and prepare() adds that to the hint.
void AttachmentsDlg::setOwner(const AttachmentOwner &owner, const QString &confirmedBy)
{
    m_owner = owner;
    m_confirmedBy = confirmedBy;
}

// Returns false when the ATTACHMENT table has a problem or the list cannot be read. Having no
// valid owner is not a failure: the window is emptied, its file buttons are disabled and the
// result is true.
bool AttachmentsDlg::prepare()
{
    QString hint = QStringLiteral("Trascinare qui i file da allegare, o \"Aggiungi…\"; al massimo %1 per file.")
                       .arg(Attachments::sizeText(Attachments::sizeLimit()));
    if (!m_confirmedBy.isEmpty())
        hint += QStringLiteral(" I file aggiunti o eliminati si confermano con OK della finestra \"%1\".").arg(m_confirmedBy);
    Hint->setText(hint);
    Heading->setText(m_owner.isValid() ? m_owner.title : QStringLiteral("Nessun record scelto."));
    if (!m_owner.isValid()) {
        m_list->close();
        m_thumbnails.clear();
        updateButtons();
        return true;
    }
    const QString problem = m_dm->ownTableProblem(QStringLiteral("ATTACHMENT"));
    if (!problem.isEmpty()) {
        Messages::warning(problem, this);
        return false;
    }
    return readList();
}

// Reloads rows and thumbnails for the current owner. The images are collected in a local hash, and
// m_thumbnails is rebuilt even after a failure, so pictures of a previous owner never remain. The
// current row is not restored here; addFiles() does that itself with locate().
bool AttachmentsDlg::readList()
{
    Connection &c = m_dm->ZConnection();
    QHash<int, QImage> images;
    const bool ok = Messages::guard(
        [&] {
            m_list->close();
            m_list->setSql(Attachments::listSql(m_owner.kind));
            m_list->setParam(QStringLiteral("ID"), m_owner.id);
            m_list->open();
            m_list->fetchAll();
            images = Attachments::thumbnails(c, m_owner);
        },
        this);
    m_thumbnails.clear();
    // Scaling keeps the proportions, so a 96 x 64 image becomes 48 x 32, and a smaller one is
    // enlarged until it fills one side.
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        m_thumbnails.insert(it.key(), QPixmap::fromImage(it.value().scaled(ThumbnailShown, ThumbnailShown, Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation)));
    // With a font 16 pixels high, rows are 24 pixels without thumbnails and 52 as soon as one file
    // has one. The height is common to all rows.
    const int rowHeight = qMax(fontMetrics().height() + 8, m_thumbnails.isEmpty() ? 0 : ThumbnailShown + 4);
    Grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    updateButtons();
    return ok;
}

// Returns 0 when the list is closed or has no current row; callers take that as nothing to act on.
int AttachmentsDlg::currentId() const
{
    return m_list->isActive() && m_list->currentRow() >= 0 ? m_list->value(QStringLiteral("ID_ATT")).toInt() : 0;
}

// Without a main window, the result is the default User: id 0 and not an administrator.
Attachments::User AttachmentsDlg::currentUser() const
{
    Attachments::User user;
    if (!m_main)
        return user;
    Messages::guard([&] {
        user = Attachments::user(m_dm->ZConnection(), m_main->CurrentUserID(),
                                 m_main->permission() == TMAINdlg::Administrator);
    });
    return user;
}

// Decides only whether the Delete button is enabled. Attachments::remove() receives the user too
// and can still refuse.
bool AttachmentsDlg::mayDelete(int row) const
{
    if (!m_main || row < 0)
        return false;
    if (m_main->permission() == TMAINdlg::Administrator)
        return true;
    const QVariant adder = m_list->value(row, QStringLiteral("ID_USER"));
    // A null ID_USER would convert to 0, so it is ruled out before the comparison; such a file is
    // left to administrators.
    return !adder.isNull() && adder.toInt() == m_main->CurrentUserID();
}

void AttachmentsDlg::updateButtons()
{
    const bool any = currentId() > 0;
    // Adding also needs an open list, so it stays disabled when there is an owner but the list is
    // closed.
    AddBtn->setEnabled(m_owner.isValid() && m_list->isActive());
    OpenBtn->setEnabled(any);
    SaveBtn->setEnabled(any);
    DeleteBtn->setEnabled(any && mayDelete(m_list->currentRow()));
}

// Stores the files one by one and returns how many were added. Each has its own guard, so a
// database failure or a refusal on one does not stop the next. Of three files with one refused,
// two are stored, the result is 2 and one warning follows.
int AttachmentsDlg::addFiles(const QStringList &paths)
{
    if (!m_owner.isValid() || paths.isEmpty())
        return 0;
    const Attachments::User user = currentUser();
    QStringList refusals;
    int added = 0, last = 0;
    for (const QString &path : paths) {
        LongWork work(this, QStringLiteral("Allegato in corso: %1").arg(QFileInfo(path).fileName()));
        QString refusal;
        int id = 0;
        const bool ok = Messages::guard(
            [&] { id = Attachments::add(m_dm->ZConnection(), m_owner, path, user, &refusal); }, this);
        // Cancelling ends the whole batch, not just the current file. Files counted before it
        // remain added and are still listed below.
        if (work.cancelled())
            break;
        if (!ok)
            continue;
        if (id > 0) {
            ++added;
            last = id;
        } else {
            refusals << refusal;
        }
    }
    // Dropped files change the folder too, because dropEvent() also comes through here.
    if (!paths.isEmpty())
        lastFolder() = QFileInfo(paths.constLast()).absolutePath();
    // The list is read once after the batch, and only if something changed; the last file added
    // then becomes the current row.
    if (added > 0 && readList())
        m_list->locate(QStringLiteral("ID_ATT"), last);
    // Refusals are gathered into a single message, so a large batch does not open one box per
    // file.
    if (refusals.size() == 1)
        Messages::warning(refusals.constFirst(), this);
    else if (refusals.size() > 1)
        Messages::warning(QStringLiteral("%1 file non sono stati allegati:\n\n").arg(refusals.size())
                              + refusals.join(QStringLiteral("\n\n")),
                          this);
    return added;
}

// The viewer gets a temporary copy, and nothing here reads it back: changes made there do not
// reach the attachment.
bool AttachmentsDlg::openCurrent()
{
    const int id = currentId();
    if (id <= 0)
        return false;
    QString path, refusal;
    {
        // The block ends the LongWork before any warning appears or the viewer starts.
        LongWork work(this, QStringLiteral("Lettura del file…"));
        if (!Messages::guard([&] { path = Attachments::openCopy(m_dm->ZConnection(), id, &refusal); }, this)
            || work.cancelled())
            return false;
    }
    if (path.isEmpty()) {
        Messages::warning(refusal, this);
        return false;
    }
    if (!Attachments::show(path)) {
        Messages::warning(QStringLiteral("Nessun programma di questo computer sa mostrare il file %1: salvarne una copia "
                                         "(\"Salva copia…\") e aprirla con il programma adatto.")
                              .arg(m_list->asString(QStringLiteral("name"))),
                          this);
        return false;
    }
    return true;
}

bool AttachmentsDlg::saveCurrent()
{
    const int id = currentId();
    if (id <= 0)
        return false;
    // The stored name may contain characters a file system refuses, so "a:b.pdf" is suggested as
    // "a_b.pdf".
    const QString suggested = Attachments::fileSystemName(m_list->asString(QStringLiteral("name")));
    const QString path = saveChooser()
        ? saveChooser()(this, suggested)
        : QFileDialog::getSaveFileName(this, QStringLiteral("Salva copia dell'allegato"),
                                       lastFolder() + QLatin1Char('/') + suggested);
    if (path.isEmpty())
        return false;
    // Remembered as soon as a path is chosen, so the next dialog starts there even if the copy
    // fails.
    lastFolder() = QFileInfo(path).absolutePath();
    QString refusal;
    bool saved = false;
    {
        LongWork work(this, QStringLiteral("Salvataggio della copia…"));
        if (!Messages::guard([&] { saved = Attachments::saveCopy(m_dm->ZConnection(), id, path, &refusal); }, this)
            || work.cancelled())
            return false;
    }
    if (!saved)
        Messages::warning(refusal, this);
    return saved;
}

bool AttachmentsDlg::removeCurrent()
{
    // Key and name are taken before the question is asked, so the file deleted is the one named in
    // it.
    const int id = currentId();
    if (id <= 0)
        return false;
    const QString name = m_list->asString(QStringLiteral("name"));
    if (!Messages::confirm(QStringLiteral("Eliminare l'allegato %1?").arg(name), this))
        return false;
    QString refusal;
    bool removed = false;
    if (!Messages::guard([&] { removed = Attachments::remove(m_dm->ZConnection(), id, currentUser(), &refusal); }, this))
        return false;
    if (!removed)
        Messages::warning(refusal, this);
    // Read again even after a refusal, since one possible reason is that the file is already gone
    // and its row is out of date.
    readList();
    return removed;
}

void AttachmentsDlg::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_owner.isValid() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Keeps only local files; other URLs, such as a web link, are skipped. With none left, the drop is
// ignored.
void AttachmentsDlg::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    addFiles(paths);
}

bool AttachmentsDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The button's state already includes the permission check, so the Delete key works
        // exactly when the button does. With a modifier held, or the button disabled, the key goes
        // on to normal handling.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && DeleteBtn->isEnabled()) {
            removeCurrent();
            return true;
        }
    }
    return CmmsDialog::eventFilter(watched, event);
}
