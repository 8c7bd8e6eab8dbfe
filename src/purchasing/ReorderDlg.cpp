/*
 * Shows the list built by ReorderList in a grid, sums it up in a line underneath and prints it.
 * The constructor creates the record set closed; prepare() and RefreshBtnClick() read it and then
 * rewrite the summary, which does not follow the rows by itself. Summary and printout both get
 * their rows through useWholeList(), which hands over either the displayed record set or a second
 * one read for the occasion. These reads run inside Messages::guard, whose result decides what
 * prepare() returns and whether a sheet goes to the printer.
 */
#include "ReorderDlg.h"

#include "ReorderList.h"

#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"
#include "data/SafeSums.h"
#include "data/RecordSet.h"
#include "sheets/SheetPrinter.h"
#include "data/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <memory>

// Without a data module the global DataModule1 is used, so it must exist by then. m_list is built
// from m_dm's connection, which works because the class declares m_dm before m_list: members are
// initialised in that order.
ReorderDlg::ReorderDlg(QWidget *parent, TDataModule1 *dataModule)
    : CmmsDialog(parent), m_dm(dataModule ? dataModule : DataModule1),
      m_list(ReorderList::createRecordSet(m_dm->ZConnection(), this))
{
    setObjectName(QStringLiteral("ReorderDlg"));
    setWindowTitle(QStringLiteral("Ricambi da riordinare"));

    auto *heading = new QLabel(QStringLiteral("Ricambi con la giacenza al livello di riordino o sotto, per fornitore"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Grid = new RecordGrid(m_list, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setAccessibleName(QStringLiteral("Ricambi da riordinare"));
    // The first argument is a field name of the record set and must match it: the names come from
    // ReorderList::shape(), while SUGGESTED and AMOUNT are the calculated fields added by
    // createRecordSet(). ID_SUP, PHONE, FAX and E_MAIL are read too but get no column; the summary
    // or the printed sheet needs them.
    Grid->addColumn(QStringLiteral("SUPPLIER"), QStringLiteral("Fornitore"), 160);
    Grid->addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 100);
    Grid->addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 180);
    Grid->addColumn(QStringLiteral("SUPPLIER_CODE"), QStringLiteral("Codice presso\nfornitore"), 120);
    Grid->addColumn(QStringLiteral("quantity"), QStringLiteral("Giacenza"), 70);
    Grid->addColumn(QStringLiteral("reorder_point"), QStringLiteral("Livello di\nriordino"), 90);
    Grid->addColumn(QStringLiteral("min_reorder"), QStringLiteral("Lotto di\nriordino"), 90);
    Grid->addColumn(QStringLiteral("SUGGESTED"), QStringLiteral("Da\nordinare"), 80);
    Grid->addColumn(QStringLiteral("LAST_PRICE"), QStringLiteral("Ultimo\nprezzo"), 90);
    Grid->addColumn(QStringLiteral("AMOUNT"), QStringLiteral("Importo"), 90);
    Grid->addColumn(QStringLiteral("OTHER_SUPPLIERS"), QStringLiteral("Altri fornitori"), 160);
    // Titles on two lines leave the room of a long title to the names of the parts and the suppliers.
    Grid->setColumnRole(QStringLiteral("SUPPLIER"), RecordGrid::ColumnRole::Name);   // a supplier's name
    Grid->setColumnRole(QStringLiteral("OTHER_SUPPLIERS"), RecordGrid::ColumnRole::Note);

    RefreshBtn = new QPushButton(QStringLiteral("Aggiorna"), this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    RefreshBtn->setShortcut(QKeySequence::Refresh);
    PrintBtn = new QPushButton(QStringLiteral("Stampa…"), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    PrintBtn->setShortcut(QKeySequence::Print);
    CloseBtn = new QPushButton(QStringLiteral("Chiudi"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // In a dialog a focused auto-default button answers Enter. With this off, Enter on either
    // button goes to the default button, "Chiudi".
    for (QPushButton *b : {RefreshBtn, PrintBtn})
        b->setAutoDefault(false);
    CloseBtn->setDefault(true);

    auto *main = new QVBoxLayout(this);
    main->addWidget(heading);
    main->addWidget(Grid, 1);
    main->addWidget(Summary);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(RefreshBtn);
    buttons->addWidget(PrintBtn);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    main->addLayout(buttons);
    setTabOrder(Grid, RefreshBtn);
    setTabOrder(RefreshBtn, PrintBtn);
    setTabOrder(PrintBtn, CloseBtn);

    connect(RefreshBtn, &QPushButton::clicked, this, &ReorderDlg::RefreshBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, &ReorderDlg::PrintBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    resize(1340, 640);
}

bool ReorderDlg::prepare()
{
    // Closing first makes a repeated call read the list anew. The summary and the focus are set
    // whether or not the read succeeds; only the return value tells the caller.
    RecordSet *list = m_list;
    const bool ok = Messages::guard([list] {
        list->close();
        list->open();
    }, this);
    showSummary();
    Grid->setFocus();
    return ok;
}

void ReorderDlg::RefreshBtnClick()
{
    RecordSet *list = m_list;
    // A list that is not open, for instance because the read in prepare() failed, is opened here,
    // so the button also serves as a retry.
    Messages::guard([list] { list->isActive() ? list->refresh() : list->open(); }, this);
    showSummary();
}

// The whole list in its own order (by supplier, then part code), whatever the user sorted or
// filtered on screen: the rows as read when no view is in force, else the list read again.
void ReorderDlg::useWholeList(const std::function<void(RecordSet &)> &use)
{
    if (!m_list->hasView()) {
        use(*m_list);
        return;
    }
    // The second record set has no parent and is destroyed on return, so `use` must take what it
    // needs during the call and keep no reference to the rows.
    const std::unique_ptr<RecordSet> whole(ReorderList::createRecordSet(m_dm->ZConnection()));
    whole->open();
    use(*whole);
}

void ReorderDlg::showSummary()
{
    QString text = QStringLiteral("Nessuna parte di ricambio è al livello di riordino o sotto.");
    if (m_list->isActive())
        Messages::guard([&] { useWholeList([&](RecordSet &rows) { text = summaryOf(rows); }); }, this);
    Summary->setText(text);
}

QString ReorderDlg::summaryOf(RecordSet &rows)
{
    rows.fetchAll();   // every row summed: until its count comes a list counts one row more
    if (rows.isEmpty())
        return QStringLiteral("Nessuna parte di ricambio è al livello di riordino o sotto.");
    // Suppliers are counted by ID, so two with the same name count as two. Rows with ID_SUP 4, 4
    // and null give three parts but one supplier.
    QSet<QString> suppliers;
    SafeSums::Money amount;
    int unpriced = 0;
    const int supplier = rows.fieldIndex(QStringLiteral("ID_SUP")), value = rows.fieldIndex(QStringLiteral("AMOUNT"));
    for (int r = 0; r < rows.recordCount(); ++r) {
        if (!rows.value(r, supplier).isNull())
            suppliers.insert(rows.value(r, supplier).toString());
        // A null amount means the part has no price, which differs from a price of 0: amounts of
        // 12.50, null and 0 give a total of 12.50 with one part reported as unpriced.
        const QVariant v = rows.value(r, value);
        if (v.isNull())
            ++unpriced;
        else
            amount += v.toDouble();
    }
    QString text = QStringLiteral("Ricambi da riordinare: %1 — fornitori: %2 — importo stimato: %3")
                       .arg(rows.recordCount())
                       .arg(suppliers.size())
                       .arg(QLocale().toCurrencyString(SafeSums::cents(amount.value())));
    if (unpriced > 0)
        text += QStringLiteral(" (non compresi i ricambi senza prezzo: %1)").arg(unpriced);
    return text;
}

// The printed sheet is the whole list grouped by supplier: an order is sent for every part on it,
// not only for those a filter typed on screen happens to show.
void ReorderDlg::PrintBtnClick()
{
    if (!m_list->isActive())
        return;
    // The sheet is plain data, filled completely before printing starts, so it outlives a record
    // set that useWholeList() made for it. Printing follows only when the guarded building
    // succeeded.
    Sheet sheet;
    if (Messages::guard([&] { useWholeList([&](RecordSet &rows) { sheet = ReorderList::sheet(rows, Clock::today()); }); },
                        this))
        SheetPrinter::print(sheet, this);
}
