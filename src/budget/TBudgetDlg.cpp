/*
 * Shows what is left of a budget after the expenses of a chosen period, with three lists of those
 * expenses and their totals. A calculation checks the typed budget, has BudgetTotals fill the
 * record sets behind the grids, and puts the sums and the balance in the labels; m_shown keeps the
 * period and budget on screen, so that a stopped reading can go back to them. A navigator's
 * Refresh is framed by refreshLookups before it and endRefresh after it, which share
 * m_idleBeforeRefresh. Successful reads commit a transaction only if they started it, while the
 * changes of the extra costs dialog are committed or rolled back here.
 */
#include "TBudgetDlg.h"

#include "TEXTRAcostDlg.h"

#include "app/CheckedEdit.h"
#include "app/DatePicker.h"
#include "app/LongWork.h"
#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "app/TextLimit.h"
#include "data/DataModule.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const periodMessage = "Inserire la data d'inizio antecedente a quella  di fine!";

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);   // keeps the blanks of the texts as they are
    label->setText(text);
    return label;
}

// The label starts empty and is filled by showTotals. Its text can be selected with the mouse, so
// an amount can be copied elsewhere.
QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *label = plainLabel(QString(), parent);
    label->setObjectName(QLatin1String(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setMinimumWidth(90);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

DatePicker *periodPicker(const char *name, const QDateTime &first, QWidget *parent)
{
    // The picker holds a time of day as well; only the day is shown and chosen.
    auto *picker = new DatePicker(first, parent);
    picker->setObjectName(QLatin1String(name));
    picker->setMinimumWidth(120);
    return picker;
}

} // namespace

// DataModule1 must exist before this window is built, as it is dereferenced at once. m_totals is
// built from m_dm, so m_dm has to stay declared before it in the class. Building m_totals closes
// the three lists and gives them their own statements, so the grids stay empty until the first
// calculation.
TBudgetDlg::TBudgetDlg(TEXTRAcostDlg *extraCosts, QWidget *parent)
    : CmmsDialog(parent), m_dm(*DataModule1), m_totals(m_dm), m_extraCosts(extraCosts)
{
    setObjectName(QStringLiteral("BudgetDlg"));
    setWindowTitle(QStringLiteral("Sommario Budget"));
    // Other windows stay usable beside this one, so a transaction found open may be somebody
    // else's; readOnly and endRefresh depend on telling the two cases apart.
    setModal(false);
    m_runner = [](TEXTRAcostDlg &dialog) { return dialog.Execute(); };

    auto *heading = plainLabel(QStringLiteral("Sommario Budget"), this);
    heading->setObjectName(QStringLiteral("heading"));
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    heading->setFont(big);
    auto *note = plainLabel(
        QStringLiteral("NB:Inserisci il Budget da dove verranno sottratte tutte le spese comprese nel periodo selezionato"),
        this);
    note->setObjectName(QStringLiteral("note"));

    StartPicker = periodPicker("StartPicker", firstStart(), this);
    EndPicker = periodPicker("EndPicker", firstEnd(), this);
    Budget = new QLineEdit(this);
    Budget->setObjectName(QStringLiteral("Budget"));
    TextLimit::apply(Budget, 40);
    Budget->setMaximumWidth(160);
    Calcola = new QPushButton(QStringLiteral("Calcola Saldo"), this);
    Calcola->setObjectName(QStringLiteral("Calcola"));
    // Enter in a field starts the calculation. The other button gives up autoDefault below, or it
    // would become the default whenever it has the focus.
    Calcola->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Spese extra"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    connect(Calcola, &QPushButton::clicked, this, &TBudgetDlg::CalcolaClick);
    connect(Button1, &QPushButton::clicked, this, &TBudgetDlg::Button1Click);

    auto *startLabel = plainLabel(QStringLiteral("Dal"), this);
    auto *endLabel = plainLabel(QStringLiteral("al"), this);
    auto *budgetLabel = plainLabel(QStringLiteral("Budget"), this);
    startLabel->setBuddy(StartPicker);
    endLabel->setBuddy(EndPicker);
    budgetLabel->setBuddy(Budget);

    auto *saldoLabel = plainLabel(QStringLiteral("Saldo:"), this);
    Saldo = valueLabel("Saldo", this);
    // Taken from the label after valueLabel made it bold, so the caption that shares this font is
    // bold and enlarged as well.
    QFont saldoFont = Saldo->font();
    saldoFont.setPointSizeF(saldoFont.pointSizeF() * 1.3);
    Saldo->setFont(saldoFont);
    saldoLabel->setFont(saldoFont);

    SuppliersTotal = valueLabel("SuppliersTotal", this);
    PurchasesTotal = valueLabel("PurchasesTotal", this);
    ExtrasTotal = valueLabel("ExtrasTotal", this);

    SuppliersGrid = new RecordGrid(m_totals.suppliers(), this);
    SuppliersGrid->setObjectName(QStringLiteral("SuppliersGrid"));
    // The day and the supplier's name are look-up fields, served by the record sets of m_totals
    // and not by the charges' own rows.
    SuppliersGrid->addColumn(QStringLiteral("Lookupdate"), QStringLiteral("Data"), 82);
    SuppliersGrid->addColumn(QStringLiteral("LookupSUPname"), QStringLiteral("Fornitore"), 170);
    SuppliersGrid->addColumn(QStringLiteral("COST"), QStringLiteral("Spesa"), 100);
    PurchasesGrid = new RecordGrid(m_totals.purchases(), this);
    PurchasesGrid->setObjectName(QStringLiteral("PurchasesGrid"));
    PurchasesGrid->addColumn(QStringLiteral("A_date"), QStringLiteral("Data"), 82);
    PurchasesGrid->addColumn(QStringLiteral("lookupsppname"), QStringLiteral("Ricambio"), 150);
    PurchasesGrid->addColumn(QStringLiteral("QUANTITY"), QStringLiteral("Quantità"), 70);
    PurchasesGrid->addColumn(QStringLiteral("cost"), QStringLiteral("Spesa"), 100);
    ExtrasGrid = new RecordGrid(m_totals.extras(), this);
    ExtrasGrid->setObjectName(QStringLiteral("ExtrasGrid"));
    ExtrasGrid->addColumn(QStringLiteral("A_date"), QStringLiteral("Data"), 82);
    ExtrasGrid->addColumn(QStringLiteral("expense_value"), QStringLiteral("Spesa"), 100);
    ExtrasGrid->addColumn(QStringLiteral("notes"), QStringLiteral("Note"), 170);

    const Navigator::Buttons moves{Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                                   Navigator::Refresh};
    // The outer lambda may hold moves by reference because it is called only inside this
    // constructor. The inner one outlives the constructor and therefore captures nothing but this.
    auto navigatorOf = [this, &moves](RecordSet *set, const char *name) {
        auto *navigator = new Navigator(set, this);
        navigator->setObjectName(QLatin1String(name));
        navigator->setVisibleButtons(moves);
        navigator->setBeforeAction([this](Navigator::Button button) {
            refreshLookups(button);
            return true;
        });
        connect(navigator, &Navigator::actionDone, this, &TBudgetDlg::endRefresh);
        return navigator;
    };
    SuppliersNavigator = navigatorOf(m_totals.suppliers(), "SuppliersNavigator");
    PurchasesNavigator = navigatorOf(m_totals.purchases(), "PurchasesNavigator");
    ExtrasNavigator = navigatorOf(m_totals.extras(), "ExtrasNavigator");

    // ---- layout
    auto *main = new QVBoxLayout(this);
    main->addWidget(heading);
    main->addWidget(note);
    main->addSpacing(6);

    auto *inputs = new QHBoxLayout;
    inputs->addWidget(startLabel);
    inputs->addWidget(StartPicker);
    inputs->addSpacing(12);
    inputs->addWidget(endLabel);
    inputs->addWidget(EndPicker);
    inputs->addSpacing(24);
    inputs->addWidget(budgetLabel);
    inputs->addWidget(Budget);
    inputs->addSpacing(12);
    inputs->addWidget(Calcola);
    inputs->addWidget(Button1);
    inputs->addStretch(1);
    main->addLayout(inputs);

    auto *balance = new QHBoxLayout;
    balance->addWidget(saldoLabel);
    balance->addWidget(Saldo);
    balance->addStretch(1);
    main->addLayout(balance);
    main->addSpacing(6);

    auto *lists = new QGridLayout;
    lists->setHorizontalSpacing(14);
    // The table copies the pointers, so it has to come after the labels, grids and navigators have
    // been created.
    const struct {
        const char *caption;
        QLabel *total;
        RecordGrid *grid;
        Navigator *navigator;
    } columns[] = {
        {"Totale spese   prestazioni esterne:", SuppliersTotal, SuppliersGrid, SuppliersNavigator},
        {"Totale spese acquisto ricambi:", PurchasesTotal, PurchasesGrid, PurchasesNavigator},
        {"Totale spese Extra:", ExtrasTotal, ExtrasGrid, ExtrasNavigator},
    };
    // Each entry fills one grid column: caption and total in row 0, the list in row 1, its
    // navigator in row 2. The stretches come out as 5, 6 and 4, so the purchases get 6 of every 15
    // parts of the spare width.
    int column = 0;
    for (const auto &c : columns) {
        auto *caption = plainLabel(QString::fromUtf8(c.caption), this);
        caption->setBuddy(c.grid);
        auto *row = new QHBoxLayout;
        row->addWidget(caption);
        row->addSpacing(6);
        row->addWidget(c.total);
        row->addStretch(1);
        lists->addLayout(row, 0, column);
        lists->addWidget(c.grid, 1, column);
        lists->addWidget(c.navigator, 2, column, Qt::AlignLeft);
        c.grid->setMinimumWidth(240);
        // The purchases show a date, a part, a quantity and an amount; the suppliers a date, a
        // name and an amount; the extra costs a date, an amount and a note.
        lists->setColumnStretch(column, c.grid == PurchasesGrid ? 6 : c.grid == SuppliersGrid ? 5 : 4);
        ++column;
    }
    main->addLayout(lists, 1);

    // Each call places its second widget right after its first, so the pairs must stay in this
    // order to form one chain.
    setTabOrder(StartPicker, EndPicker);
    setTabOrder(EndPicker, Budget);
    setTabOrder(Budget, Calcola);
    setTabOrder(Calcola, Button1);
    setTabOrder(Button1, SuppliersGrid);
    setTabOrder(SuppliersGrid, PurchasesGrid);
    setTabOrder(PurchasesGrid, ExtrasGrid);
    resize(1340, 620);
}

// Members are destroyed before the child widgets, so m_totals points the look-ups back at the
// catalogue's record sets while the grids still exist.
TBudgetDlg::~TBudgetDlg() = default;

// An empty runner brings back the dialog's own Execute, because calling an empty std::function in
// Button1Click would throw.
void TBudgetDlg::setExtraCostsRunner(ExtraCostsRunner runner)
{
    m_runner = runner ? std::move(runner) : ExtraCostsRunner([](TEXTRAcostDlg &d) { return d.Execute(); });
}

// Returns as soon as the window is shown, not when it is closed, so false carries no answer from
// the user.
bool TBudgetDlg::Execute()
{
    show();
    raise();
    activateWindow();
    return false;
}

void TBudgetDlg::CalcolaClick()
{
    // A budget that is no number changes nothing of what the window shows.
    double budget = 0;
    if (!TypedInput::readNumber(Budget->text(), TypedInput::Kind::Budget, &budget)) {
        Messages::warning(CheckedEdit::formatMessage(), this);
        Budget->setFocus();
        return;
    }
    // The period runs from the day of the start to the day of the end, both included.
    const QDate first = StartPicker->date();
    const QDate last = EndPicker->date();
    // The message does not end the calculation. A reversed period matches no rows, so the lists
    // come out empty, the totals are 0 and the balance equals the budget.
    if (last < first)
        Messages::message(QString::fromUtf8(periodMessage), this);

    BudgetTotals::Totals totals;
    // Years of expenses take a while to read: the reading can be stopped, and then the window
    // shows again what it showed before.
    bool read = false, cancelled = false;
    {
        // The block ends the long work before anything else is read or shown; cancelled has to be
        // asked while the object still exists.
        LongWork work(this, QStringLiteral("Lettura delle spese del periodo…"));
        read = readOnly([&] { totals = m_totals.calculate(first, last); });
        cancelled = work.cancelled();
    }
    if (cancelled && m_shown.valid) {
        const WaitCursor wait;
        const Shown before = m_shown;
        // The lists already hold rows of the stopped period, so the earlier one is read again.
        // With January and a budget of 1000 on screen, stopping a reading of the whole year brings
        // back January's rows and its balance against 1000; the pickers and the budget field keep
        // what was typed, and m_shown stays as it was.
        if (readOnly([&] { totals = m_totals.calculate(before.first, before.last); })) {
            showTotals(before.budget, totals);
            return;
        }
    }
    if (!read) {
        // Nothing half-read is shown next to totals it does not match.
        m_totals.suppliers()->close();
        m_totals.purchases()->close();
        m_totals.extras()->close();
        for (QLabel *label : {Saldo, SuppliersTotal, PurchasesTotal, ExtrasTotal})
            label->clear();
        // With nothing valid on screen, a later stopped reading has no earlier period to return
        // to.
        m_shown.valid = false;
        return;
    }
    showTotals(budget, totals);
    // Set only once the totals are on screen, so m_shown describes what the window shows and not
    // what was last asked for.
    m_shown = {true, first, last, budget};
}

// The balance is the budget less the three totals: 1000 with 200, 50.5 and 100 spent gives 649.5.
// It turns negative when more was spent than the budget.
void TBudgetDlg::showTotals(double budget, const BudgetTotals::Totals &totals)
{
    SuppliersTotal->setText(BudgetTotals::formatAmount(totals.suppliers));
    PurchasesTotal->setText(BudgetTotals::formatAmount(totals.purchases));
    ExtrasTotal->setText(BudgetTotals::formatAmount(totals.extras));
    Saldo->setText(BudgetTotals::formatAmount(BudgetTotals::balance(budget, totals)));
}

bool TBudgetDlg::readOnly(const std::function<void()> &reads)
{
    // Reads that found no transaction open end the one they started, so that a desk left with
    // the summary on screen holds none. A transaction that was open before is left to whoever
    // opened it: nothing of another dialog's is committed or rolled back here.
    Connection &connection = m_dm.ZConnection();
    // Asked before the reads, since they may open a transaction themselves.
    const bool idle = !connection.inTransaction();
    if (!Messages::guard(reads, this))
        return false;
    // A failed commit counts as a failed read, so CalcolaClick does not show those totals as a
    // normal result.
    if (idle && connection.inTransaction())
        return Messages::guard([this] { m_dm.commit(); }, this);
    return true;
}

void TBudgetDlg::refreshLookups(Navigator::Button button)
{
    // A list read again may name work orders, suppliers or parts its look-ups do not hold yet.
    if (button != Navigator::Refresh)
        return;
    // Noted before the look-ups are read, because their own reads may open a transaction and hide
    // that the connection was idle. endRefresh uses the answer once the list has been read too.
    m_idleBeforeRefresh = !m_dm.ZConnection().inTransaction();
    Messages::guard([this] {
        for (RecordSet *source : {m_totals.workOrderDays(), m_totals.supplierNames(), m_totals.sparePartNames()})
            if (source->isActive())
                source->refresh();
    }, this);
}

void TBudgetDlg::endRefresh(Navigator::Button button)
{
    if (button != Navigator::Refresh || !m_idleBeforeRefresh)
        return;
    // The note serves one refresh only; the next one takes its own.
    m_idleBeforeRefresh = false;
    if (m_dm.ZConnection().inTransaction())
        Messages::guard([this] { m_dm.commit(); }, this);
}

void TBudgetDlg::Button1Click()
{
    if (!m_extraCosts)
        return;
    // The extra costs dialog leaves its changes pending: a true result commits them, anything else
    // rolls them back.
    const bool ok = m_runner(*m_extraCosts);
    Messages::guard([this, ok] {
        if (ok)
            m_dm.commit();
        else
            m_dm.rollback();
    }, this);
}
