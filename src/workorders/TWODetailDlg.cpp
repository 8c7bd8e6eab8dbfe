/*
 * Shows one work order's spare parts, internal labour, external suppliers and closure on four
 * pages, and books or changes them. Execute() reads all the record sets for the given key before
 * the window is shown. Each page's navigator asks a handler here before it acts: the handler
 * checks the typed values, writes them and the computed cost into the row, and holds the work
 * order before it lets the booking go on. The closure is posted and deleted by its own handler
 * instead. Whether a closure exists decides which buttons all four navigators offer.
 */
#include "TWODetailDlg.h"

#include "app/CheckedEdit.h"
#include "WorkOrderBooking.h"
#include "WorkOrderClosure.h"
#include "WorkOrderInput.h"
#include "WorkOrderSheet.h"

#include "app/DatePicker.h"
#include "app/PageKeys.h"
#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "data/DataModule.h"
#include "data/Clock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString NoQuantity = QStringLiteral("Inserire la quantità usata!");
const QString PartUsed = QStringLiteral("La parte di ricambio scelta è gia stata usata!");
const QString NoHours = QStringLiteral("Inserire le ore usate!");
const QString NoOvertime = QStringLiteral("Inserire le ore straordinarie usate!");
const QString BadHours = QStringLiteral("Formato 'ore ordinarie' non corretto! es:1,5=Un'ora e mezzo");
// "es:es:" as the program has always said it (users and their notes know the messages word for word).
const QString BadOvertime = QStringLiteral("Formato 'ore straordinarie' non corretto! es:es:1,5=Un'ora e mezzo");
const QString AlreadyThere = QStringLiteral("L'operatore scelto è gia presente!");
const QString NoSupplierCost = QStringLiteral("Inserire il costo del fornitore!");
const QString NoPart = QStringLiteral("Scegliere la parte di ricambio da utilizzare!");
const QString NoOperator = QStringLiteral("Scegliere l'operatore che ha eseguito il lavoro!");
const QString NoSupplier = QStringLiteral("Scegliere il fornitore che ha eseguito il lavoro!");
const QString NegativeQuantity = QStringLiteral("La quantità usata non può essere negativa!");
const QString NegativeHours = QStringLiteral("Le ore non possono essere negative!");
const QString NoCloseTime = QStringLiteral("Inserire l'ora di chiusura nel formato HH.MM!");
const QString NoResult = QStringLiteral("Inserire l'esito dei lavori!");
const QString BadCloseTime = QStringLiteral("Formato non corretto! es: 11.30 per le Undici e mezzo");
// This text and the next end in a space because closurePost() appends the start date or time of
// the work order.
const QString DateBefore = QStringLiteral("Inserire una data di chiusura che sia maggiore del: ");
const QString TimeBefore = QStringLiteral("Inserire un'ora di chiusura che sia maggiore di: ");
const QString CostsPending = QStringLiteral("Confermare o annullare prima il costo che si sta inserendo o modificando!");

// A field that only displays a looked-up or computed value of the current row. It takes no focus,
// so clicks and Tab pass it by and stay with the fields that can be typed in.
DBEdit *shownField(RecordSet *set, const char *field, QWidget *parent)
{
    auto *edit = new DBEdit(set, QLatin1String(field), parent);
    edit->setAlwaysReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

// A list whose columns were measured on a row being typed (empty) is measured again once the row
// is posted or cancelled, so that its texts are not cut.
void refitAfterEditing(RecordGrid *grid, RecordSet *set)
{
    // The grid is the context object of the connection, so the handler goes away with the grid and
    // cannot be called on a deleted one.
    QObject::connect(set, &RecordSet::stateChanged, grid, [grid, set](RecordSet::State state) {
        if (state == RecordSet::Browse)
            grid->setRecordSet(set);
    });
}

// A page's list and navigator under the names the window gives them (the closure has no list).
// Delete asks its question in the page's handler, which holds the work order as well.
void namePage(EditorPage *page, const char *grid, const char *navigator)
{
    if (grid)
        page->grid()->setObjectName(QLatin1String(grid));
    page->navigator()->setObjectName(QLatin1String(navigator));
    // bookingDelete() and closureDelete() ask the question themselves; with the navigator's own
    // left on, the user would be asked twice.
    page->navigator()->setConfirmDelete(false);
}

// Adds label and field pairs to a page's form in the order given. The labels are read as UTF-8
// because some hold accented letters, such as "Quantità:".
void addFields(EditorPage *page, std::initializer_list<std::pair<const char *, QWidget *>> fields)
{
    for (const auto &[label, field] : fields)
        page->addField(QString::fromUtf8(label), field);
}

} // namespace

// The buttons left to the three cost navigators once the work order is closed: they move through
// the rows but change nothing.
Navigator::Buttons TWODetailDlg::movingButtons()
{
    return {Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last};
}

// Builds the whole window once; the work order comes later, with Execute(). Without a data module
// of its own the window works on the global DataModule1, whose record sets other windows may
// share, so the handlers below must not assume that every signal concerns this window.
TWODetailDlg::TWODetailDlg(QWidget *parent, TDataModule1 *dataModule)
    : EditorDialog(parent), m_dm(dataModule ? dataModule : DataModule1), m_typeModel(new LookupListModel(this))
{
    setObjectName(QStringLiteral("WODetailDlg"));
    setWindowTitle(QStringLiteral("Dettagli modulo guasto"));

    // The spare parts are the editor's own page; the other three are pages of their own. The OK
    // guard covers the four record sets.
    setRecordSet(m_dm->ZQuerySPP_C);
    // No set is named for reopening: prepareFor() closes and opens them itself, as they need the
    // work order's key as a parameter first.
    setReopenSets({});
    setCounterShown(false);
    okButton()->setObjectName(QStringLiteral("Button1"));

    LabelStart = new QLabel(this);
    LabelStart->setObjectName(QStringLiteral("LabelStart"));
    QFont bold = LabelStart->font();
    bold.setBold(true);
    LabelStart->setFont(bold);
    LabelShortDescr = new QLabel(this);
    LabelShortDescr->setObjectName(QStringLiteral("LabelShortDescr"));
    // The description and the code are free data; as plain text a "<" in them is shown as typed
    // and not read as markup.
    LabelShortDescr->setTextFormat(Qt::PlainText);
    LabelCode = new QLabel(this);
    LabelCode->setObjectName(QStringLiteral("LabelCode"));
    LabelCode->setTextFormat(Qt::PlainText);

    // The page functions create the grids, fields and navigators used further down, so they must
    // run before the tab order and the connections are set. Their order must also match that of
    // the addTab() calls, because the page keys use the tab index as an index into pages().
    TabSpareParts = sparePartsPage();
    TabLabour = labourPage();
    TabSuppliers = suppliersPage();
    TabClosure = closurePage();

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(TabSpareParts, QStringLiteral("Parti di ricambio"));
    PageControl1->addTab(TabLabour, QStringLiteral("Manodopera interna utilizzata"));
    PageControl1->addTab(TabSuppliers, QStringLiteral("Manodopera esterna utilizzata"));
    PageControl1->addTab(TabClosure, QStringLiteral("Chiusura"));
    // The first showing opens on the suppliers' page, later on the page shown last, always with
    // the focus in that page's list (never on OK, where Ins would start a booking on a page the
    // user is not looking at). The pages change by the usual keys anywhere in the window, the
    // focus going to the page's list (on the closure, its navigator).
    PageControl1->setCurrentIndex(2);
    // The range test covers the index -1 that a tab widget reports when it has no current page.
    m_pageKeys = PageKeys::install(PageControl1, [this](int page) -> QWidget * {
        return page >= 0 && page < pages().size() ? pages().at(page)->focusTarget() : nullptr;
    });

    auto *main = new QVBoxLayout(this);
    main->addWidget(LabelStart);
    main->addWidget(LabelShortDescr);
    main->addWidget(LabelCode);
    main->addWidget(PageControl1, 1);
    PrintBtn = new QPushButton(QStringLiteral("Stampa…"), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    // Keeps Return in a field from setting off the printing, as a push button in a dialog is
    // otherwise a candidate for the default button.
    PrintBtn->setAutoDefault(false);
    PrintBtn->setShortcut(QKeySequence::Print);
    PrintBtn->setToolTip(QStringLiteral("Stampa il Modulo Guasto (Ctrl+P)"));
    connect(PrintBtn, &QPushButton::clicked, this, &TWODetailDlg::PrintBtnClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PrintBtn);
    buttons->addStretch(1);
    buttons->addWidget(okButton());
    buttons->addWidget(cancelButton());
    main->addLayout(buttons);

    // The closure has no list, so only the three booking sets are connected.
    refitAfterEditing(DBGrid1, m_dm->ZQuerySPP_C);
    refitAfterEditing(DBGrid2, m_dm->ZQueryOPE_C);
    refitAfterEditing(DBGrid3, m_dm->ZQuery_SUP_C);
    DateTimePicker1->setMaximumWidth(140);

    setTabOrder(PageControl1, DBGrid1);
    setTabChain({DBGrid1, DBLC_type, DBLC_SPP, DBEdit2});
    setTabChain({DBGrid2, DBLC_OPE, DBEdit4, DBEdit5});
    setTabChain({DBGrid3, DBLC_SUP, DBcost, DBMemoSupNotes});
    setTabChain({DBresult, DateTimePicker1, DBtime, DBMemoNotes});
    setTabOrder(PrintBtn, okButton());
    setTabOrder(okButton(), cancelButton());

    // The type box narrows the part box; the current row's type is shown while browsing.
    RecordSet *spp = m_dm->ZQuerySPP_C;
    // Moving to another row, reading the rows again and starting or ending an edit can each change
    // which type has to be shown, so all three lead to the same handler, which sorts out whether
    // there is anything to do.
    connect(spp, &RecordSet::currentChanged, this, [this] { DSSPP_CDataChange(); });
    connect(spp, &RecordSet::rowsReset, this, [this] { DSSPP_CDataChange(); });
    connect(spp, &RecordSet::stateChanged, this, [this] { DSSPP_CDataChange(); });
    // activated is sent only for a choice made by the user. The setCurrentIndex() in
    // DSSPP_CDataChange() does not send it, so the two handlers do not call each other in a loop.
    connect(DBLC_type, &QComboBox::activated, this, [this] { DSSPP_TPDataChange(); });
    RecordSet *closure = m_dm->ZQueryWO_CL;
    connect(closure, &RecordSet::stateChanged, this, [this] { DSWO_CLStateChange(); });
    connect(DBNavigator4, &Navigator::actionDone, this, [this, closure](Navigator::Button b) {
        // A new closure starts at the current time.
        if (b == Navigator::Insert && closure->state() == RecordSet::Insert)
            Messages::guard([closure] {
                // The seconds are dropped to match the HH.MM entry: 14:37:52 becomes 14:37:00.
                const QTime now = Clock::time();
                closure->setValue(QStringLiteral("end_time"), QTime(now.hour(), now.minute()));
            }, this);
    });
    // The window starts out browsing, where the type box only displays; DSSPP_CDataChange() frees
    // it while a row is being edited.
    InputBlocker::apply(DBLC_type, true);

    resize(820, 640);
}

// ---- the pages: a booking's list, navigator and fields, or the closure's ----------------------------

QWidget *TWODetailDlg::sparePartsPage()
{
    // The page for the spare parts used. It is made with page(), the editor's own, because the
    // constructor gave this set to the editor itself; the other pages go through addPage() with
    // their sets.
    RecordSet *spp = m_dm->ZQuerySPP_C;
    EditorPage *p = page();
    namePage(p, "DBGrid1", "DBNavigator1");
    DBGrid1 = p->grid();
    DBGrid1->addColumn(QStringLiteral("LookupNAME_type"), QStringLiteral("Tipologia"), 160);
    DBGrid1->addColumn(QStringLiteral("LookupNAME_spp"), QStringLiteral("Nome"), 260);
    DBGrid1->addColumn(QStringLiteral("QUANTITY"), QStringLiteral("Quantità"), 90);
    DBGrid1->addColumn(QStringLiteral("COST"), QStringLiteral("Totale"), 120);
    DBNavigator1 = p->navigator();
    // A plain combo box and not a bound one: the type is no field of the booking. It only narrows
    // the parts offered below, by way of DSSPP_TPDataChange().
    DBLC_type = new QComboBox(this);
    DBLC_type->setObjectName(QStringLiteral("DBLC_type"));
    DBLC_type->setModel(m_typeModel);
    DBLC_type->setMinimumContentsLength(24);
    m_typeModel->setSource(m_dm->ZQuerySPP_TYPE, QStringLiteral("ID_SPPTP"), QStringLiteral("name"));
    new LookupBoxKeys(DBLC_type, m_typeModel);
    // Stores the chosen part's key in ID_SPP. Its choices come from ZQuery_SPP_P, which holds the
    // parts of one type at a time and is read again by requerySpareParts().
    DBLC_SPP = new DBLookupComboBox(spp, QStringLiteral("ID_SPP"), m_dm->ZQuery_SPP_P, QStringLiteral("ID_SPP"),
                                    QStringLiteral("name"), this);
    DBLC_SPP->setObjectName(QStringLiteral("DBLC_SPP"));
    DBLC_SPP->setMinimumContentsLength(24);
    DBEdit2 = new CheckedEdit(spp, QStringLiteral("QUANTITY"), this);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setUpperCase(true);
    DBEdit2->setMaximumWidth(120);
    DBEditUnitCost = shownField(spp, "LookupCOST_spp", this);
    // The total cannot be typed: DBNavigator1BeforeAction() works it out from the quantity and the
    // unit cost just before the row is posted.
    DBEditSppCost = shownField(spp, "COST", this);
    DBEditModel = shownField(spp, "LookupModel", this);
    for (DBEdit *e : {DBEditUnitCost, DBEditSppCost})
        e->setMaximumWidth(160);
    addFields(p, {{"Tipologia:", DBLC_type}, {"Nome:", DBLC_SPP}, {"Quantità:", DBEdit2},
                  {"Costo per unità:", DBEditUnitCost}, {"Totale:", DBEditSppCost}, {"Modello", DBEditModel}});
    // A new booking starts with the choice of the type, which leads to the part; a change to an
    // existing one starts at the quantity.
    p->setInsertFocus(DBLC_type);
    p->setEditFocus(DBEdit2);
    p->setBeforeAction([this](Navigator::Button b) { return DBNavigator1BeforeAction(b); });
    p->setHint(QStringLiteral("Sleziona la tipologia  poi scegli il ricambio da utilizzare"));
    return p->widget();
}

// The page for the hours worked by the firm's own operators. Both kinds of hours are typed, while
// the two rates come from look-up fields and the total is computed in DBNavigator2BeforeAction().
QWidget *TWODetailDlg::labourPage()
{
    RecordSet *ope = m_dm->ZQueryOPE_C;
    EditorPage *p = addPage(ope);
    namePage(p, "DBGrid2", "DBNavigator2");
    DBGrid2 = p->grid();
    DBGrid2->addColumn(QStringLiteral("LookupNAME_ope"), QStringLiteral("Operatore"), 260);
    DBGrid2->addColumn(QStringLiteral("hours"), QStringLiteral("Ore ord."), 90);
    DBGrid2->addColumn(QStringLiteral("extra_time"), QStringLiteral("Ore straord."), 90);
    DBGrid2->addColumn(QStringLiteral("COST"), QStringLiteral("Totale"), 120);
    DBNavigator2 = p->navigator();
    DBLC_OPE = new DBLookupComboBox(ope, QStringLiteral("ID_OP"), m_dm->ZQuery_OPERATOR, QStringLiteral("ID_OP"),
                                    QStringLiteral("fullname"), this);
    DBLC_OPE->setObjectName(QStringLiteral("DBLC_OPE"));
    DBLC_OPE->setMinimumContentsLength(28);
    DBEdit4 = new CheckedEdit(ope, QStringLiteral("hours"), this);
    DBEdit4->setObjectName(QStringLiteral("DBEdit4"));
    DBEdit5 = new CheckedEdit(ope, QStringLiteral("extra_time"), this);
    DBEdit5->setObjectName(QStringLiteral("DBEdit5"));
    DBEditHourCost = shownField(ope, "LookupHOURCOST", this);
    DBEditExtraCost = shownField(ope, "LookupEXTRACOST", this);
    DBEditOpeCost = shownField(ope, "COST", this);
    // The casts give all the elements one type; the list mixes CheckedEdit and DBEdit pointers,
    // and without them the loop would not compile.
    for (DBEdit *e : {static_cast<DBEdit *>(DBEdit4), static_cast<DBEdit *>(DBEdit5), DBEditHourCost,
                      DBEditExtraCost, DBEditOpeCost}) {
        e->setUpperCase(true);
        e->setMaximumWidth(160);
    }
    addFields(p, {{"Operatore:", DBLC_OPE}, {"Ore ordinarie:", DBEdit4}, {"Ore straordinarie:", DBEdit5},
                  {"Costo ordinario:", DBEditHourCost}, {"Costo straordinario:", DBEditExtraCost},
                  {"Totale:", DBEditOpeCost}});
    p->setInsertFocus(DBLC_OPE);
    p->setEditFocus(DBEdit4);
    p->setBeforeAction([this](Navigator::Button b) { return DBNavigator2BeforeAction(b); });
    p->setHint(QStringLiteral("Seleziona l'operatore che ha eseguito il lavoro"));
    return p->widget();
}

// The page for work done by suppliers. Here the cost is typed as a whole, not computed, and the
// supplier's contacts are shown beside it from look-up fields.
QWidget *TWODetailDlg::suppliersPage()
{
    RecordSet *sup = m_dm->ZQuery_SUP_C;
    EditorPage *p = addPage(sup);
    namePage(p, "DBGrid3", "DBNavigator3");
    DBGrid3 = p->grid();
    DBGrid3->addColumn(QStringLiteral("LookUpname"), QStringLiteral("Ragione sociale"), 240);
    DBGrid3->addColumn(QStringLiteral("COST"), QStringLiteral("Costo totale"), 120);
    DBGrid3->addColumn(QStringLiteral("notes"), QStringLiteral("Note"), 300);
    DBNavigator3 = p->navigator();
    DBLC_SUP = new DBLookupComboBox(sup, QStringLiteral("ID_SUP"), m_dm->ZQuery_SUPPLIER, QStringLiteral("ID_SUP"),
                                    QStringLiteral("name"), this);
    DBLC_SUP->setObjectName(QStringLiteral("DBLC_SUP"));
    DBLC_SUP->setMinimumContentsLength(28);
    DBcost = new CheckedEdit(sup, QStringLiteral("COST"), this);
    DBcost->setObjectName(QStringLiteral("DBcost"));
    DBcost->setUpperCase(true);
    DBcost->setMaximumWidth(160);
    DBMemoSupNotes = new DBMemo(sup, QStringLiteral("notes"), this);
    DBMemoSupNotes->setObjectName(QStringLiteral("DBMemoSupNotes"));
    // Room for four lines of text plus 12 pixels for the frame and margins: with a line spacing of
    // 16 the limit is 76.
    DBMemoSupNotes->setMaximumHeight(DBMemoSupNotes->fontMetrics().lineSpacing() * 4 + 12);
    DBEditPhone = shownField(sup, "Lookupphone", this);
    DBEditMobile = shownField(sup, "Lookupmobile", this);
    DBEditFax = shownField(sup, "Lookupfax", this);
    DBEditEmail = shownField(sup, "Lookupemail", this);
    addFields(p, {{"Fornitore:", DBLC_SUP}, {"Costo:", DBcost}, {"Note:", DBMemoSupNotes}});
    auto *contacts = new QGridLayout;
    const std::pair<const char *, DBEdit *> contactFields[] = {
        {"Telefono:", DBEditPhone}, {"Cellulare:", DBEditMobile}, {"Fax:", DBEditFax}, {"e-mail:", DBEditEmail}};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(QString::fromUtf8(contactFields[i].first), this);
        label->setBuddy(contactFields[i].second);
        contactFields[i].second->setAccessibleName(label->text());
        // Lays the four contacts out two to a row, each taking a label column and a field column.
        // For i = 3 (e-mail) that is row 1, label in column 2 and field in column 3.
        contacts->addWidget(label, i / 2, (i % 2) * 2, Qt::AlignRight);
        contacts->addWidget(contactFields[i].second, i / 2, (i % 2) * 2 + 1);
    }
    p->form()->addRow(contacts);
    p->setInsertFocus(DBLC_SUP);
    p->setEditFocus(DBcost);
    p->setBeforeAction([this](Navigator::Button b) { return DBNavigator3BeforeAction(b); });
    p->setHint(QStringLiteral("Seleziona il fornitore che ha eseguito il lavoro"));
    return p->widget();
}

// The page that closes the work order. It has a navigator and fields but no list, so namePage()
// gets a null grid name and the page's focus goes to the navigator.
QWidget *TWODetailDlg::closurePage()
{
    RecordSet *closure = m_dm->ZQueryWO_CL;
    EditorPage *p = addPage(closure, {});
    namePage(p, nullptr, "DBNavigator4");
    DBNavigator4 = p->navigator();
    DBresult = new DBEdit(closure, QStringLiteral("result"), this);
    DBresult->setObjectName(QStringLiteral("DBresult"));
    DBresult->setUpperCase(true);
    // The date picker is not bound to the record set: FormShow() fills it from end_date, and
    // closurePost() writes it back.
    DateTimePicker1 = new DatePicker(Clock::today(), this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DBtime = new CheckedEdit(closure, QStringLiteral("end_time"), this);
    DBtime->setObjectName(QStringLiteral("DBtime"));
    DBtime->setUpperCase(true);
    DBtime->setMaximumWidth(70);
    DBMemoNotes = new DBMemo(closure, QStringLiteral("notes"), this);
    DBMemoNotes->setObjectName(QStringLiteral("DBMemoNotes"));
    addFields(p, {{"Risultato", DBresult}, {"Data di chiusura", DateTimePicker1}, {"Ora di chiusura:", DBtime},
                  {"Note:", DBMemoNotes}});
    p->setInsertFocus(DBresult);
    p->setEditFocus(DBresult);
    p->setBeforeAction([this](Navigator::Button b) { return DBNavigator4BeforeAction(b); });
    p->setHint(QStringLiteral("Inserire la data, il tempo ed il risultato della scheda guasto"));
    return p->widget();
}

// ---- opening ------------------------------------------------------------------------------------

bool TWODetailDlg::Execute(int workOrderId)
{
    // Nothing is shown when the reading failed, so false means either that the details could not
    // be read or that the window was not accepted.
    if (!prepareLong([this, workOrderId] { return prepareFor(workOrderId); }))
        return false;
    return exec() == QDialog::Accepted;
}

// Reads everything the window shows for one work order and then sets up the labels and buttons.
// The values read go into local variables first, so after a failure the function returns before
// any label or button has changed.
bool TWODetailDlg::prepareFor(int workOrderId)
{
    TDataModule1 *dm = m_dm;
    bool closed = false;
    QString start, descr, code;
    const bool ok = Messages::guard([&] {
        // The look-up sources first, so that the cost lists show their names and the fields their
        // values as soon as they are read.
        for (RecordSet *set : {dm->ZQuery_SUPPLIER, dm->ZQuery_OPERATOR, dm->ZQuery_SPARE_PART, dm->ZQuerySPP_TYPE}) {
            // An open set is closed first so that open() reads the rows again and picks up what
            // was added or changed since the last showing.
            set->close();
            set->open();
        }
        for (RecordSet *set : {dm->ZQuery_SUP_C, dm->ZQuerySPP_C, dm->ZQueryOPE_C}) {
            set->close();
            // The key is set between close() and open(), so that the rows read belong to this work
            // order and not to the one shown before.
            set->setParam(QStringLiteral("ID_WO"), workOrderId);
            set->open();
        }
        dm->ZQueryWO_CL->close();
        dm->ZQueryWO_CL->setParam(QStringLiteral("CLOID_WO"), workOrderId);
        dm->ZQueryWO_CL->open();
        // Must come before hasClosure(), which asks about WorkOrderId and would otherwise answer
        // for the previous work order.
        WorkOrderId = workOrderId;
        closed = hasClosure();

        Query header(dm->ZConnection(), QStringLiteral("select \"start_date\", \"start_time\", \"short_descr\", "
                                                       "\"code_prefix\" from WORK_ORDER where ID_WO = :ID_WO"));
        header.bind(QStringLiteral("ID_WO"), workOrderId).exec();
        // If the work order has no row any more the three texts stay empty, and the labels show
        // only their fixed parts.
        if (header.next()) {
            start = QStringLiteral("Dettagli del Modulo di Guasto aperto il ")
                + WorkOrderInput::shortDate(header.value(0).toDate()) + QStringLiteral("  ore ")
                + WorkOrderInput::longTime(header.value(1).toTime());
            descr = header.value(2).toString();
            code = header.value(3).toString();
        }
    }, this);
    if (!ok)
        return false;
    setCostButtons(closed);
    // Once a closure exists Insert gives way to Edit, so that a second closure is not started for
    // the same work order.
    DBNavigator4->setVisibleButtons(closed ? Navigator::Buttons{Navigator::Delete, Navigator::Edit, Navigator::Post,
                                                                Navigator::Cancel, Navigator::Refresh}
                                           : Navigator::Buttons{Navigator::Insert, Navigator::Delete, Navigator::Post,
                                                                Navigator::Cancel, Navigator::Refresh});
    LabelStart->setText(start);
    LabelShortDescr->setText(QStringLiteral("Breve descrizione: ") + descr);
    LabelCode->setText(QStringLiteral("Codice parte guastata: ") + code);
    // Forgets the type left from the previous work order. The call below is forced because the
    // window is still hidden, and DSSPP_CDataChange() otherwise ignores changes while it is not
    // visible.
    m_shownType = QVariant();
    DSSPP_CDataChange(true);
    return true;
}

void TWODetailDlg::showEvent(QShowEvent *event)
{
    EditorDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is restored
    // from minimised. They are passed over, or they would throw away a closing date the user has
    // already picked.
    if (!event->spontaneous()) {
        FormShow();
        m_pageKeys->focusPage();
    }
}

// Puts the starting date into the closing date picker: the stored one when a closure with a date
// exists, otherwise today's.
void TWODetailDlg::FormShow()
{
    RecordSet *closure = m_dm->ZQueryWO_CL;
    QDate day = Clock::today();
    // The tests run from the outside in: end_date is read only when the set is open, not being
    // edited and standing on a row.
    if (closure->isActive() && closure->state() == RecordSet::Browse && closure->currentRow() >= 0
        && !closure->isNull(QStringLiteral("end_date")))
        day = closure->asDate(QStringLiteral("end_date"));
    DateTimePicker1->setDate(day);
}

// Asks the database and not the closure record set, so the answer does not depend on a row that is
// being typed but not posted. Errors are left to the callers, both of which call it inside
// Messages::guard().
bool TWODetailDlg::hasClosure()
{
    Query query(m_dm->ZConnection(), QStringLiteral("select count(*) from WO_CLOSURE where ID_WO = :ID_WO"));
    query.bind(QStringLiteral("ID_WO"), WorkOrderId);
    return query.scalar().toInt() > 0;
}

// Gives the three cost navigators all their buttons, or only the moving ones for a closed work
// order. It is called when the window is prepared and again after each closing and reopening, as
// those change the answer while the window is open.
void TWODetailDlg::setCostButtons(bool closed)
{
    const Navigator::Buttons buttons = closed ? movingButtons() : Navigator::allButtons();
    for (Navigator *n : {DBNavigator1, DBNavigator2, DBNavigator3})
        n->setVisibleButtons(buttons);
}

// ---- spare parts ----------------------------------------------------------------------------------

void TWODetailDlg::requerySpareParts(const QVariant &type)
{
    // Fills the list of parts to choose from with those of one type. The type may be null, when
    // the bookings are empty or the current one has no type.
    RecordSet *parts = m_dm->ZQuery_SPP_P;
    Messages::guard([parts, &type] {
        parts->close();
        parts->setParam(QStringLiteral("spp_tp"), type);
        parts->open();
    }, this);
    // Noted even when the reading failed. DSSPP_CDataChange() also tests whether the parts set is
    // active, so a set left closed is read again at the next change in spite of the matching type.
    m_shownType = type;
}

void TWODetailDlg::DSSPP_CDataChange(bool force)
{
    RecordSet *spp = m_dm->ZQuerySPP_C;
    // Done before any of the early returns, so the box is locked and freed with the editing state
    // even when the rest is skipped.
    InputBlocker::apply(DBLC_type, !spp->isEditing());
    // Other windows read the spare-part rows too (the status board): only the details follow them.
    if (!force && !isVisible())
        return;
    // While a row is being typed the type chosen by the user stands; following the row here would
    // set the box back to the row's own type.
    if (!spp->isActive() || spp->isEditing())
        return;
    // With no current row the type is null, and the parts are then read for a null type.
    const QVariant type = spp->currentRow() >= 0 ? spp->value(QStringLiteral("LookupID_type")) : QVariant();
    // Saves a query when the type stays the same: moving through rows of types 3, 3 and 5 reads
    // the parts again only at the third.
    if (force || !m_dm->ZQuery_SPP_P->isActive() || RecordSet::keyText(type) != RecordSet::keyText(m_shownType))
        requerySpareParts(type);
    DBLC_type->setCurrentIndex(m_typeModel->rowOfKey(type));
}

// The user has picked a type: the part box now offers the parts of that type. The part already in
// the row is not touched here. A choice outside an edit, or with nothing selected, is ignored.
void TWODetailDlg::DSSPP_TPDataChange()
{
    if (!m_dm->ZQuerySPP_C->isEditing() || DBLC_type->currentIndex() < 0)
        return;
    requerySpareParts(m_typeModel->keyAt(DBLC_type->currentIndex()));
}

// Takes the work order through WorkOrderBooking and returns false, after showing the error, when
// that fails. The handlers call it last, so an entry refused by a check or a "no" to the delete
// question holds nothing.
bool TWODetailDlg::holdWorkOrder()
{
    const int id = WorkOrderId;
    Connection &c = m_dm->ZConnection();
    return Messages::guard([&c, id] { WorkOrderBooking::holdOpenWorkOrder(c, id); }, this);
}

// The common answer to Delete on the three cost pages. The navigator itself removes the row once
// this returns true.
bool TWODetailDlg::bookingDelete()
{
    if (!Messages::confirm(QStringLiteral("Delete record?"), this))
        return false;
    return holdWorkOrder();
}

// Before an action of a booking's navigator, ahead of the page's insert and edit rules: the
// booking's checks before Post, in their order; before Delete the question and the work order held.
bool TWODetailDlg::DBNavigator1BeforeAction(Navigator::Button button)
{
    if (button == Navigator::Delete)
        return bookingDelete();
    // The other buttons need no check here and go on to the page's own rules.
    if (button != Navigator::Post)
        return true;
    RecordSet *spp = m_dm->ZQuerySPP_C;
    // Tells a new row from a changed one; the search for a duplicate further down depends on it.
    const bool inserting = spp->state() == RecordSet::Insert;
    // An empty entry is tested before number(), so that it gets its own message and not the one
    // about the format.
    if (DBEdit2->isEmptyEntry())
        return checkFailure(DBEdit2, NoQuantity);
    double quantity = 0;
    if (!DBEdit2->number(&quantity))
        return checkFailure(DBEdit2, CheckedEdit::formatMessage());
    // Only a quantity below zero is refused; zero passes.
    if (quantity < 0)
        return checkFailure(DBEdit2, NegativeQuantity);
    if (!Messages::guard([&] {
            // The row gets its work order here, as the page has no field for it. The quantity is
            // written as the number parsed above and not as the typed text.
            spp->setValue(QStringLiteral("ID_WO"), WorkOrderId);
            spp->setValue(QStringLiteral("QUANTITY"), quantity);
        }, this))
        return false;
    if (spp->isNull(QStringLiteral("ID_SPP")))
        return checkFailure(DBLC_SPP, NoPart);
    bool booked = false;
    // Only a new row is looked up: a changed one is already in the table and would be found as its
    // own duplicate. A failed look-up refuses the post as well, since it leaves the question open.
    if (inserting
        && !Messages::guard([&] {
               booked = WorkOrderBooking::isBooked(spp->connection(), WorkOrderBooking::SparePart, WorkOrderId,
                                                   spp->value(QStringLiteral("ID_SPP")));
           }, this))
        return false;
    if (booked)
        return checkFailure(DBLC_SPP, PartUsed);
    if (!Messages::guard([&] {
            // Runs after the part is known to be set, because the unit cost is looked up through
            // it. The total is stored in the row with the booking.
            spp->setValue(QStringLiteral("COST"), WorkOrderBooking::sparePartCost(
                                                      quantity, spp->value(QStringLiteral("LookupCOST_spp"))));
        }, this))
        return false;
    return holdWorkOrder();
}

// ---- internal labour --------------------------------------------------------------------------------

bool TWODetailDlg::DBNavigator2BeforeAction(Navigator::Button button)
{
    // Follows the same path as the spare parts, with two numbers instead of one: both entries are
    // tested for being empty, then for their format, then for their sign, and the focus goes to
    // the first that fails.
    if (button == Navigator::Delete)
        return bookingDelete();
    if (button != Navigator::Post)
        return true;
    RecordSet *ope = m_dm->ZQueryOPE_C;
    const bool inserting = ope->state() == RecordSet::Insert;
    if (DBEdit4->isEmptyEntry())
        return checkFailure(DBEdit4, NoHours);
    // Overtime has to be typed even when there was none: 8 ordinary hours and 0 overtime hours
    // pass, 8 and an empty field do not.
    if (DBEdit5->isEmptyEntry())
        return checkFailure(DBEdit5, NoOvertime);
    double hours = 0, overtime = 0;
    if (!DBEdit4->number(&hours))
        return checkFailure(DBEdit4, BadHours);
    if (!DBEdit5->number(&overtime))
        return checkFailure(DBEdit5, BadOvertime);
    if (hours < 0)
        return checkFailure(DBEdit4, NegativeHours);
    if (overtime < 0)
        return checkFailure(DBEdit5, NegativeHours);
    if (!Messages::guard([&] {
            ope->setValue(QStringLiteral("ID_WO"), WorkOrderId);
            ope->setValue(QStringLiteral("hours"), hours);
            ope->setValue(QStringLiteral("extra_time"), overtime);
        }, this))
        return false;
    // Tested after the hours, so a row that lacks both is first refused for its hours.
    if (ope->isNull(QStringLiteral("ID_OP")))
        return checkFailure(DBLC_OPE, NoOperator);
    bool booked = false;
    // An operator can be booked once per work order; further hours go into the existing row. As
    // with the parts, the look-up is left out for a changed row, which would find itself.
    if (inserting
        && !Messages::guard([&] {
               booked = WorkOrderBooking::isBooked(ope->connection(), WorkOrderBooking::Labour, WorkOrderId,
                                                   ope->value(QStringLiteral("ID_OP")));
           }, this))
        return false;
    if (booked)
        return checkFailure(DBLC_OPE, AlreadyThere);
    if (!Messages::guard([&] {
            // Each kind of hours is passed with its own rate, taken from the operator in the row,
            // so this has to follow the test for a missing operator.
            ope->setValue(QStringLiteral("COST"),
                          WorkOrderBooking::labourCost(hours, overtime, ope->value(QStringLiteral("LookupHOURCOST")),
                                                       ope->value(QStringLiteral("LookupEXTRACOST"))));
        }, this))
        return false;
    return holdWorkOrder();
}

// ---- external suppliers -----------------------------------------------------------------------------

bool TWODetailDlg::DBNavigator3BeforeAction(Navigator::Button button)
{
    // Here the supplier is checked before the cost, the reverse of the two pages above where the
    // numbers come first. The cost needs no rate, so it is written just as it was parsed.
    if (button == Navigator::Delete)
        return bookingDelete();
    if (button != Navigator::Post)
        return true;
    RecordSet *sup = m_dm->ZQuery_SUP_C;
    const bool inserting = sup->state() == RecordSet::Insert;
    if (!Messages::guard([&] { sup->setValue(QStringLiteral("ID_WO"), WorkOrderId); }, this))
        return false;
    if (sup->isNull(QStringLiteral("ID_SUP")))
        return checkFailure(DBLC_SUP, NoSupplier);
    bool booked = false;
    // Asked for new rows only, for the same reason as on the other pages: one row per supplier and
    // work order.
    if (inserting
        && !Messages::guard([&] {
               booked = WorkOrderBooking::isBooked(sup->connection(), WorkOrderBooking::Supplier, WorkOrderId,
                                                   sup->value(QStringLiteral("ID_SUP")));
           }, this))
        return false;
    if (booked)
        return checkFailure(DBLC_SUP, AlreadyThere);
    if (DBcost->isEmptyEntry())
        return checkFailure(DBcost, NoSupplierCost);
    double cost = 0;
    if (!DBcost->number(&cost))
        return checkFailure(DBcost, CheckedEdit::formatMessage());
    // Written only after the parsing has succeeded, so an entry in a wrong format does not reach
    // the row from here.
    if (!Messages::guard([&] { sup->setValue(QStringLiteral("COST"), cost); }, this))
        return false;
    return holdWorkOrder();
}

// ---- closure ----------------------------------------------------------------------------------------

void TWODetailDlg::DSWO_CLStateChange()
{
    RecordSet *closure = m_dm->ZQueryWO_CL;
    // Buttons are chosen again only when the set is back to browsing, that is after a post, a
    // cancel or a reading; during an edit they stay as they are.
    if (closure->state() != RecordSet::Browse)
        return;
    bool exists = false;
    // When the question fails the error is shown and the navigator keeps the buttons it had.
    if (!Messages::guard([&] { exists = hasClosure(); }, this))
        return;
    DBNavigator4->setVisibleButtons(exists ? Navigator::Buttons{Navigator::Delete, Navigator::Edit, Navigator::Post,
                                                                Navigator::Cancel, Navigator::Refresh}
                                           : Navigator::Buttons{Navigator::Insert, Navigator::Post, Navigator::Cancel,
                                                                Navigator::Refresh});
}

// Before an action of the closure's navigator, ahead of the page's insert and edit rules: the
// closure is posted and deleted here, under the savepoint of the closing and of the reopening.
bool TWODetailDlg::DBNavigator4BeforeAction(Navigator::Button button)
{
    // The results of both calls are dropped on purpose: whether they succeeded or not the
    // navigator must not act as well, or it would post or delete a second time.
    if (button == Navigator::Post)
        closurePost();
    else if (button == Navigator::Delete)
        closureDelete();
    else
        return true;
    return false;   // done (or refused) here
}

// Checks the closure step by step and then posts it through WorkOrderClosure. It stops at the
// first failure with the row still being edited, so the user can correct the entry and press Post
// again.
bool TWODetailDlg::closurePost()
{
    TDataModule1 *dm = m_dm;
    RecordSet *closure = dm->ZQueryWO_CL;
    // A booking still being typed would be left out of the totals and then refused.
    for (RecordSet *set : {dm->ZQuerySPP_C, dm->ZQueryOPE_C, dm->ZQuery_SUP_C}) {
        if (set->isEditing()) {
            Messages::warning(CostsPending, this);
            // The numbers are the tab positions set in the constructor: 0 spare parts, 1 internal
            // labour, 2 suppliers. The user is taken to the page with the unfinished booking.
            PageControl1->setCurrentIndex(set == dm->ZQuerySPP_C ? 0 : set == dm->ZQueryOPE_C ? 1 : 2);
            return false;
        }
    }
    if (!Messages::guard([&] {
            // The picker is not bound, so its date reaches the row only here; the key of the work
            // order is filled in as well, since no field shows it.
            closure->setValue(QStringLiteral("end_date"), DateTimePicker1->date());
            closure->setValue(QStringLiteral("ID_WO"), WorkOrderId);
        }, this))
        return false;
    if (DBtime->isEmptyEntry())
        return checkFailure(DBtime, NoCloseTime);
    if (DBresult->entryText().isEmpty())
        return checkFailure(DBresult, NoResult);
    QTime endTime;
    // Turns the typed text into a time; the message gives 11.30 as the example for half past
    // eleven.
    if (!DBtime->time(&endTime))
        return checkFailure(DBtime, BadCloseTime);

    WorkOrderClosure closing(dm->ZConnection());
    WorkOrderClosure::Start start;
    if (!Messages::guard([&] {
            closure->setValue(QStringLiteral("end_time"), endTime);
            // The start is read from the database at this moment and not taken from the heading,
            // which holds only formatted text.
            start = closing.readStart(WorkOrderId);
        }, this))
        return false;
    // The two refusals lead to different fields: a date before the start goes back to the date
    // picker, a time before the start to the time field, each with the limit in its message.
    switch (WorkOrderClosure::checkEnd(start, DateTimePicker1->date(), endTime)) {
    case WorkOrderClosure::EndCheck::DateBeforeStart:
        return checkFailure(DateTimePicker1, DateBefore + WorkOrderInput::shortDate(start.date));
    case WorkOrderClosure::EndCheck::TimeBeforeStart:
        return checkFailure(DBtime, TimeBefore + WorkOrderInput::longTime(start.time));
    case WorkOrderClosure::EndCheck::Ok:
        break;
    }
    const int id = WorkOrderId;
    // Has to be read before the post, which takes the set out of its Insert state; afterwards a
    // new closure could not be told from a changed one.
    const auto kind = closure->state() == RecordSet::Insert ? WorkOrderClosure::Closing::New
                                                            : WorkOrderClosure::Closing::Edited;
    // The post is handed over as a function, so that close() decides when it runs and can keep it
    // together with its own changes to the work order.
    if (!Messages::guard([&] { closing.close(id, [closure] { closure->post(); }, kind); }, this))
        return false;
    // Closed: its costs can only be looked at from now on.
    setCostButtons(true);
    return true;
}

// Deletes the closure and with it reopens the work order. The counterpart of closurePost(): the
// removal is handed to reopen() just as the post is handed to close().
bool TWODetailDlg::closureDelete()
{
    RecordSet *closure = m_dm->ZQueryWO_CL;
    // The test for an empty set comes first, so that no question is asked when there is nothing to
    // delete.
    if (closure->isEmpty() || !Messages::confirm(QStringLiteral("Delete record?"), this))
        return false;
    WorkOrderClosure closing(m_dm->ZConnection());
    const int id = WorkOrderId;
    // An error, such as a refused reopening, is shown by the guard, and the buttons stay those of
    // a closed work order.
    if (!Messages::guard([&] { closing.reopen(id, [closure] { closure->remove(); }); }, this))
        return false;
    // The work order is open again, so its costs can be booked and changed once more.
    setCostButtons(false);
    // Neither Delete nor Edit is offered now that the closure is gone; a new one starts with
    // Insert.
    DBNavigator4->setVisibleButtons({Navigator::Insert, Navigator::Post, Navigator::Cancel, Navigator::Refresh});
    return true;
}

void TWODetailDlg::PrintBtnClick()
{
    // All four sets are tested, the closure too. The sheet is given only the connection and the
    // key, not the record sets, so values still being typed would be missing from the paper.
    for (RecordSet *set : {m_dm->ZQuerySPP_C, m_dm->ZQueryOPE_C, m_dm->ZQuery_SUP_C, m_dm->ZQueryWO_CL})
        if (set->isEditing()) {
            Messages::warning(QStringLiteral("Confermare o annullare prima i dati che si stanno inserendo o "
                                             "modificando, poi stampare."),
                              this);
            return;
        }
    // Prints the work order last prepared by prepareFor(), which is the one on show.
    WorkOrderSheet::print(m_dm->ZConnection(), WorkOrderId, this);
}
