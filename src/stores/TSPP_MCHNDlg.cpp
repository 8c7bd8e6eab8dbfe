/*
 * Edits the rows of four tables with one set of controls: the box chosen last picks the table, and
 * the grid, navigators and fields are rebound to it. A choice runs through cascade(), which
 * reloads the lists below it, then chooseTarget(), which reads the table for the chosen key, and
 * bindTarget(), which points the controls at it. The current row then sets the type box, whose key
 * filters the list of parts. Post goes through postRules(), which writes the chosen box's key into
 * the row. One index from 0 to 3 ties box, list, record set, table and key column together.
 */
#include "TSPP_MCHNDlg.h"

#include "KeyLookupBox.h"
#include "app/CheckedEdit.h"

#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"
#include "data/Sql.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both arrays, like those in installed() and assetList(), are indexed by Target and must keep its
// order: Level2 is 2 and gives SPP_LV2 with ID_LV2. None is -1, so callers rule it out before
// looking anything up.
const char *const Tables[4] = {"SPP_MCHN", "SPP_LV1", "SPP_LV2", "SPP_LV3"};
const char *const Parents[4] = {"ID_MCHN", "ID_LV1", "ID_LV2", "ID_LV3"};

} // namespace

QString TSPP_MCHNDlg::tableName(int level) { return QLatin1String(Tables[level]); }
QString TSPP_MCHNDlg::parentColumn(int level) { return QLatin1String(Parents[level]); }

QString TSPP_MCHNDlg::noAssetMessage()
{
    return QStringLiteral("Scegliere la macchina o la parte funzionale su cui è installato il ricambio!");
}

QString TSPP_MCHNDlg::noPartMessage()
{
    return QStringLiteral("Scegliere la parte di ricambio installata!");
}

RecordSet *TSPP_MCHNDlg::installed(int level) const
{
    TDataModule1 *dm = DataModule1;
    RecordSet *sets[4] = {dm->ZQuerySPP_MCHN, dm->ZQuerySPP_LV1, dm->ZQuerySPP_LV2, dm->ZQueryspp_lv3};
    return sets[level];
}

RecordSet *TSPP_MCHNDlg::assetList(int level) const
{
    TDataModule1 *dm = DataModule1;
    RecordSet *sets[4] = {dm->ZQueryMM, dm->ZQueryLV11, dm->ZQueryLV22, dm->ZQueryLV33};
    return sets[level];
}

TSPP_MCHNDlg::TSPP_MCHNDlg(QWidget *parent) : EditorDialog(parent)
{
    setObjectName(QStringLiteral("SPP_MCHNDlg"));
    setWindowTitle(QStringLiteral("Ricambi Installati"));
    TDataModule1 *dm = DataModule1;
    setCounterShown(false);
    // All four sets are guarded, not just the target's, because a change can stay pending in a
    // table whose box is no longer the one chosen last.
    setGuardedSets({installed(0), installed(1), installed(2), installed(3)});
    setReReadBeforeEdit(false);
    cancelButton()->setText(QStringLiteral("Cancel"));

    grid()->setObjectName(QStringLiteral("DBGrid1"));
    grid()->addColumn(QStringLiteral("LookupType_name"), QStringLiteral("Tipologia"), 140);
    grid()->addColumn(QStringLiteral("LookupSPP"), QStringLiteral("Ricambio"), 200);
    grid()->addColumn(QStringLiteral("quantity"), QStringLiteral("Quantità installata"), 120);
    grid()->addColumn(QStringLiteral("criticality"), QStringLiteral("Criticità"), 80);
    DBNav2 = navigator();
    DBNav2->setObjectName(QStringLiteral("DBNav2"));
    DBNav2->setVisibleButtons(Navigator::editButtons());
    // Two navigators share the target's set: the inherited one edits, this one only moves and
    // refreshes. bindTarget() has to keep both on the same set.
    DBNav1 = new Navigator(this);
    DBNav1->setObjectName(QStringLiteral("DBNav1"));
    DBNav1->setVisibleButtons({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last, Navigator::Refresh});

    const QString listKeys[4] = {QStringLiteral("ID_MCHN"), QStringLiteral("ID_LV1"), QStringLiteral("ID_LV2"),
                                 QStringLiteral("ID_LV3")};
    const QString captions[4] = {QStringLiteral("Macchina"), QStringLiteral("Primo livello funzionale"),
                                 QStringLiteral("Secondo livello funzionale"), QStringLiteral("Terzo livello funzionale")};
    for (int level = 0; level < 4; ++level) {
        m_boxes[level] = new KeyLookupBox(assetList(level), listKeys[level], QStringLiteral("name"), this);
        m_boxes[level]->setObjectName(QStringLiteral("DBLookupComboBox%1").arg(level + 1));
        m_boxes[level]->setAccessibleName(captions[level]);
        m_boxes[level]->setMinimumWidth(240);
        // The level is captured by value because the handler outlives the loop. The lists below
        // are settled before the target changes; the third level has nothing below it to reload.
        connect(m_boxes[level], &KeyLookupBox::chosen, this, [this, level] {
            if (level < Level3)
                cascade(level);
            chooseTarget(level);
        });
        RecordSet *set = installed(level);
        // Each set stays connected for the dialog's whole life, so rebinding needs no
        // reconnecting; installedRowChanged() ignores signals from sets that are not the target.
        connect(set, &RecordSet::currentChanged, this, [this, level] { installedRowChanged(level); });
    }
    DBLookupComboBox1 = m_boxes[0];
    DBLookupComboBox2 = m_boxes[1];
    DBLookupComboBox3 = m_boxes[2];
    DBLookupComboBox4 = m_boxes[3];

    TypeBox = new KeyLookupBox(dm->ZQuerySPP_TYPE, QStringLiteral("ID_SPPTP"), QStringLiteral("name"), this);
    TypeBox->setObjectName(QStringLiteral("DBLookupComboBox5"));
    TypeBox->setAccessibleName(QStringLiteral("Tipologia:"));
    // Choosing a type writes nothing into the row; it only narrows the parts offered in the next
    // box.
    connect(TypeBox, &KeyLookupBox::chosen, this, &TSPP_MCHNDlg::DataSPP_TYPEDataChange);
    Part = new DBLookupComboBox(this);
    Part->setObjectName(QStringLiteral("DBLookupComboBox6"));
    Part->setListSource(dm->ZQuerySPP_P, QStringLiteral("ID_SPP"), QStringLiteral("name"));
    Part->setAccessibleName(QStringLiteral("Ricambio:"));
    // The row fields are created without a record set, since there is no target yet; bindTarget()
    // gives them their set and column.
    Quantity = new CheckedEdit(this);
    Quantity->setObjectName(QStringLiteral("DBEditQuantity"));
    Quantity->setAccessibleName(QStringLiteral("Quantità installata:"));
    Criticality = new CheckedEdit(this);
    Criticality->setObjectName(QStringLiteral("DBEditCriticality"));
    Criticality->setInvalidMessage(QStringLiteral("Formato criticità non corretto! es: 2,5"));
    Criticality->setAccessibleName(QStringLiteral("Livello di criticità:"));
    Note = new DBMemo(this);
    Note->setObjectName(QStringLiteral("DBMemoNote"));
    Note->setAccessibleName(QStringLiteral("Note:"));
    Note->setMaximumHeight(Note->sizeHint().height());

    // Layout: the heading and hint; left the four boxes and the editing group, right the grid.
    auto *main = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Ricambi associati alla Macchina e alle parti funzionali"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    main->addWidget(heading);
    main->addWidget(new QLabel(QStringLiteral("Per selezionare clicca  sul corrispondente menu a tendina"), this));
    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    for (int level = 0; level < 4; ++level) {
        auto *label = new QLabel(captions[level], this);
        label->setBuddy(m_boxes[level]);
        left->addWidget(label);
        left->addWidget(m_boxes[level]);
    }
    auto *group = new QGroupBox(QStringLiteral("Associa Ricambio alla selezione"), this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("Tipologia:"), TypeBox);
    form->addRow(QStringLiteral("Ricambio:"), Part);
    form->addRow(QStringLiteral("Quantità installata:"), Quantity);
    form->addRow(QStringLiteral("Livello di criticità:"), Criticality);
    form->addRow(QStringLiteral("Note:"), Note);
    auto *groupBox = new QVBoxLayout(group);
    groupBox->addLayout(form);
    groupBox->addWidget(DBNav2);
    left->addSpacing(8);
    left->addWidget(group);
    left->addStretch(1);
    body->addLayout(left, 0);
    auto *right = new QVBoxLayout;
    right->addWidget(DBNav1);
    right->addWidget(grid(), 1);
    body->addLayout(right, 1);
    main->addLayout(body, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton());
    buttons->addWidget(cancelButton());
    main->addLayout(buttons);

    setTabChain({m_boxes[0], m_boxes[1], m_boxes[2], m_boxes[3], TypeBox, Part, Quantity, Criticality, Note,
                 grid(), okButton(), cancelButton()});
    setInsertFocus(TypeBox);
    setEditFocus(Quantity);
    // Comes after the controls are built, because bindTarget() uses DBNav1 and the four row
    // fields.
    bindTarget(None);
    resize(1160, 620);
}

bool TSPP_MCHNDlg::prepare()
{
    TDataModule1 *dm = DataModule1;
    return Messages::guard([this, dm] {
        // An insert or edit left unfinished by a cancelled showing was rolled back with it: read
        // the open tables again, so nothing rolled back is shown and OK is not refused for it.
        for (int level = 0; level < 4; ++level)
            if (installed(level)->isActive())
                installed(level)->refresh();
        dm->ZQueryMM->close();
        dm->ZQueryMM->open();
        // Reopens the lower lists for the keys the boxes still hold, since hideEvent() closed
        // them. With no machine chosen it returns at once and they stay closed.
        cascade(Machine);
        dm->ZQuerySPP_TYPE->close();
        dm->ZQuerySPP_TYPE->open();
        if (!dm->ZQuery_SPARE_PART->isActive())
            dm->ZQuery_SPARE_PART->open();
        // The target survives between showings, so its current row sets the type again; without a
        // target the part list follows whatever type the box holds.
        if (m_target != None)
            installedRowChanged(m_target);
        else
            DataSPP_TYPEDataChange();
    }, this);
}

void TSPP_MCHNDlg::hideEvent(QHideEvent *event)
{
    // A spontaneous hide comes from the window system, for example on minimizing, and must leave
    // the lists open because the dialog is still in use. Only a hide by the program closes them,
    // and prepare() opens them again. The installed sets stay open with the target.
    if (!event->spontaneous()) {
        for (int level = 0; level < 4; ++level)
            assetList(level)->close();
    }
    EditorDialog::hideEvent(event);
}

void TSPP_MCHNDlg::cascade(int level)
{
    // Without a key there is no parent to filter by, so the lists below are left as they are.
    if (!m_boxes[level]->hasKey() || !assetList(level)->isActive())
        return;
    Messages::guard([this, level] {
        // Works downwards, because each list is filtered by the key of the box above, which the
        // previous round may have just cleared. After a new machine, round 1 reads the first level
        // by the machine's key; if that list comes back empty, round 2 closes levels 2 and 3 and
        // stops.
        for (int l = level + 1; l <= Level3; ++l) {
            RecordSet *above = assetList(l - 1);
            RecordSet *list = assetList(l);
            if (!above->isActive() || above->isEmpty()) {
                // An empty list closes the lists below it, and their boxes hold nothing.
                for (int below = l; below <= Level3; ++below) {
                    assetList(below)->close();
                    m_boxes[below]->clearKey();
                }
                return;
            }
            list->close();
            list->setParam(QStringLiteral("PARENT"), m_boxes[l - 1]->key());
            list->open();
            // A part of another parent (the box above changed) is no choice here any more: the
            // box is emptied, and the lists below it follow with nothing.
            if (!m_boxes[l]->keyListed())
                m_boxes[l]->clearKey();
        }
    }, this);
}

void TSPP_MCHNDlg::chooseTarget(int level)
{
    if (!m_boxes[level]->hasKey())
        return;
    RecordSet *set = installed(level);
    const bool ok = Messages::guard([this, set, level] {
        set->close();
        // Table and column names cannot be bound as parameters, so they go into the text as quoted
        // identifiers, while the key is bound. Level1 reads SPP_LV1 where ID_LV1 equals the key of
        // the second box. The statement is set before its parameter and while the set is closed.
        set->setSql(QStringLiteral("select * from %1 where %2 = :PARENT")
                        .arg(quotedIdentifier(tableName(level)), quotedIdentifier(parentColumn(level))));
        set->setParam(QStringLiteral("PARENT"), m_boxes[level]->key());
        set->open();
    }, this);
    // After a failed read the controls are detached rather than left on the former table, which
    // would no longer match the box chosen last. postRules() then refuses until a choice succeeds.
    bindTarget(ok ? level : None);
    // Called directly because m_target still held the former level during open(), so a row change
    // signalled then was ignored.
    if (ok)
        installedRowChanged(level);
}

void TSPP_MCHNDlg::bindTarget(int level)
{
    // The cast relies on Target's values being the level numbers, with None as -1. For None every
    // control below receives a null set.
    m_target = Target(level);
    RecordSet *set = level == None ? nullptr : installed(level);
    setRecordSet(set);
    DBNav1->setRecordSet(set);
    Part->setDataField(set, QStringLiteral("ID_SPP"));
    Quantity->setDataField(set, QStringLiteral("quantity"));
    Criticality->setDataField(set, QStringLiteral("criticality"));
    Note->setDataField(set, QStringLiteral("note"));
}

void TSPP_MCHNDlg::installedRowChanged(int level)
{
    RecordSet *set = installed(level);
    // An empty table has no current row, so the type box keeps its key and the user can go on
    // adding parts of that type.
    if (level != m_target || !set->isActive() || set->currentRow() < 0)
        return;
    // The lookup field's name is spelt differently among the sets, so the spelling is taken from
    // the set itself.
    const QString typeField = set->hasField(QStringLiteral("LookupType_ID")) ? QStringLiteral("LookupType_ID")
                                                                             : QStringLiteral("LookupType_id");
    TypeBox->setKeyAndMove(set->value(typeField));
    DataSPP_TYPEDataChange();
}

void TSPP_MCHNDlg::DataSPP_TYPEDataChange()
{
    bool allBrowsing = true;
    for (int level = 0; level < 4; ++level)
        allBrowsing = allBrowsing && installed(level)->isActive() && installed(level)->state() == RecordSet::Browse;
    // The part list is left alone only while all four sets are open and browsing. One closed set,
    // or one in insert or edit, is enough for it to be read again, provided a type is chosen.
    if (allBrowsing || !TypeBox->hasKey())
        return;
    Messages::guard([this] {
        RecordSet *parts = DataModule1->ZQuerySPP_P;
        parts->close();
        parts->setParam(QStringLiteral("par"), TypeBox->key());
        parts->open();
    }, this);
}

bool TSPP_MCHNDlg::beforeAction(Navigator::Button button)
{
    if (button == Navigator::Post)
        return postRules();
    return EditorDialog::beforeAction(button);
}

bool TSPP_MCHNDlg::postRules()
{
    // With no target there is no row to post and -1 would be no valid index below.
    if (m_target == None)
        return false;
    RecordSet *set = installed(m_target);
    KeyLookupBox *asset = m_boxes[m_target];
    if (!asset->hasKey())
        return checkFailure(asset, noAssetMessage());
    // The duplicate check is for new rows only, as a stored row would count itself. A part already
    // on this machine gives a count of 1 and is refused; the same part on another machine is not
    // counted.
    if (set->state() == RecordSet::Insert) {
        const QVariant part = set->value(QStringLiteral("ID_SPP"));
        // Both the row's key and the visible text must be filled, so a box whose text was erased
        // is refused even if the row still holds a key.
        if (part.isNull() || Part->entryText().isEmpty())
            return checkFailure(Part, noPartMessage());
        bool found = false;
        const bool ok = Messages::guard([&] {
            Query query(set->connection(), QStringLiteral("select count(*) from %1 where %2 = :PARENT and ID_SPP = :ID_SPP")
                                               .arg(quotedIdentifier(tableName(m_target)),
                                                    quotedIdentifier(parentColumn(m_target))));
            query.bind(QStringLiteral("PARENT"), asset->key()).bind(QStringLiteral("ID_SPP"), part);
            found = query.scalar().toLongLong() > 0;
        }, this);
        // A failed query is not the same as "not found": the post stops, since nothing is known
        // about duplicates.
        if (!ok)
            return false;
        if (found)
            return checkFailure(Part, QStringLiteral("La parte di ricambio è già presente!"));
    }
    // The key column has no field on the form, so it is filled from the box. This happens before
    // the quantity checks, so a row refused below already carries the key.
    set->setValue(parentColumn(m_target), asset->key());
    if (Quantity->entryText().isEmpty())
        return checkFailure(Quantity, QStringLiteral("Inserire la quantità!"));
    double quantity = 0;
    if (!Quantity->number(&quantity))
        return checkFailure(Quantity, QStringLiteral("Formato quantità non corretto!"));
    // The parsed number is written here, and the outcome of the write decides whether the post
    // goes on.
    return Quantity->writeValue(quantity);
}
