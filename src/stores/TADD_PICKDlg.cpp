/*
 * Shows the stock movements and takes new receipts and withdrawals. Signals from the movement set
 * lead to DSADD_PICKDataChange, which refreshes the part lists through showMovement while browsing
 * and keeps the time up to date while inserting. Choosing a part type re-reads the parts on offer,
 * and a scanned label follows the same path. A post passes through beforeAction to postRules,
 * which checks the entries in turn and then posts the row from inside StockMovement::apply.
 * prepare has to run before the window is used, since it opens the lists and sets the starting
 * flags.
 */
#include "TADD_PICKDlg.h"

#include "KeyLookupBox.h"
#include "app/CheckedEdit.h"
#include "PartLists.h"
#include "StockMovement.h"

#include "app/DatePicker.h"
#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"
#include "labels/CodeLookup.h"
#include "labels/ScanDetector.h"
#include "data/Clock.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>

#include <utility>

namespace {

// The values held in ADDPICK. The radio group writes them, and DBRG1Change and postRules compare
// against them.
const QString Withdrawal = QStringLiteral("P");
const QString Receipt = QStringLiteral("A");

} // namespace

QString TADD_PICKDlg::notANumberMessage()
{
    return QStringLiteral("Quantità non valida! Scrivere un numero, es: 2,5 per due virgola cinque.");
}

QString TADD_PICKDlg::priceNotANumberMessage()
{
    return QStringLiteral("Prezzo non valido! Scrivere un numero senza punti delle migliaia, es: 1250,50");
}

QString TADD_PICKDlg::negativePriceMessage()
{
    return QStringLiteral("Il prezzo non può essere negativo!");
}

QString TADD_PICKDlg::partMissingMessage()
{
    return QStringLiteral("La parte di ricambio scelta non è più in magazzino: un'altra postazione l'ha eliminata.");
}

TADD_PICKDlg::TADD_PICKDlg(QWidget *parent) : EditorDialog(parent)
{
    setObjectName(QStringLiteral("ADD_PICKDlg"));
    setWindowTitle(QStringLiteral("Inserisci / Preleva Parte di Ricambio"));
    TDataModule1 *dm = DataModule1;
    RecordSet *set = dm->ZQueryADD_PICK;
    setRecordSet(set);
    // The catalogue is read last, by the browse step (PartLists).
    setReopenSets({set, dm->ZQuerySPP_TYPE, dm->ZQuery_OPERATOR});
    m_parts = std::make_unique<PartLists>(*dm);
    setCounterShown(false);
    setReReadBeforeEdit(false);   // movements are never edited
    navigator()->setObjectName(QStringLiteral("DBNavigator1"));
    navigator()->setVisibleButtons({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                                    Navigator::Insert, Navigator::Post, Navigator::Cancel, Navigator::Refresh});

    grid()->addColumn(QStringLiteral("A_date"), QStringLiteral("Data"), 90);
    grid()->addColumn(QStringLiteral("LookupName_type"), QStringLiteral("Tipologia"), 160);
    grid()->addColumn(QStringLiteral("LookupSPP_name"), QStringLiteral("Ricambio"), 220);
    grid()->addColumn(QStringLiteral("CalcADDPICK"), QStringLiteral("Operazione"), 100);
    grid()->addColumn(QStringLiteral("QUANTITY"), QStringLiteral("Quantità"), 80);

    Tipologia = addField(QStringLiteral("Tipologia:"),
                         new KeyLookupBox(dm->ZQuerySPP_TYPE, QStringLiteral("ID_SPPTP"), QStringLiteral("name")));
    Tipologia->setObjectName(QStringLiteral("DBLookupComboBox1"));
    Modello = addField(QStringLiteral("Modello:"),
                       new DBLookupComboBox(set, QStringLiteral("ID_SPP"), dm->ZQuery_SPP_P,
                                            QStringLiteral("ID_SPP"), QStringLiteral("name")));
    // Captions and stored values pair by position: the first button, "Prelievo", writes P and the
    // second, "Inserimento", writes A. Reordering one list alone would swap withdrawals and
    // receipts.
    DBRG1 = addField(QString(), new DBRadioGroup(set, QStringLiteral("ADDPICK"),
                                                 {QStringLiteral("Prelievo"), QStringLiteral("Inserimento")},
                                                 {Withdrawal, Receipt}));
    DBRG1->setObjectName(QStringLiteral("DBRG1"));
    DBRG1->setTitle(QStringLiteral("Seleziona l'operazione eseguita"));
    DBRG1->setColumns(2);
    DBRG1->setAccessibleName(DBRG1->title());
    StockQuantity = addField(QStringLiteral("Quantità in magazzino:"),
                             new DBEdit(set, QStringLiteral("lookupSPPquantity")));
    StockQuantity->setAlwaysReadOnly(true);
    // A click can still put the cursor here, for instance to copy the figure, but Tab passes it
    // by.
    StockQuantity->setFocusPolicy(Qt::ClickFocus);
    Quantity = addField(QStringLiteral("Quantità:"), new CheckedEdit(set, QStringLiteral("QUANTITY")));
    Price = addField(QStringLiteral("Prezzo:"), new CheckedEdit(set, QStringLiteral("PRICE")));
    CurrentPrice = addField(QStringLiteral("Prezzo corrente:"), new DBEdit(set, QStringLiteral("lookunit_cost")));
    CurrentPrice->setAlwaysReadOnly(true);
    CurrentPrice->setFocusPolicy(Qt::ClickFocus);
    Operator = addField(QStringLiteral("Operatore:"),
                        new DBLookupComboBox(set, QStringLiteral("ID_OP"), dm->ZQuery_OPERATOR,
                                             QStringLiteral("ID_OP"), QStringLiteral("fullname")));
    // The leading :: names the widget class; inside this class the plain name means the member.
    DatePicker = addField(QStringLiteral("Data:"), new ::DatePicker(Clock::today()));
    DatePicker->setObjectName(QStringLiteral("DateTimePicker1"));
    Time = addField(QStringLiteral("Ora:"), new DBEdit(set, QStringLiteral("time")));

    for (QWidget *w : std::initializer_list<QWidget *>{StockQuantity, Quantity, Price, CurrentPrice, DatePicker, Time})
        w->setMaximumWidth(160);
    Modello->setMinimumWidth(260);
    Operator->setMinimumWidth(260);
    Tipologia->setMinimumWidth(260);

    setTabChain({grid(), Tipologia, Modello, DBRG1->button(0), DBRG1->button(1), Quantity, Price, Operator,
                 DatePicker, Time, okButton(), cancelButton()});
    setInsertFocus(Tipologia);

    connect(set, &RecordSet::currentChanged, this, [this] { DSADD_PICKDataChange(); });
    // The flag is cleared before the handler runs. Otherwise a time typed during the previous
    // insert would keep the new movement from getting its own.
    connect(set, &RecordSet::stateChanged, this, [this](RecordSet::State state) {
        if (state == RecordSet::Insert)
            m_timeTyped = false;
        DSADD_PICKDataChange();
    });
    connect(set, &RecordSet::fieldChanged, this, [this](const QString &field) { DSADD_PICKDataChange(field); });
    // textEdited fires for the user's typing and not for text set by the program, so the automatic
    // time does not count as typed.
    connect(Time, &QLineEdit::textEdited, this, [this] { m_timeTyped = true; });
    connect(dm->ZQuerySPP_TYPE, &RecordSet::currentChanged, this, [this] { DS_SPP_TYPEDataChange(); });
    // The list re-read under a held choice: the same type is current again.
    connect(Tipologia, &KeyLookupBox::chosen, this, [this] { DS_SPP_TYPEDataChange(); });

    // A label scanned while a movement is typed chooses its part.
    auto *scanner = new ScanDetector(this);
    scanner->setAccepting([set] { return set->state() == RecordSet::Insert; });
    connect(scanner, &ScanDetector::scanned, this, &TADD_PICKDlg::partScanned);

    resize(860, 660);
}

// Defined here because the header only forward-declares PartLists, and unique_ptr needs the
// complete type to delete it.
TADD_PICKDlg::~TADD_PICKDlg() = default;

bool TADD_PICKDlg::prepare()
{
    // Re-opening the movements moves their current row; the parts are re-read right after, so
    // the browse step waits until every list is open.
    m_quiet = true;
    const bool ok = EditorDialog::prepare();
    m_quiet = false;
    // "Data:" shows the current movement's day from the first paint (today without one).
    DatePicker->setDate(Clock::today());
    // The signals raised during opening were ignored, so the first movement is shown by a direct
    // call. If opening failed, the picker stays on today and no part is read.
    if (ok) {
        m_parts->changed();
        Messages::guard([this] { showMovement(); }, this);
    }
    // Set after the lists are filled, because a browse signal arriving earlier would clear it
    // again. While it holds, the first insert starts on today's date.
    m_justOpened = true;
    DatePicker->setEnabled(false);
    Price->setEnabled(false);
    return ok;
}

// Serves row, state and field changes alike; an empty field name means the row or the state
// changed. During an insert each change to a field other than the time stamps the current time: a
// quantity entered at 14:07 gives 14:07, and an operator chosen two minutes later moves it to
// 14:09. Once the user types a time, stamping stops for that insert.
void TADD_PICKDlg::DSADD_PICKDataChange(const QString &field)
{
    RecordSet *set = recordSet();
    // m_settingTime keeps the handler from answering the time it writes itself, and m_quiet keeps
    // it idle while prepare opens the lists.
    if (m_quiet || m_settingTime || !set || !set->isActive())
        return;
    if (field == QLatin1String("ADDPICK") || field.isEmpty())
        DBRG1Change();
    if (set->state() == RecordSet::Insert) {
        // The time of the last change, until the user writes one himself.
        if (m_timeTyped || field == QLatin1String("time"))
            return;
        const QTime now = Clock::time();
        m_settingTime = true;
        // The time is rebuilt from hour and minute, which drops the seconds.
        Messages::guard([set, now] { set->setValue(QStringLiteral("time"), QTime(now.hour(), now.minute())); }, this);
        m_settingTime = false;
        return;
    }
    if (set->state() != RecordSet::Browse || !field.isEmpty())
        return;
    m_justOpened = false;
    Messages::guard([this] { showMovement(); }, this);
}

// Brings the unbound parts of the form, the type box and the date picker, in line with the current
// movement after re-reading the parts.
void TADD_PICKDlg::showMovement()
{
    RecordSet *set = recordSet();
    // Current prices and names as the database holds them, then the parts of this type; right
    // after a post here, only its part changed.
    const QVariant type = set->value(QStringLiteral("LookupID_type"));
    // std::exchange empties m_posted as it is read, so the single-part refresh serves one browse
    // step and the next one reads the whole catalogue again.
    if (!m_posted.isNull()) {
        m_parts->refreshPart(std::exchange(m_posted, QVariant()), type);
    } else {
        m_parts->refreshCatalogue();
        m_parts->readPartsOf(type);
    }
    // With no current row there is no date to read, and the picker keeps the one it has.
    if (set->currentRow() >= 0)
        DatePicker->setDate(set->asDate(QStringLiteral("A_date")));
    DatePicker->setEnabled(false);
    // If this moves the type list and raises its signal, DS_SPP_TYPEDataChange returns at once in
    // browse state, so the parts just read are not read a second time.
    Tipologia->setKeyAndMove(type);
}

// Re-reads the parts for the type chosen during an insert. Browsing is left to showMovement, and
// without a chosen type the present list stays.
void TADD_PICKDlg::DS_SPP_TYPEDataChange()
{
    RecordSet *set = recordSet();
    if (!set || !set->isActive() || set->state() == RecordSet::Browse || !Tipologia->hasKey())
        return;
    Messages::guard([this] {
        RecordSet *partsOfType = DataModule1->ZQuery_SPP_P;
        partsOfType->close();
        partsOfType->setParam(QStringLiteral("spp_tp"), Tipologia->key());
        partsOfType->open();
    }, this);
}

// Enables the price for a receipt. A withdrawal, an unset operation or a closed set leaves it
// disabled.
void TADD_PICKDlg::DBRG1Change()
{
    const QString kind = recordSet()->isActive() ? recordSet()->asString(QStringLiteral("ADDPICK")) : QString();
    Price->setEnabled(kind == Receipt);
}

// Looks the code up and fills in type and part. The state is tested here as well as in the
// scanner, since this method is public and can be called directly.
void TADD_PICKDlg::partScanned(const QString &code)
{
    RecordSet *set = recordSet();
    if (set->state() != RecordSet::Insert)
        return;
    QList<CodeLookup::Match> found;
    // A failed lookup ends here, apart from a lookup that worked but found nothing, which gets its
    // own message below.
    if (!Messages::guard([set, &code, &found] {
            found = CodeLookup::find(set->connection(), code, CodeLookup::SparePart);
        }, this))
        return;
    if (found.isEmpty()) {
        Messages::warning(CodeLookup::unknownText(code, CodeLookup::SparePart), this);
        return;
    }
    const CodeLookup::Match &part = found.first();
    // As if chosen by hand: its type first, which lists its parts in "Modello:", then the part.
    Tipologia->setKeyAndMove(part.typeKey);
    // Called directly so that the parts of this type are listed before ID_SPP is written, even if
    // the type was already current. postRules accepts a part only when "Modello:" shows it.
    DS_SPP_TYPEDataChange();
    Messages::guard([set, &part] { set->setValue(QStringLiteral("ID_SPP"), part.key); }, this);
}

bool TADD_PICKDlg::beforeAction(Navigator::Button button)
{
    switch (button) {
    case Navigator::Insert:
        // A new movement keeps the day shown; right after opening it starts today.
        if (m_justOpened)
            DatePicker->setDate(Clock::today());
        // From the second insert on, the picker is left alone: after moving to an older movement,
        // a new one starts on that movement's day.
        m_justOpened = false;
        DatePicker->setEnabled(true);
        insertRule(Tipologia);
        return true;
    case Navigator::Post:
        return postRules();
    default:
        return true;
    }
}

// Checks the entries and stores the movement, returning true once it is posted. The order decides
// which message comes first: quantity, stock, operator, part, operation, price. A failed check
// ends the method before apply is reached.
bool TADD_PICKDlg::postRules()
{
    RecordSet *set = recordSet();
    Connection &connection = set->connection();

    // The picker is not bound to the set, so its day is copied at each attempt. It stays in the
    // row if a later check fails and is overwritten on the next try.
    set->setValue(QStringLiteral("A_date"), DatePicker->date());

    if (Quantity->entryText().isEmpty())
        return checkFailure(Quantity, QStringLiteral("Inserire la quantità !"));
    double quantity = 0;
    if (!Quantity->number(&quantity))
        return checkFailure(Quantity, notANumberMessage());
    // The direction of a movement comes from ADDPICK and not from a sign, so zero and negative
    // quantities are both refused.
    if (quantity <= 0)
        return checkFailure(Quantity, QStringLiteral("Inserire una quantità maggiore di zero!"));
    if (!Quantity->writeValue(quantity))
        return false;

    const QString kind = set->asString(QStringLiteral("ADDPICK"));
    const QVariant part = set->value(QStringLiteral("ID_SPP"));
    // A part counts as chosen when the box shows it: a part of another type than the one now
    // chosen in "Tipologia:" is not moved unseen.
    const bool partChosen = !part.isNull() && !Modello->entryText().isEmpty();

    // An early check, so that a shortage is told before the remaining entries are examined: with 3
    // on the shelf, a withdrawal of 5 stops here. Without a chosen part it is skipped, and the
    // missing part is reported further down.
    if (kind == Withdrawal && partChosen) {
        StockMovement::Stock stock;
        if (!Messages::guard([&] { stock = StockMovement::readStock(connection, part); }, this))
            return false;
        const double remaining = StockMovement::remainingAfter(stock.quantity, quantity);
        if (StockMovement::isShort(remaining))
            return checkFailure(Quantity, QStringLiteral("La quantità prelevata è maggiore di quella presente!"));
    }
    // The box must show a name too: a key that gives no text in the operator list counts as no
    // operator.
    if (set->isNull(QStringLiteral("ID_OP")) || Operator->entryText().isEmpty())
        return checkFailure(Operator, QStringLiteral("Inserire un operatore!"));
    if (!partChosen)
        return checkFailure(Modello, QStringLiteral("Inserire la parte di ricambio!"));
    if (kind != Withdrawal && kind != Receipt)
        return checkFailure(DBRG1->button(0), QStringLiteral("Inserire l'operazione da eseguire!"));

    double price = 0;
    // A receipt needs a price, though zero is accepted. For a withdrawal the local price stays 0
    // and is passed on as such.
    if (kind == Receipt) {
        if (Price->entryText().isEmpty())
            return checkFailure(Price, QStringLiteral("Inserire il prezzo !"));
        if (!Price->number(&price))
            return checkFailure(Price, priceNotANumberMessage());
        if (price < 0)
            return checkFailure(Price, negativePriceMessage());
        if (!Price->writeValue(price))
            return false;
    } else if (!set->isNull(QStringLiteral("PRICE"))) {
        // A withdrawal carries no price, whatever the disabled box still shows.
        set->setValue(QStringLiteral("PRICE"), QVariant());
    }

    // apply reports its result in outcome and fills left with the stock, which the reorder warning
    // at the end reads. An exception makes the guard return false, and then neither is used.
    StockMovement::Outcome outcome = StockMovement::Posted;
    StockMovement::Stock left;
    const bool stored = Messages::guard([&] {
        // The row is posted by the callback, not before or after apply, so that the movement and
        // the change to its part belong to one step.
        outcome = StockMovement::apply(connection, kind == Receipt ? StockMovement::Receipt : StockMovement::Withdrawal,
                                       part, quantity, price, [this, set, part] {
                                           // The part changed: the browse step after the post
                                           // reads it again.
                                           m_parts->changed(part);
                                           // The browse step runs as the row is posted.
                                           m_posted = part;
                                           try {
                                               set->post();
                                           } catch (...) {
                                               // Left set after a failed post, this would make the
                                               // next browse step refresh one part instead of the
                                               // whole catalogue. Rethrowing lets the guard around
                                               // apply see the failure.
                                               m_posted = QVariant();
                                               throw;
                                           }
                                           m_posted = QVariant();
                                       }, &left);
    }, this);
    if (!stored)
        return false;
    switch (outcome) {
    case StockMovement::NotEnoughStock:
        // Another desk took from the shelf since the check above.
        return checkFailure(Quantity, QStringLiteral("La quantità prelevata è maggiore di quella presente!"));
    case StockMovement::PartMissing:
        return checkFailure(Modello, partMissingMessage());
    case StockMovement::Posted:
        break;
    }
    // Told once the withdrawal is stored, from what it left on the shelf: a withdrawal refused
    // (another desk moving the part, the stock gone meanwhile) warns of nothing.
    if (kind == Withdrawal && StockMovement::belowReorderPoint(left.quantity, left.reorderPoint)) {
        Messages::warning(QStringLiteral("Attenzione la quantità prelevata ha reso le scorte sotto il punto di riordino!"),
                          this);
        // The warning does not undo the movement: it is already stored, and the method goes on to
        // return true.
        Quantity->setFocus();
    }
    return true;
}
