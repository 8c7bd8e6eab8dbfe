/*
 * Maintains the spare parts catalogue, with the variables and suppliers of the current part in two
 * lists below it. Moving to another part, or returning to browse state, runs DataSourceDataChange,
 * which re-reads both lists by the part's key. The lists have no editing buttons here; "Dettagli"
 * hands the part to a second dialog, whose result decides between commit and rollback. prepare
 * opens the data with the list updates held back, then fills the lists once at the end.
 */
#include "TSPPDlg.h"

#include "app/CheckedEdit.h"
#include "TSPPadvDlg.h"

#include "app/Messages.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "attachments/AttachmentButton.h"
#include "data/DataModule.h"
#include "labels/LabelDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

QString TSPPDlg::noTypeMessage()
{
    return QStringLiteral("Scegliere la tipologia della parte di ricambio!");
}

QString TSPPDlg::noKindMessage()
{
    return QStringLiteral("Scegliere se la parte è elettrica o meccanica!");
}

QString TSPPDlg::noPartMessage()
{
    return QStringLiteral("Nessuna parte di ricambio selezionata!");
}

// The details dialog is run through m_runDetails, a stored callable whose default calls Execute,
// so the call can be replaced without touching Button1Click. That method dereferences the details
// pointer, which must therefore refer to a living dialog by the time the button is pressed.
TSPPDlg::TSPPDlg(TSPPadvDlg *details, QWidget *parent)
    : EditorDialog(parent), m_details(details),
      m_runDetails([](TSPPadvDlg &dialog, int partId) { return dialog.Execute(partId); })
{
    setObjectName(QStringLiteral("SPPDlg"));
    setWindowTitle(QStringLiteral("Parti di Ricambio"));
    TDataModule1 *dm = DataModule1;
    RecordSet *set = dm->ZQuery_SPARE_PART;
    setRecordSet(set);
    setReopenSets({set, dm->ZQuerySPP_TYPE});
    navigator()->setObjectName(QStringLiteral("DBNavigator1"));
    grid()->setObjectName(QStringLiteral("DBGrid1"));

    grid()->addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 110);
    grid()->addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 180);
    grid()->addColumn(QStringLiteral("unit_cost"), QStringLiteral("Costo Unitario"), 100);
    grid()->addColumn(QStringLiteral("quantity"), QStringLiteral("Quantità"), 70);
    grid()->addColumn(QStringLiteral("A_position"), QStringLiteral("Posizione"), 110);
    grid()->addColumn(QStringLiteral("reorder_point"), QStringLiteral("P.d.Rioridno"), 85);
    grid()->addColumn(QStringLiteral("min_reorder"), QStringLiteral("Lotto Riordino"), 95);

    // Makes a bound box that turns its text to upper case. It is created without a parent; the
    // form helper below gives it one.
    auto text = [set](const char *column) {
        auto *edit = new DBEdit(set, QLatin1String(column));
        edit->setUpperCase(true);
        return edit;
    };
    // Makes a bound box for figures that are shown but not typed here. It takes focus by click and
    // is left out of the tab chain.
    auto readOnly = [set](const char *column) {
        auto *edit = new DBEdit(set, QLatin1String(column));
        edit->setAlwaysReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus);
        return edit;
    };
    Code = text("code");
    Name = text("name");
    Type = new DBLookupComboBox(set, QStringLiteral("ID_SPPTP"), dm->ZQuerySPP_TYPE, QStringLiteral("ID_SPPTP"),
                                QStringLiteral("name"));
    Model = text("model");
    Serial = text("serial");
    BuildCode = text("build_code");
    // Captions and stored values pair by position: "Elettrico" writes E and "Meccanico" writes M.
    // With neither chosen the field stays null, which postChecks refuses.
    ElectricMechanic = new DBRadioGroup(set, QStringLiteral("ELETMECC"),
                                        {QStringLiteral("Elettrico"), QStringLiteral("Meccanico")},
                                        {QStringLiteral("E"), QStringLiteral("M")});
    ElectricMechanic->setObjectName(QStringLiteral("DBRadioGroup1"));
    ElectricMechanic->setColumns(2);
    ElectricMechanic->setAccessibleName(QStringLiteral("Elettrico o Meccanico"));
    // The current price and the quantity change through stock movements, so this form only
    // displays them.
    UnitCost = readOnly("unit_cost");
    AverageCost = readOnly("average_cost");
    Quantity = readOnly("quantity");
    MinReorder = new CheckedEdit(set, QStringLiteral("min_reorder"));
    MinReorder->setInvalidMessage(QStringLiteral("Lotto di riordino non valido! Scrivere un numero, es: 2,53"));
    ReorderPoint = new CheckedEdit(set, QStringLiteral("reorder_point"));
    ReorderPoint->setInvalidMessage(QStringLiteral("Livello di riordino non valido! Scrivere un numero, es: 2,53"));
    Position = text("A_position");

    // The read-only lists of the current part.
    DBGrid2 = new RecordGrid(dm->ZQuery_PART_VAR, this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->addColumn(QStringLiteral("LookupVAR_name"), QStringLiteral("Variabile"), 170);
    DBGrid2->addColumn(QStringLiteral("a_value"), QStringLiteral("Valore"), 90);
    DBGrid2->addColumn(QStringLiteral("LookupVAR_symbol"), QStringLiteral("Simbolo"), 60);
    DBNavigator2 = new Navigator(dm->ZQuery_PART_VAR, this);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    DBGrid3 = new RecordGrid(dm->ZQuery_PART_SUPPLY, this);
    DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
    DBGrid3->addColumn(QStringLiteral("LookupSUP_name"), QStringLiteral("Nome fornitore"), 180);
    DBGrid3->addColumn(QStringLiteral("code"), QStringLiteral("Codice presso fornitore"), 150);
    DBNavigator3 = new Navigator(dm->ZQuery_PART_SUPPLY, this);
    DBNavigator3->setObjectName(QStringLiteral("DBNavigator3"));
    // Both navigators can move and refresh but not insert, change or delete.
    for (Navigator *n : {DBNavigator2, DBNavigator3})
        n->setVisibleButtons({Navigator::First, Navigator::Prior, Navigator::Next, Navigator::Last, Navigator::Refresh});
    Button1 = new QPushButton(QStringLiteral("Dettagli"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Push buttons in a dialog are auto-default in Qt, so Enter pressed in a field could otherwise
    // open the details.
    Button1->setAutoDefault(false);
    QFont bold = Button1->font();
    bold.setBold(true);
    Button1->setFont(bold);
    connect(Button1, &QPushButton::clicked, this, &TSPPDlg::Button1Click);
    LabelsBtn = LabelDlg::newButton(this);
    connect(LabelsBtn, &QPushButton::clicked, this, &TSPPDlg::LabelsBtnClick);

    // Layout: the parts, their navigator and counter; the part's fields in two columns; the two
    // lists with "Dettagli" between them; OK and Cancella.
    auto form = [this](const QList<QPair<QString, QWidget *>> &rows) {
        auto *f = new QFormLayout;
        f->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (const auto &r : rows) {
            // The parent becomes the owner of the box, which had none until now.
            r.second->setParent(this);
            // The caption doubles as the name read out by assistive tools, unless the widget
            // already has one. The radio group comes with an empty caption and keeps the name set
            // above.
            if (r.second->accessibleName().isEmpty() && !r.first.isEmpty())
                r.second->setAccessibleName(r.first);
            // A row without a caption spans both columns.
            if (r.first.isEmpty())
                f->addRow(r.second);
            else
                f->addRow(r.first, r.second);
        }
        return f;
    };
    auto *main = new QVBoxLayout(this);
    main->addWidget(grid(), 3);   // the catalogue first, its variables and suppliers below
    auto *bar = new QHBoxLayout;
    bar->addWidget(navigator());
    auto *attachments = new AttachmentButton(dm->ZQuery_SPARE_PART, AttachmentOwner::SparePart, this);
    bar->addWidget(attachments);
    bar->addStretch(1);
    bar->addWidget(counter());
    main->addLayout(bar);
    auto *fields = new QHBoxLayout;
    fields->addLayout(form({{QStringLiteral("Codice:"), Code},
                            {QStringLiteral("Nome:"), Name},
                            {QStringLiteral("Tipologia:"), Type},
                            {QStringLiteral("Modello:"), Model},
                            {QStringLiteral("Seriale:"), Serial},
                            {QStringLiteral("Codice costruttore:"), BuildCode},
                            {QString(), ElectricMechanic}}), 3);
    fields->addSpacing(16);
    fields->addLayout(form({{QStringLiteral("Prezzo attuale:"), UnitCost},
                            {QStringLiteral("Prezzo medio:"), AverageCost},
                            {QStringLiteral("Quantità a magazzino:"), Quantity},
                            {QStringLiteral("Lotto di riordino:"), MinReorder},
                            {QStringLiteral("Livello di riordino:"), ReorderPoint},
                            {QStringLiteral("Posizione in magazzino:"), Position}}), 2);
    main->addLayout(fields);
    auto list = [this, bold](const QString &heading, RecordGrid *grid, Navigator *nav) {
        auto *box = new QVBoxLayout;
        auto *label = new QLabel(heading, this);
        label->setFont(bold);
        label->setWordWrap(true);
        box->addWidget(label);
        box->addWidget(grid, 1);
        auto *navBar = new QHBoxLayout;
        navBar->addWidget(nav);
        navBar->addStretch(1);
        box->addLayout(navBar);
        return box;
    };
    auto *lists = new QHBoxLayout;
    lists->addLayout(list(QStringLiteral("Inserisci le variabili con i rispettivi valori"), DBGrid2, DBNavigator2), 1);
    lists->addWidget(Button1, 0, Qt::AlignVCenter);
    lists->addLayout(list(QStringLiteral("Inserisci i fornitori che vendono la parte di ricambio"), DBGrid3,
                          DBNavigator3), 1);
    // Spare height is shared by stretch, 3 for the parts grid against 2 here, so of 500 spare
    // pixels the grid gets about 300 and the lists about 200.
    main->addLayout(lists, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelsBtn);
    buttons->addStretch(1);
    buttons->addWidget(okButton());
    buttons->addWidget(cancelButton());
    main->addLayout(buttons);

    // The read-only boxes and the navigators of the two lower lists are left out, so Tab runs
    // through what can be filled in or acted on.
    setTabChain({grid(), navigator(), attachments, Code, Name, Type, Model, Serial, BuildCode, ElectricMechanic->button(0),
                 ElectricMechanic->button(1), MinReorder, ReorderPoint, Position, DBGrid2, Button1, DBGrid3,
                 LabelsBtn, okButton(), cancelButton()});
    // A new part starts at its code, while editing an existing one starts at the model.
    setInsertFocus(Code);
    setEditFocus(Model);

    connect(set, &RecordSet::currentChanged, this, [this] { DataSourceDataChange(); });
    // A post or a cancel can end on the same row, so the return to browse state also re-reads the
    // lists. Other states are passed over here.
    connect(set, &RecordSet::stateChanged, this, [this](RecordSet::State state) {
        if (state == RecordSet::Browse)
            DataSourceDataChange();
    });
    resize(1040, 660);
}

// Opens the data and shows the first or the requested part. Each step runs only if the ones before
// it succeeded, and the result tells the caller whether everything opened.
bool TSPPDlg::prepare()
{
    m_quiet = true;
    bool ok = EditorDialog::prepare();
    m_quiet = false;
    TDataModule1 *dm = DataModule1;
    // These two sets are not among those given to setReopenSets, so they are opened here. One that
    // is already active is left as it stands.
    ok = ok && Messages::guard([dm] {
        for (RecordSet *s : {dm->ZQuery_P_VARIABLE, dm->ZQuery_SUPPLIER})
            if (!s->isActive())
                s->open();
    }, this);
    // Opened at a part: the list stands on it (a part deleted meanwhile leaves the first one).
    const QVariant openAt = std::exchange(m_openAt, QVariant());
    // The requested key has been taken out of m_openAt even if opening failed, so a later opening
    // does not jump to an old request.
    if (ok && !openAt.isNull())
        ok = Messages::guard([this, &openAt] { recordSet()->locate(QStringLiteral("ID_SPP"), openAt); }, this);
    // Row changes during the base prepare were ignored because of m_quiet, so the lists of the
    // current part are read now.
    if (ok)
        DataSourceDataChange();
    return ok;
}

// Refuses while a part is being inserted or edited, so that labels are printed from posted data.
void TSPPDlg::LabelsBtnClick()
{
    RecordSet *set = recordSet();
    if (set->isEditing()) {
        Messages::warning(QStringLiteral("Confermare o annullare prima la parte che si sta inserendo o modificando!"), this);
        return;
    }
    // With the set closed or no current row, a null key is passed instead of a part.
    const bool hasRow = set->isActive() && set->currentRow() >= 0;
    LabelDlg::shared(this)->printSpareParts(hasRow ? set->value(QStringLiteral("ID_SPP")) : QVariant());
    LabelsBtn->setFocus();
}

// Reads suppliers and variables for the current part. Each set is closed, given the key and opened
// again, so that the query runs with the new value.
void TSPPDlg::DataSourceDataChange()
{
    RecordSet *set = recordSet();
    // Both signal connections and direct calls end up here, so the tests for a missing or closed
    // set stand here and not with the callers.
    if (m_quiet || !set || !set->isActive())
        return;
    // A part without a key (not posted yet) shows empty lists.
    const QVariant key = set->value(QStringLiteral("ID_SPP"));
    // A null key becomes 0: a part being inserted asks for the rows of key 0, while a stored part
    // with key 12 asks for those of 12.
    const int id = key.isNull() ? 0 : key.toInt();
    Messages::guard([id] {
        for (RecordSet *s : {DataModule1->ZQuery_PART_SUPPLY, DataModule1->ZQuery_PART_VAR}) {
            s->close();
            s->setParam(QStringLiteral("ID_SPP"), id);
            s->open();
        }
    }, this);
}

bool TSPPDlg::beforeAction(Navigator::Button button)
{
    // A new part starts with no stock, and movements change it from there. The state test matters:
    // without it, posting an edit of a part with 8 pieces would set its quantity to 0.
    if (button == Navigator::Post && recordSet()->state() == RecordSet::Insert)
        recordSet()->setValue(QStringLiteral("quantity"), 0.0);
    return EditorDialog::beforeAction(button);
}

// The checks run from left to right and stop at the first failure, so the user gets one message at
// a time. In the last two lines a filled field ends the || at once; checkFailure is called only
// for a null one, and its result then fails the whole chain.
bool TSPPDlg::postChecks()
{
    return requiredCheck(Name, QStringLiteral("Inserire un nome valido!"))
        && codeChecks(Code)
        && uniquenessCheck(Code, QStringLiteral("SPARE_PART"), QStringLiteral("code"), QStringLiteral("ID_SPP"))
        && (!recordSet()->isNull(QStringLiteral("ID_SPPTP")) || checkFailure(Type, noTypeMessage()))
        && (!recordSet()->isNull(QStringLiteral("ELETMECC")) || checkFailure(ElectricMechanic->button(0), noKindMessage()));
}

// Opens the details of the current part and settles the transaction by the result. The order
// matters: the list is re-read first, the key is checked next, and only then is the dialog run.
void TSPPDlg::Button1Click()
{
    RecordSet *set = recordSet();
    TDataModule1 *dm = DataModule1;
    // Read the parts again and return to the same one: a part inserted since the list was read
    // gets the key the database gave it. An unposted insert or edit is dropped. A part deleted by
    // another desk meanwhile is told, and no other part is opened in its place.
    if (!reReadOnCurrentRow(set)) {
        // The re-read may have changed the list even though it did not end on the same part, so
        // the two lists are matched to whatever row is current now.
        DataSourceDataChange();
        return;
    }
    // A row can be current and still have no key, so both cases are tested before the key is
    // turned into an integer.
    if (set->isEmpty() || set->isNull(QStringLiteral("ID_SPP"))) {
        Messages::warning(noPartMessage(), this);
        return;
    }
    const bool ok = m_runDetails(*m_details, set->asInt(QStringLiteral("ID_SPP")));
    // Whatever the details dialog wrote is kept or dropped as a whole: true commits, false rolls
    // back.
    Messages::guard([ok, dm] {
        if (ok)
            dm->commit();
        else
            dm->rollback();
    }, this);
    if (!ok) {
        // Nothing posted before the rollback may stay in the list.
        const RecordSet::Bookmark again = set->bookmark();
        // The bookmark was taken before closing, because closing gives up the current position; it
        // is used once the set is open again.
        Messages::guard([set, &again] {
            set->close();
            set->open();
            set->gotoBookmark(again);
        }, this);
    }
    // Runs after either result: an accepted dialog may have changed the variables and suppliers,
    // and a rollback may have withdrawn rows still shown.
    DataSourceDataChange();
}
