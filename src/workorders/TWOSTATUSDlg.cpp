/*
 * Lets the user browse the work orders with status 'O' that fall under one machine's code,
 * together with the labour, spare part and supplier bookings of the current one. Execute has
 * prepareFor read the machine name, refresh the look-up names and open OpenOrders for the code,
 * then shows the dialog. Each later move in OpenOrders goes through DataSourceDataChange to
 * bindBookings, which points the three booking sets at the new ID_WO. Those sets belong to the
 * data module, so the key bound here and the rows read here stay in them for whoever uses them
 * next.
 */
#include "TWOSTATUSDlg.h"

#include "app/BoundFields.h"
#include "app/Messages.h"
#include "app/Navigator.h"
#include "app/RecordGrid.h"
#include "data/AssetRule.h"
#include "data/DataModule.h"
#include "data/TableCatalogue.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <tuple>

namespace {

// Moving and refreshing only: none of the four navigators offers a button that changes a record.
const Navigator::Buttons BrowseButtons = {Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last,
                                          Navigator::Refresh};

// The machine condition takes its values from the parameters CODE and CODE_BELOW, which prepareFor
// sets before each opening. ID_WO comes last in the sort so that orders with the same start date
// and time keep one fixed sequence after a refresh.
QString openOrdersSql()
{
    return QStringLiteral("select * from WORK_ORDER where STATUS = 'O' and ")
        + AssetRule::condition(QStringLiteral("\"code_prefix\""), QStringLiteral("CODE"))
        + QStringLiteral(" order by \"start_date\", \"start_time\", ID_WO");
}

} // namespace

TWOSTATUSDlg::TWOSTATUSDlg(QWidget *parent) : CmmsDialog(parent)
{
    setObjectName(QStringLiteral("WOSTATUSDlg"));
    setWindowTitle(QStringLiteral("Status Dettagli"));
    TDataModule1 *dm = DataModule1;

    // The dialog has its own set for the orders, so moving in it shifts no other form's current
    // record. It stays closed until prepareFor knows the machine.
    OpenOrders = new RecordSet(dm->ZConnection(), QStringLiteral("OpenOrders"), openOrdersSql(), this);
    OpenOrders->setColumns(*TableCatalogue::table(QStringLiteral("WORK_ORDER")));
    OpenOrders->fieldDef(QStringLiteral("start_time")).format = DisplayFormat::HourMinute;

    Heading = new QLabel(QStringLiteral("Dettagli dei Guasti per la macchina:"), this);
    Heading->setObjectName(QStringLiteral("Heading"));
    QFont big = Heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    Heading->setFont(big);

    DBGrid1 = new RecordGrid(OpenOrders, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->addColumn(QStringLiteral("code_prefix"), QStringLiteral("Codice esteso parte guastata"), 230);
    DBGrid1->addColumn(QStringLiteral("start_date"), QStringLiteral("Datai rilevazione"), 120);
    DBGrid1->addColumn(QStringLiteral("start_time"), QStringLiteral("Ora  rilevazione"), 110);
    DBGrid1->setAccessibleName(QStringLiteral("Guasti aperti"));
    DBNavigator1 = new Navigator(OpenOrders, this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setVisibleButtons(BrowseButtons);

    ShortDescr = new DBEdit(OpenOrders, QStringLiteral("short_descr"), this);
    ShortDescr->setObjectName(QStringLiteral("ShortDescr"));
    ShortDescr->setAlwaysReadOnly(true);
    Description = new DBMemo(OpenOrders, QStringLiteral("description"), this);
    Description->setObjectName(QStringLiteral("Description"));
    Description->setAlwaysReadOnly(true);
    // Captions and stored values pair up by position: 'H' selects "Alta", 'M' "Media", 'L'
    // "Bassa". Reordering one list means reordering the other.
    Priority = new DBRadioGroup(OpenOrders, QStringLiteral("PRIORITY"),
                                {QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Bassa")},
                                {QStringLiteral("H"), QStringLiteral("M"), QStringLiteral("L")}, this);
    Priority->setObjectName(QStringLiteral("Priority"));
    Priority->setTitle(QStringLiteral("Gravità del guasto"));
    Priority->setColumns(3);
    Priority->setAlwaysReadOnly(true);
    // Here 'H' stands for "Metà funzionante", not for the "Alta" it selects in PRIORITY, so the
    // two value lists can't be shared.
    MachineStatus = new DBRadioGroup(OpenOrders, QStringLiteral("MACHINE_STATUS"),
                                     {QStringLiteral("Funzionante"), QStringLiteral("Metà funzionante"),
                                      QStringLiteral("Non funzionante")},
                                     {QStringLiteral("Y"), QStringLiteral("H"), QStringLiteral("N")}, this);
    MachineStatus->setObjectName(QStringLiteral("MachineStatus"));
    MachineStatus->setTitle(QStringLiteral("Stato macchina"));
    MachineStatus->setColumns(3);
    MachineStatus->setAlwaysReadOnly(true);

    // Builds one booking list, a grid and its navigator on the same set, and hands both back
    // through the pointers to the members. Each column is a field name and a caption; captions are
    // decoded as UTF-8 because of accents, as in "Quantità". The width applies to every column of
    // the grid.
    auto bookings = [this](RecordSet *set, const QString &name, RecordGrid **grid, Navigator **nav,
                           std::initializer_list<std::pair<const char *, const char *>> columns, int width) {
        *grid = new RecordGrid(set, this);
        (*grid)->setObjectName(QStringLiteral("DBGrid") + name);
        for (const auto &c : columns)
            (*grid)->addColumn(QLatin1String(c.first), QString::fromUtf8(c.second), width);
        *nav = new Navigator(set, this);
        (*nav)->setObjectName(QStringLiteral("DBNavigator") + name);
        (*nav)->setVisibleButtons(BrowseButtons);
    };
    bookings(dm->ZQueryOPE_C, QStringLiteral("OPE"), &GridOPE, &NavOPE,
             {{"LookupNAME_ope", "Nome Operatore"}, {"hours", "Ore ordinarie"}, {"extra_time", "Ore extra"}}, 110);
    bookings(dm->ZQuerySPP_C, QStringLiteral("SPP"), &GridSPP, &NavSPP,
             {{"LookupNAME_type", "Tipologia ricambio"}, {"LookupNAME_spp", "Nome ricambio"}, {"QUANTITY", "Quantità"}},
             110);
    // Two columns of 165 fill the same 330 as the three columns of 110 in the other two grids.
    bookings(dm->ZQuery_SUP_C, QStringLiteral("SUP"), &GridSUP, &NavSUP,
             {{"LookUpname", "Nome manodopera esterna"}, {"COST", "Costo"}}, 165);
    GridOPE->setAccessibleName(QStringLiteral("Manodopera interna"));
    GridSPP->setAccessibleName(QStringLiteral("Parti di ricambio"));
    GridSUP->setAccessibleName(QStringLiteral("Manodopera esterna"));

    // Layout: the open work orders and their texts on the left, the bookings below.
    auto *main = new QVBoxLayout(this);
    main->addWidget(Heading);
    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(DBGrid1, 1);
    left->addWidget(DBNavigator1, 0, Qt::AlignLeft);
    top->addLayout(left, 1);
    auto *right = new QGridLayout;
    auto *shortLabel = new QLabel(QStringLiteral("Breve descrizione:"), this);
    shortLabel->setBuddy(ShortDescr);
    auto *descrLabel = new QLabel(QStringLiteral("Descrizione:"), this);
    descrLabel->setBuddy(Description);
    right->addWidget(shortLabel, 0, 0);
    right->addWidget(ShortDescr, 1, 0);
    right->addWidget(descrLabel, 2, 0);
    right->addWidget(Description, 3, 0);
    right->addWidget(Priority, 4, 0);
    right->addWidget(MachineStatus, 5, 0);
    top->addLayout(right, 1);
    main->addLayout(top, 3);
    auto *bottom = new QHBoxLayout;
    // The spare parts list has two names to show, the others one.
    for (auto [grid, nav, share] : {std::tuple{GridOPE, NavOPE, 3}, std::tuple{GridSPP, NavSPP, 5}, std::tuple{GridSUP, NavSUP, 3}}) {
        auto *column = new QVBoxLayout;
        column->addWidget(grid, 1);
        column->addWidget(nav, 0, Qt::AlignLeft);
        // The shares add up to 11, so the spare parts take 5/11 of the stretchable width and the
        // other two lists 3/11 each.
        bottom->addLayout(column, share);
    }
    main->addLayout(bottom, 2);

    // Each pair begins with the widget that ended the pair before. A widget put in between needs
    // both neighbouring pairs changed, or the chain breaks there.
    setTabOrder(DBGrid1, DBNavigator1);
    setTabOrder(DBNavigator1, ShortDescr);
    setTabOrder(ShortDescr, Description);
    setTabOrder(Description, Priority);
    setTabOrder(Priority, MachineStatus);
    setTabOrder(MachineStatus, GridOPE);
    setTabOrder(GridOPE, NavOPE);
    setTabOrder(NavOPE, GridSPP);
    setTabOrder(GridSPP, NavSPP);
    setTabOrder(NavSPP, GridSUP);
    setTabOrder(GridSUP, NavSUP);

    // Changes signalled while prepareFor closes and reopens the orders are ignored, because it
    // binds the bookings itself once the list is complete.
    connect(OpenOrders, &RecordSet::currentChanged, this, [this] {
        if (!m_preparing)
            DataSourceDataChange();
    });
    resize(1280, 660);
}

TWOSTATUSDlg::~TWOSTATUSDlg() = default;

// Returns the outcome of the guarded block; Execute shows the dialog only when it is true.
bool TWOSTATUSDlg::prepareFor(const QString &machineCode)
{
    m_code = machineCode;
    TDataModule1 *dm = DataModule1;
    return Messages::guard(
        [&] {
            Query name(dm->ZConnection(), QStringLiteral("select \"name\" from MACHINE where \"code\" = :CODE"));
            name.bind(QStringLiteral("CODE"), machineCode);
            Heading->setText(QStringLiteral("Dettagli dei Guasti per la macchina:") + QLatin1Char(' ')
                             + name.scalar().toString());
            // The names that the booking lists look up, as they stand now.
            for (RecordSet *names : {dm->ZQuery_OPERATOR, dm->ZQuery_SUPPLIER, dm->ZQuerySPP_TYPE, dm->ZQuery_SPARE_PART}) {
                // A closed list is opened and an open one read again, but one that is being edited
                // is left alone: its names may be older, yet the edit in progress isn't disturbed.
                if (!names->isActive())
                    names->open();
                else if (!names->isEditing())
                    names->refresh();
            }
            m_preparing = true;
            // Clears the flag even when opening the orders throws. Without it the flag would stay
            // set and later moves in the list would no longer update the bookings.
            struct Done {
                bool &flag;
                ~Done() { flag = false; }
            } done{m_preparing};
            OpenOrders->close();
            // Both parameters derive from the same machine code and serve one condition, so they
            // change together, before the set is opened.
            OpenOrders->setParam(QStringLiteral("CODE"), machineCode);
            OpenOrders->setParam(QStringLiteral("CODE_BELOW"), AssetRule::below(machineCode));
            OpenOrders->open();
            m_preparing = false;
            // Forces a new read even if the sets already hold this ID_WO, since bookings may have
            // changed since they were last opened.
            bindBookings(true);
            DBGrid1->setFocus();
        },
        this);
}

void TWOSTATUSDlg::Execute(const QString &machineCode)
{
    if (prepareLong([this, &machineCode] { return prepareFor(machineCode); }))
        exec();
}

// Runs from a signal, so errors are dealt with in the guard here instead of passing through Qt's
// signal delivery.
void TWOSTATUSDlg::DataSourceDataChange()
{
    Messages::guard([this] { bindBookings(false); }, this);
}

// Points the booking sets at the current work order, or at a null key when the order list is
// closed or empty. With again false, a set already open on that order is skipped: a change signal
// while still on order 42 reads nothing, while a move from 42 to 43 reads all three. With again
// true none is skipped.
void TWOSTATUSDlg::bindBookings(bool again)
{
    TDataModule1 *dm = DataModule1;
    const QVariant wo = OpenOrders->isActive() && !OpenOrders->isEmpty() ? OpenOrders->value(QStringLiteral("ID_WO"))
                                                                         : QVariant();
    for (RecordSet *set : {dm->ZQuerySPP_C, dm->ZQuery_SUP_C, dm->ZQueryOPE_C}) {
        // Already showing this work order's bookings: nothing to read again.
        if (!again && set->isActive() && !set->isEditing() && set->param(QStringLiteral("ID_WO")) == wo
            && !wo.isNull())
            continue;
        // An edit still pending in a shared set is dropped, not posted, before the set moves to
        // another key. A set in edit is never skipped above, so this happens even when the work
        // order is the same.
        if (set->isEditing())
            set->cancel();
        // The set is closed first so that the new key takes effect with a fresh opening.
        set->close();
        set->setParam(QStringLiteral("ID_WO"), wo);
        set->open();   // no work order: a null key finds no rows
    }
}
