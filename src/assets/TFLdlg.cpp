/*
 * Builds the editor window for the machine tree and wires its four levels together: level 0 holds
 * the machines, levels 1 to 3 their parts. Each level has one record set from AssetLists, shown by
 * a grid, a navigator and a page of fields kept in arrays indexed by level. Focus entering a grid,
 * by hand or after a search, selects its page, and a state change in a record set recomputes which
 * grids are locked. Navigator buttons pass through navigatorRule, and a post goes on to postRules.
 * The lists are switched on in prepare before they are reopened, and switched off when the window
 * is hidden.
 */
#include "TFLdlg.h"

#include "AssetLists.h"
#include "AssetSearch.h"

#include "app/SearchLine.h"
#include <QListWidget>

#include "app/Messages.h"
#include "attachments/AttachmentButton.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"
#include "labels/LabelDlg.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QHideEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The three tables are indexed by level and supply Qt object names. The navigator numbers do not
// follow the level: level 0 is DBNavigator6 and level 3 is DBNavigator1, so this order has to
// agree with the member assignments in the constructor.
const char *const GridNames[4] = {"DBGrid1", "DBGrid2", "DBGrid3", "DBGrid4"};
const char *const PageNames[4] = {"TSMachine", "TSLevel1", "TSLevel2", "TSLevel3"};
const char *const NavigatorNames[4] = {"DBNavigator6", "DBNavigator5", "DBNavigator2", "DBNavigator1"};

} // namespace

QString TFLdlg::parentMovedMessage()
{
    return QStringLiteral("La riga del livello superiore non è più quella a cui appartiene questa parte: "
                          "annullare e selezionare di nuovo la parte superiore.");
}

// The order of construction matters. The lists come first because the grids and navigators are
// bound to record sets taken from them. The pages come after the navigators and PageControl1,
// because buildPage puts m_navigators[level] into the page and adds the page to the tab widget.
TFLdlg::TFLdlg(QWidget *parent) : EditorDialog(parent)
{
    setObjectName(QStringLiteral("FLdlg"));
    setWindowTitle(QStringLiteral("Macchine e Parti Funzionali"));

    TDataModule1 *dm = DataModule1;
    m_lists = new AssetLists(dm->ZQueryM, dm->ZQueryLV1, dm->ZQueryLV2, dm->ZQueryLV3, this);
    m_lists->setObjectName(QStringLiteral("DSLinks"));
    m_lists->setMessageParent(this);

    // The machines are the editor's own record set: its grid and navigator are DBGrid1 and
    // DBNavigator6; the other three levels get their own.
    setRecordSet(dm->ZQueryM);
    setReopenSets({dm->ZQueryM});
    setGuardedSets({dm->ZQueryM, dm->ZQueryLV1, dm->ZQueryLV2, dm->ZQueryLV3});
    setCounterShown(false);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    for (int level = 0; level < 4; ++level) {
        RecordSet *set = m_lists->list(level);
        // Level 0 takes over the grid and navigator of the base class instead of creating a second
        // pair for the same record set.
        m_grids[level] = level == 0 ? grid() : new RecordGrid(set, this);
        m_navigators[level] = level == 0 ? navigator() : new Navigator(set, this);
        m_grids[level]->setObjectName(QLatin1String(GridNames[level]));
        m_navigators[level]->setObjectName(QLatin1String(NavigatorNames[level]));
        m_navigators[level]->setVisibleButtons(Navigator::editButtons());
        m_grids[level]->addColumn(QStringLiteral("code"), QStringLiteral("code"), 76);
        m_grids[level]->addColumn(QStringLiteral("name"), QStringLiteral("name"), 150);
        // Through this filter eventFilter sees the grid's FocusIn, which is what brings the
        // matching page to the front.
        m_grids[level]->installEventFilter(this);
        m_grids[level]->setMinimumWidth(200);
        // The machines' navigator gets no rule here because its buttons arrive through the
        // beforeAction override, which calls the same navigatorRule with the machine level.
        if (level > 0) {
            const int lv = level;
            m_navigators[level]->setBeforeAction([this, lv](Navigator::Button b) { return navigatorRule(lv, b); });
        }
        // A list entering or leaving insert and edit locks or frees the other grids.
        connect(set, &RecordSet::stateChanged, this, [this] { updateGridLocks(); });
    }
    DBGrid1 = m_grids[0];
    DBGrid2 = m_grids[1];
    DBGrid3 = m_grids[2];
    DBGrid4 = m_grids[3];
    DBNavigator6 = m_navigators[0];
    DBNavigator5 = m_navigators[1];
    DBNavigator2 = m_navigators[2];
    DBNavigator1 = m_navigators[3];

    buildPage(0, QStringLiteral("Macchina"));
    buildPage(1, QStringLiteral("Livello1"));
    buildPage(2, QStringLiteral("Livello2"));
    buildPage(3, QStringLiteral("Livello3"));
    TSMachine = m_pages[0];
    TSLevel1 = m_pages[1];
    TSLevel2 = m_pages[2];
    TSLevel3 = m_pages[3];

    // Until a grid is first entered: the machine page in front, the level-1 page disabled.
    PageControl1->setCurrentIndex(0);
    PageControl1->setTabEnabled(1, false);   // the tab looks disabled too, not only its page

    Search = new AssetSearch(m_lists, this);
    connect(Search, &AssetSearch::aboutToOpen, this, [this] {
        for (RecordGrid *grid : m_grids)
            grid->clearFind();
    });
    // Giving the grid the focus also sets off eventFilter, so a match at level 2 ends with the
    // Livello2 page in front and the other three tabs disabled.
    connect(Search, &AssetSearch::opened, this, [this](int level) { m_grids[level]->setFocus(); });

    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl1);
    main->addWidget(Search);
    auto *lists = new QHBoxLayout;
    const QString headings[4] = {QStringLiteral("Macchine"), QStringLiteral("Primo livello di scomposizione"),
                                 QStringLiteral("Secondo livello di scomposizione"),
                                 QStringLiteral("Terzo livello di scomposizione")};
    for (int level = 0; level < 4; ++level) {
        auto *column = new QVBoxLayout;
        auto *heading = new QLabel(headings[level], this);
        heading->setObjectName(QStringLiteral("Label%1").arg(level + 1));
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        column->addWidget(heading);
        column->addWidget(m_grids[level], 1);
        lists->addLayout(column, 1);
    }
    main->addLayout(lists, 1);
    LabelsBtn = LabelDlg::newButton(this);
    connect(LabelsBtn, &QPushButton::clicked, this, &TFLdlg::LabelsBtnClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelsBtn);
    buttons->addStretch(1);
    buttons->addWidget(okButton());
    buttons->addWidget(cancelButton());
    main->addLayout(buttons);

    // The pages come first, so that opening the window does not enter a grid.
    setTabOrder(PageControl1, Search->line());
    setTabOrder(Search->line(), Search->matches());
    setTabOrder(Search->matches(), DBGrid1);
    setTabOrder(DBGrid1, DBGrid2);
    setTabOrder(DBGrid2, DBGrid3);
    setTabOrder(DBGrid3, DBGrid4);
    setTabOrder(DBGrid4, LabelsBtn);
    setTabOrder(LabelsBtn, okButton());
    setTabOrder(okButton(), cancelButton());
    resize(1300, 640);
}

// Builds one page of fields bound to the level's record set. The shifts field exists on the
// machine page alone and the full code on the pages of parts alone, so m_fullCode[0] stays null
// and a caller of fullCodeField has to allow for that.
void TFLdlg::buildPage(int level, const QString &title)
{
    RecordSet *set = m_lists->list(level);
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(PageNames[level]));
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_code[level] = new DBEdit(set, QStringLiteral("code"), page);
    m_code[level]->setUpperCase(true);
    m_code[level]->setMaximumWidth(140);
    m_code[level]->setAccessibleName(QStringLiteral("Codice:"));
    form->addRow(QStringLiteral("Codice:"), m_code[level]);
    if (level == 0) {
        Shifts = new DBEdit(set, QStringLiteral("SHIFTS"), page);
        Shifts->setObjectName(QStringLiteral("DBEditShifts"));
        Shifts->setUpperCase(true);
        Shifts->setMaximumWidth(80);
        Shifts->setAccessibleName(QStringLiteral("Turni al giorno:"));
        form->addRow(QStringLiteral("Turni al giorno:"), Shifts);
    }
    m_name[level] = new DBEdit(set, QStringLiteral("name"), page);
    m_name[level]->setUpperCase(true);
    m_name[level]->setAccessibleName(QStringLiteral("Nome:"));
    form->addRow(QStringLiteral("Nome:"), m_name[level]);
    m_description[level] = new DBMemo(set, QStringLiteral("description"), page);
    m_description[level]->setAccessibleName(QStringLiteral("Descrizione:"));
    // Capping the memo at its size hint leaves the spare height of the page to the stretch below
    // the button bar.
    m_description[level]->setMaximumHeight(m_description[level]->sizeHint().height());
    form->addRow(QStringLiteral("Descrizione:"), m_description[level]);
    if (level > 0) {
        m_fullCode[level] = new DBEdit(set, QStringLiteral("code_prefix"), page);
        // The full code is composed when the part is posted, not typed, so the field takes neither
        // input nor focus.
        m_fullCode[level]->setAlwaysReadOnly(true);
        m_fullCode[level]->setFocusPolicy(Qt::NoFocus);
        m_fullCode[level]->setAccessibleName(QStringLiteral("Codice completo:"));
        form->addRow(QStringLiteral("Codice completo:"), m_fullCode[level]);
    }
    m_code[level]->setObjectName(QStringLiteral("DBEditCode%1").arg(level));
    m_name[level]->setObjectName(QStringLiteral("DBEditName%1").arg(level));
    m_description[level]->setObjectName(QStringLiteral("DBMemo%1").arg(level));

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_navigators[level]);
    // The cast relies on the owner kinds Machine, Level1, Level2 and Level3 being consecutive and
    // in level order: level 2 gives Machine + 2, which has to be Level2.
    bar->addWidget(new AttachmentButton(set, AttachmentOwner::Kind(AttachmentOwner::Machine + level), page));
    bar->addStretch(1);
    layout->addLayout(bar);
    layout->addStretch(1);

    m_pages[level] = page;
    PageControl1->addTab(page, title);
}

bool TFLdlg::prepare()
{
    m_lists->setActive(true);
    // The result is kept rather than returned at once, so that the grid locks are recomputed from
    // the present states whether or not the reopening succeeded.
    const bool ok = Messages::guard([this] { m_lists->reopen(); }, this);
    updateGridLocks();
    return ok;
}

void TFLdlg::hideEvent(QHideEvent *event)
{
    // A spontaneous hide comes from the window system, for instance when the window is minimised.
    // The lists and the search have to survive that, so they are shut down only when the program
    // itself hides the window.
    if (!event->spontaneous()) {
        m_lists->setActive(false);
        Search->reset();
    }
    EditorDialog::hideEvent(event);
}

bool TFLdlg::eventFilter(QObject *watched, QEvent *event)
{
    // The focus event is observed and then passed on to the base class, not consumed here.
    if (event->type() == QEvent::FocusIn) {
        for (int level = 0; level < 4; ++level)
            if (watched == m_grids[level])
                enterGrid(level);
    }
    return EditorDialog::eventFilter(watched, event);
}

void TFLdlg::enterGrid(int level)
{
    // The page is selected before the others are disabled, because Qt moves the selection
    // elsewhere when the current tab becomes disabled.
    PageControl1->setCurrentIndex(level);
    for (int other = 0; other < 4; ++other)
        PageControl1->setTabEnabled(other, other == level);   // the page and its tab
}

// Works out each lock afresh from the record sets' states, so it can be called at any moment and
// needs no memory of earlier changes. With list 1 in insert, levels 0, 2 and 3 find another list
// editing and are disabled, while level 1 finds none and stays usable. With nothing being edited,
// all four are enabled.
void TFLdlg::updateGridLocks()
{
    for (int level = 0; level < 4; ++level) {
        bool othersEditing = false;
        for (int other = 0; other < 4; ++other)
            if (other != level && m_lists->list(other)->isEditing())
                othersEditing = true;
        m_grids[level]->setEnabled(!othersEditing);
    }
}

bool TFLdlg::beforeAction(Navigator::Button button)
{
    return navigatorRule(AssetLists::Machine, button);
}

// Common gate for the four navigators, where false refuses the button. Insert is prepared and
// allowed, Edit depends on reading the row again, Post depends on postRules, and the remaining
// buttons pass.
bool TFLdlg::navigatorRule(int level, Navigator::Button button)
{
    switch (button) {
    case Navigator::Insert:
        insertRule(m_code[level]);
        return true;
    case Navigator::Edit:
        return reReadBeforeEdit(m_lists->list(level), m_code[level]);
    case Navigator::Post:
        return postRules(level);
    default:
        return true;
    }
}

// The checks run in order and stop at the first failure, so the user meets one message at a time.
// composeRow comes last because it writes into the row, which should happen after the other checks
// have passed.
bool TFLdlg::postRules(int level)
{
    RecordSet *set = m_lists->list(level);
    if (level == AssetLists::Machine && !requiredCheck(Shifts, QStringLiteral("Inserire il numero di turni!")))
        return false;
    if (!codeChecks(m_code[level]))
        return false;
    if (!uniquenessCheck(m_code[level], AssetLists::tableName(level), QStringLiteral("code"),
                         AssetLists::keyColumn(level), QStringLiteral("Il codice inserito è gia in uso!"), set))
        return false;
    if (!requiredCheck(m_name[level], QStringLiteral("Inserire un nome!")))
        return false;
    if (level == AssetLists::Machine)
        return true;
    // The part hangs under the row of the list above, which must still be its parent.
    if (!m_lists->parentIsCurrent(level))
        return checkFailure(m_code[level], parentMovedMessage());
    const QString code = entryText(m_code[level]);
    // A failure while composing the row becomes the false result of the guard, and so refuses the
    // post.
    return Messages::guard([this, level, &code] { m_lists->composeRow(level, code); }, this);
}

void TFLdlg::LabelsBtnClick()
{
    // The four lists are checked, not just the one whose page is in front, because a row may be in
    // edit at another level.
    for (int level = 0; level < AssetLists::LevelCount; ++level) {
        if (m_lists->list(level)->isEditing()) {
            Messages::warning(QStringLiteral("Confermare o annullare prima la riga che si sta inserendo o modificando!"),
                              this);
            return;
        }
    }
    // The tab index serves as the level because the constructor adds the pages in level order.
    const int level = PageControl1->currentIndex();
    RecordSet *set = m_lists->list(level);
    // Without a current row the key handed over is an invalid QVariant, so the label window learns
    // the level but gets no row to tick.
    const bool hasRow = set->isActive() && set->currentRow() >= 0;
    LabelDlg::shared(this)->printAssets(level, hasRow ? set->value(AssetLists::keyColumn(level)) : QVariant());
    LabelsBtn->setFocus();
}
