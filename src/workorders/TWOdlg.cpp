/*
 * Shows the register of work orders as a filtered list, the fields of its current row and a
 * one-line grid of totals, all bound to the one record set ZQuery_WORK_ORDER. prepare() resets the
 * filters and loads the list; a later change of period, state, severity or asset goes through
 * requeryPeriod(), which takes its statement from listSql() and reopens the set. The set's signals
 * then bring the status label, the opening date and the buttons in line with the current row.
 * beforeAction() unlocks the date for typing, and postChecks() copies it into the row and applies
 * the rules a work order must meet. The filters are locked during typing, because reopening the
 * set would lose the row. After the costs dialog, DetailBtnClick() commits or rolls back and reads
 * the list again.
 */
#include "TWOdlg.h"

#include "app/DatePicker.h"

#include "app/CheckedEdit.h"
#include "OpenWorkOrderRule.h"
#include "TWODetailDlg.h"
#include "WorkOrderSheet.h"

#include "app/Messages.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "assets/TFLselectDlg.h"
#include "app/SearchLine.h"
#include "data/AssetRule.h"
#include "data/DataModule.h"
#include "labels/CodeLookup.h"
#include "labels/ScanDetector.h"
#include "data/Clock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include "attachments/AttachmentButton.h"
#include <QVBoxLayout>

#include <utility>

namespace {

const QString NoTime = QStringLiteral("Inserire l'ora di chiusura nel formato HH.MM!");
const QString NoOperator = QStringLiteral("Inserire l'operatore che ha segnalato il guasto!");
const QString NoMachineState = QStringLiteral("Inserire lo stato della macchina a guasto avvenuto!");
const QString NoPriority = QStringLiteral("Inserire la priorità!");
const QString BadTime = QStringLiteral("Formato non corretto,inserisci l'ora di chiusura nel formato HH.MM!!");
const QString AlreadyOpen = QStringLiteral("Esiste già un Modulo di Guasto aperto per questa parte guastata!");
const QString NoShortDescr = QStringLiteral("Inserire una breve descrizione del guasto!");
const QString NoFailedPart = QStringLiteral("Scegliere la parte guastata con il pulsante \"SCEGLI LA PARTE GUASTATA\"!");
// The longest failed part code, in characters, that SetFailedPart() accepts: a code of 50 is
// stored, one of 51 is refused with a warning.
const int CodePrefixSize = 50;

// Makes a label whose buddy is the field, and gives the field the same text as its accessible
// name. A name set before is kept, so a field that needs another wording must get it before its
// label is made.
QLabel *labelFor(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    if (buddy->accessibleName().isEmpty())
        buddy->setAccessibleName(text);
    return label;
}

} // namespace

// The list's statement with the period as its sole condition; whoever runs it has to bind
// PERIOD_START and PERIOD_END.
QString TWOdlg::periodSql()
{
    return listSql(false, false, false);
}

// Builds the list's statement, adding one condition for each flag that is set. The caller must
// bind the parameters of the conditions it asked for and no others. With byState alone the text
// ends in "between :PERIOD_START and :PERIOD_END and STATUS = :STATE_FILTER order by
// "start_date"". Each piece ends in a space so that the next can follow directly. Both ends of the
// period are included.
QString TWOdlg::listSql(bool byState, bool byPriority, bool byAsset)
{
    QString sql = QStringLiteral("select * from WORK_ORDER where \"start_date\" between :PERIOD_START and :PERIOD_END ");
    if (byState)
        sql += QStringLiteral("and STATUS = :STATE_FILTER ");
    if (byPriority)
        sql += QStringLiteral("and PRIORITY = :PRIORITY_FILTER ");
    // This one condition takes two parameters, ASSET_FILTER for the code itself and
    // ASSET_FILTER_BELOW for what lies under it; requeryPeriod() binds both.
    if (byAsset)
        sql += QStringLiteral("and ") + AssetRule::condition(QStringLiteral("\"code_prefix\""), QStringLiteral("ASSET_FILTER"))
            + QLatin1Char(' ');
    // By day alone, the order its index gives: the first rows of ten years come at once (a second
    // key would have every row of the period sorted before the first one shows). Under an asset
    // the few rows of its code prefixes are found by their own index and then sorted ("+ 0" keeps
    // the day's index from walking every row of the period instead).
    return sql + (byAsset ? QStringLiteral("order by \"start_date\" + 0") : QStringLiteral("order by \"start_date\""));
}

// Builds the widgets on the data module's record set, lays them out and connects them last, so
// that giving them their first values starts no query. The set is not opened here: that is left to
// prepare(). Without a data module the global DataModule1 is used.
TWOdlg::TWOdlg(QWidget *parent, TDataModule1 *dataModule)
    : EditorDialog(parent), m_dm(dataModule ? dataModule : DataModule1)
{
    setObjectName(QStringLiteral("WOdlg"));
    setWindowTitle(QStringLiteral("Modulo Guasto"));
    RecordSet *set = m_dm->ZQuery_WORK_ORDER;
    setRecordSet(set);
    cancelButton()->setText(QStringLiteral("Cancel"));
    DBNavigator1 = navigator();
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    Records = counter();
    Records->setObjectName(QStringLiteral("Records"));
    Records->setDesignText(QStringLiteral("Records"));

    grid()->setObjectName(QStringLiteral("DBGrid1"));
    grid()->addHiddenColumn(QStringLiteral("ID_WO"));
    grid()->addColumn(QStringLiteral("code_prefix"), QStringLiteral("Codice parte guastata"), 200);
    grid()->addColumn(QStringLiteral("short_descr"), QStringLiteral("Breve descrizione"), 340);
    // openAtAsset() looks this column up by its field name to sort on it, so a renaming has to be
    // made in both places.
    grid()->addColumn(QStringLiteral("Lookupstatus"), QStringLiteral("Stato"), 80);
    grid()->addColumn(QStringLiteral("start_date"), QStringLiteral("Aperto il"), 90);

    DBEditShortDescr = new DBEdit(set, QStringLiteral("short_descr"), this);
    DBEditShortDescr->setObjectName(QStringLiteral("DBEditShortDescr"));
    DBEditShortDescr->setUpperCase(true);
    DateTimePicker1 = newDatePicker(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    // The opening date can be changed only while a row is typed: beforeAction() unlocks it and
    // DataSourceDataChange() locks it again.
    DateTimePicker1->setEnabled(false);
    DBtime = new CheckedEdit(set, QStringLiteral("start_time"), this);
    DBtime->setObjectName(QStringLiteral("DBtime"));
    DBtime->setUpperCase(true);
    // Five characters are just enough for a time as HH.MM, such as 08.30.
    DBtime->setMaxLength(5);
    DBtime->setMaximumWidth(70);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    QFont bold = Status->font();
    bold.setBold(true);
    Status->setFont(bold);
    // Keeps room for the word CHIUSO even when the label is empty, so that the row of fields does
    // not shift as the status changes.
    Status->setMinimumWidth(Status->fontMetrics().horizontalAdvance(QStringLiteral("CHIUSO")) + 8);
    Button4 = new QPushButton(QStringLiteral("SCEGLI LA PARTE GUASTATA"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    // Push buttons in a Qt dialog are auto-default unless told otherwise, and Enter typed in a
    // field could then press one of them.
    Button4->setAutoDefault(false);
    Button4->setEnabled(false);
    DBLookupComboBoxOP = new DBLookupComboBox(set, QStringLiteral("ID_OP"), m_dm->ZQuery_OPERATOR,
                                              QStringLiteral("ID_OP"), QStringLiteral("fullname"), this);
    DBLookupComboBoxOP->setObjectName(QStringLiteral("DBLookupComboBoxOP"));
    DBLookupComboBoxOP->setMinimumContentsLength(28);
    DBcodeprefix = new DBEdit(set, QStringLiteral("code_prefix"), this);
    DBcodeprefix->setObjectName(QStringLiteral("DBcodeprefix"));
    // The code is not typed here. It comes from the selector or from a scanned label, both through
    // SetFailedPart(), which checks its length; typing it would go round that check.
    DBcodeprefix->setAlwaysReadOnly(true);
    DBcodeprefix->setFocusPolicy(Qt::NoFocus);
    DBMemoDescription = new DBMemo(set, QStringLiteral("description"), this);
    DBMemoDescription->setObjectName(QStringLiteral("DBMemoDescription"));
    // Captions and stored codes are paired by position: "Alta" stores H, "Media" M and "Bassa" L.
    // Reordering one list without the other would give stored rows another meaning. PriorityFilter
    // compares with the same three codes.
    RadioGroupPriority = new DBRadioGroup(set, QStringLiteral("PRIORITY"),
                                          {QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Bassa")},
                                          {QStringLiteral("H"), QStringLiteral("M"), QStringLiteral("L")}, this);
    RadioGroupPriority->setObjectName(QStringLiteral("RadioGroupPriority"));
    RadioGroupPriority->setTitle(QStringLiteral("Gravità del guasto"));
    // Paired by position as well, but with its own codes: H here stands for "Metà funzionante",
    // whereas in PRIORITY it stands for "Alta".
    RadioGroupMachine = new DBRadioGroup(set, QStringLiteral("MACHINE_STATUS"),
                                         {QStringLiteral("Funzionante"), QStringLiteral("Metà funzionante"),
                                          QStringLiteral("Non funzionante")},
                                         {QStringLiteral("Y"), QStringLiteral("H"), QStringLiteral("N")}, this);
    RadioGroupMachine->setObjectName(QStringLiteral("RadioGroupMachine"));
    RadioGroupMachine->setTitle(QStringLiteral("Stato macchina"));
    DetailBtn = new QPushButton(QStringLiteral("DETTAGLI"), this);
    DetailBtn->setObjectName(QStringLiteral("DetailBtn"));
    DetailBtn->setAutoDefault(false);
    PrintBtn = new QPushButton(QStringLiteral("Stampa…"), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    PrintBtn->setAutoDefault(false);
    PrintBtn->setShortcut(QKeySequence::Print);
    PrintBtn->setToolTip(QStringLiteral("Stampa il Modulo Guasto selezionato (Ctrl+P)"));

    // The totals of the current work order: one line of the same list.
    TotalsGrid = new RecordGrid(set, this);
    TotalsGrid->setObjectName(QStringLiteral("DBGrid2"));
    TotalsGrid->addColumn(QStringLiteral("SUPCOST"), QStringLiteral("Costo fornitori esterni"), 170);
    TotalsGrid->addColumn(QStringLiteral("OPECOST"), QStringLiteral("Costo operatori"), 150);
    TotalsGrid->addColumn(QStringLiteral("SPPCOST"), QStringLiteral("Costo ricambi"), 150);
    TotalsGrid->addColumn(QStringLiteral("calcTOTAL"), QStringLiteral("Totale"), 150);
    TotalsGrid->addColumn(QStringLiteral("LookupDATEEND"), QStringLiteral("Data di chiusura"), 130);
    TotalsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TotalsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TotalsGrid->setFocusPolicy(Qt::NoFocus);
    TotalsGrid->setFindEnabled(false);   // the list above finds and sorts
    // Leaves room for exactly the header, one row and the frame above and below, since the scroll
    // bars are off. A header of 24 pixels, a row of 22 and a frame of 1 give 24 + 22 + 2 = 48.
    TotalsGrid->setFixedHeight(TotalsGrid->horizontalHeader()->sizeHint().height()
                               + TotalsGrid->verticalHeader()->defaultSectionSize() + 2 * TotalsGrid->frameWidth());

    DateTimePicker3 = newDatePicker(this);
    DateTimePicker3->setObjectName(QStringLiteral("DateTimePicker3"));
    DateTimePicker2 = newDatePicker(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    // These two pickers stand beside plain labels not made by labelFor(), so their accessible
    // names are set by hand.
    DateTimePicker3->setAccessibleName(QStringLiteral("compresi tra"));
    DateTimePicker2->setAccessibleName(QStringLiteral("e il"));

    StateFilter = new QComboBox(this);
    StateFilter->setObjectName(QStringLiteral("StateFilter"));
    // The item data is the code compared in the statement. The first entry carries none, which
    // requeryPeriod() takes as no condition, and resetFilters() relies on that entry being at
    // index 0; the severity filter is built the same way.
    StateFilter->addItem(QStringLiteral("Tutti"), QString());
    StateFilter->addItem(QStringLiteral("Aperti"), QStringLiteral("O"));
    StateFilter->addItem(QStringLiteral("Chiusi"), QStringLiteral("C"));
    PriorityFilter = new QComboBox(this);
    PriorityFilter->setObjectName(QStringLiteral("PriorityFilter"));
    PriorityFilter->addItem(QStringLiteral("Tutte"), QString());
    PriorityFilter->addItem(QStringLiteral("Alta"), QStringLiteral("H"));
    PriorityFilter->addItem(QStringLiteral("Media"), QStringLiteral("M"));
    PriorityFilter->addItem(QStringLiteral("Bassa"), QStringLiteral("L"));
    AssetFilter = new SearchLine(this);
    AssetFilter->setObjectName(QStringLiteral("AssetFilter"));
    AssetFilter->setPlaceholderText(QStringLiteral("tutte"));
    AssetFilter->setClearButtonEnabled(true);
    AssetFilter->setMaxLength(CodePrefixSize - 1);   // with the "/" of what lies below, a full code
    AssetFilter->setMinimumWidth(AssetFilter->fontMetrics().horizontalAdvance(QStringLiteral("M0000/AAAA/BBBB")) + 30);
    AssetFilterBtn = new QPushButton(QStringLiteral("Scegli…"), this);
    AssetFilterBtn->setObjectName(QStringLiteral("AssetFilterBtn"));
    AssetFilterBtn->setAutoDefault(false);

    // ---- layout
    auto *main = new QVBoxLayout(this);
    // The list alone has a stretch factor, so it takes the height gained when the window is
    // enlarged.
    main->addWidget(grid(), 1);
    auto *navBar = new QHBoxLayout;
    navBar->addWidget(DBNavigator1);
    navBar->addStretch(1);
    main->addLayout(navBar);

    auto *fields = new QGridLayout;
    fields->setColumnStretch(1, 1);
    int row = 0;
    fields->addWidget(labelFor(QStringLiteral("Breve descrizione:"), DBEditShortDescr, this), row, 0, Qt::AlignRight);
    fields->addWidget(DBEditShortDescr, row++, 1, 1, 2);
    auto *when = new QHBoxLayout;
    when->addWidget(DateTimePicker1);
    when->addSpacing(16);
    when->addWidget(labelFor(QStringLiteral("Ora d'apertura:"), DBtime, this));
    when->addWidget(DBtime);
    when->addSpacing(16);
    when->addWidget(new QLabel(QStringLiteral("Stato:"), this));
    when->addWidget(Status);
    when->addStretch(1);
    fields->addWidget(labelFor(QStringLiteral("Data d'apertura:"), DateTimePicker1, this), row, 0, Qt::AlignRight);
    fields->addLayout(when, row++, 1, 1, 2);
    fields->addWidget(labelFor(QStringLiteral("Richiesto da:"), DBLookupComboBoxOP, this), row, 0, Qt::AlignRight);
    fields->addWidget(DBLookupComboBoxOP, row++, 1, Qt::AlignLeft);
    fields->addWidget(labelFor(QStringLiteral("Parte guastata:"), DBcodeprefix, this), row, 0, Qt::AlignRight);
    fields->addWidget(DBcodeprefix, row, 1);
    fields->addWidget(Button4, row++, 2);
    fields->addWidget(labelFor(QStringLiteral("Descrizione:"), DBMemoDescription, this), row, 0, Qt::AlignRight | Qt::AlignTop);
    DBMemoDescription->setMaximumHeight(DBMemoDescription->fontMetrics().lineSpacing() * 4 + 12);
    fields->addWidget(DBMemoDescription, row++, 1, 1, 2);

    fields->setRowStretch(row, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(RadioGroupPriority);
    side->addWidget(RadioGroupMachine);
    side->addStretch(1);
    side->addWidget(DetailBtn);
    side->addWidget(PrintBtn);
    auto *attachments = new AttachmentButton(set, AttachmentOwner::WorkOrder, this);
    side->addWidget(attachments);
    auto *middle = new QHBoxLayout;
    middle->addLayout(fields, 1);
    middle->addSpacing(12);
    middle->addLayout(side);
    main->addLayout(middle);
    main->addWidget(TotalsGrid);

    auto *filters = new QHBoxLayout;
    filters->addWidget(labelFor(QStringLiteral("Mostra:"), StateFilter, this));
    filters->addWidget(StateFilter);
    filters->addSpacing(12);
    filters->addWidget(labelFor(QStringLiteral("Gravità:"), PriorityFilter, this));
    filters->addWidget(PriorityFilter);
    filters->addSpacing(12);
    filters->addWidget(labelFor(QStringLiteral("Macchina o parte (con le sue parti):"), AssetFilter, this));
    filters->addWidget(AssetFilter);
    filters->addWidget(AssetFilterBtn);
    filters->addStretch(1);
    main->addLayout(filters);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Records);
    bottom->addSpacing(12);
    bottom->addWidget(new QLabel(QStringLiteral("compresi tra"), this));
    bottom->addWidget(DateTimePicker3);
    bottom->addWidget(new QLabel(QStringLiteral("e il"), this));
    bottom->addWidget(DateTimePicker2);
    bottom->addStretch(1);
    bottom->addWidget(okButton());
    bottom->addWidget(cancelButton());
    main->addLayout(bottom);

    setTabChain({grid(), DBEditShortDescr, DateTimePicker1, DBtime, DBLookupComboBoxOP, Button4, DBMemoDescription,
                 RadioGroupPriority, RadioGroupMachine, DetailBtn, PrintBtn, attachments, StateFilter, PriorityFilter, AssetFilter,
                 AssetFilterBtn, DateTimePicker3, DateTimePicker2, okButton(), cancelButton()});
    setInsertFocus(DBEditShortDescr);
    setEditFocus(DBEditShortDescr);

    connect(Button4, &QPushButton::clicked, this, &TWOdlg::Button4Click);
    connect(DetailBtn, &QPushButton::clicked, this, &TWOdlg::DetailBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, &TWOdlg::PrintBtnClick);
    connect(DateTimePicker2, &QDateEdit::dateChanged, this, &TWOdlg::DateTimePicker2Change);
    connect(DateTimePicker3, &QDateEdit::dateChanged, this, &TWOdlg::DateTimePicker3Change);
    // activated() reports only a choice made by the user, so resetFilters() can set the index
    // without starting a query.
    connect(StateFilter, qOverload<int>(&QComboBox::activated), this, [this] { requeryPeriod(); });
    connect(PriorityFilter, qOverload<int>(&QComboBox::activated), this, [this] { requeryPeriod(); });
    connect(AssetFilter, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Codes are upper case.
        const int at = AssetFilter->cursorPosition();
        // setText() does not emit textEdited(), so this handler does not call itself, but it moves
        // the cursor to the end. With "a" typed after the M of "M01" the text becomes "MA01", and
        // the cursor goes back to 2 instead of staying at 4.
        AssetFilter->setText(text.toUpper());
        AssetFilter->setCursorPosition(at);
    });
    // Queries only when the trimmed text differs from the one the list was last read with. Two
    // signals lead here and can follow one another for the same entry, and the field can be left
    // without a change; neither case should read the list twice.
    auto assetTyped = [this] {
        if (AssetFilter->text().trimmed() != m_assetFilter)
            requeryPeriod();
    };
    connect(AssetFilter, &SearchLine::confirmed, this, assetTyped);
    connect(AssetFilter, &QLineEdit::editingFinished, this, assetTyped);
    // A text typed but not yet applied is just cleared; the list is read again only if it was
    // filtered by an asset.
    connect(AssetFilter, &SearchLine::dismissed, this, [this] {
        AssetFilter->clear();
        if (!m_assetFilter.isEmpty())
            requeryPeriod();
    });
    connect(AssetFilterBtn, &QPushButton::clicked, this, &TWOdlg::AssetFilterBtnClick);
    connect(set, &RecordSet::stateChanged, this, &TWOdlg::DataSourceStateChange);
    // A move to another row, changed values, a reload and a removal can each alter what the status
    // label and the date should show, so these signals share one handler.
    connect(set, &RecordSet::currentChanged, this, &TWOdlg::DataSourceDataChange);
    connect(set, &RecordSet::rowChanged, this, &TWOdlg::DataSourceDataChange);
    connect(set, &RecordSet::rowsReset, this, &TWOdlg::DataSourceDataChange);
    connect(set, &RecordSet::rowRemoved, this, &TWOdlg::DataSourceDataChange);

    // A list whose columns were measured on a row being typed (empty) is measured again once
    // the row is posted or cancelled, so that its texts are not cut.
    connect(set, &RecordSet::stateChanged, this, [this, set](RecordSet::State state) {
        if (state == RecordSet::Browse) {
            grid()->setRecordSet(set);
            TotalsGrid->setRecordSet(set);
        }
    });

    // A label scanned while a work order is typed names its failed part.
    auto *scanner = new ScanDetector(this);
    // Outside typing there is no row to receive the code, so scans are not accepted then.
    scanner->setAccepting([set] { return set->isEditing(); });
    connect(scanner, &ScanDetector::scanned, this, &TWOdlg::failedPartScanned);

    resize(1040, 660);
}

// Readies the dialog for a new showing: operators read again, period and filters back to their
// defaults, then the list. A failure to read the operators stops it at once. A failure of the list
// shows in the returned value, since the set is then not active.
bool TWOdlg::prepare()
{
    RecordSet *operators = m_dm->ZQuery_OPERATOR;
    if (!Messages::guard([operators] {
            operators->close();
            operators->open();
        }, this))
        return false;
    const QDate today = Clock::today();
    {
        // Setting either date would otherwise run requeryPeriod() with a half-changed period; the
        // list is read once, further down.
        const QSignalBlocker block2(DateTimePicker2), block3(DateTimePicker3);
        DateTimePicker2->setDate(today);
        // The period starts one month back. addMonths() falls back to the last day of a shorter
        // month, so 31 March gives 28 February, or 29 in a leap year.
        DateTimePicker3->setDate(today.addMonths(-1));
    }
    resetFilters();
    // The asset is taken and cleared in one step, so it counts for this opening only and the next
    // one starts unfiltered unless it is set again.
    const QString asset = std::exchange(m_openAsset, QString());
    if (asset.isEmpty())
        requeryPeriod();
    else
        openAtAsset(asset);
    updateButtons();
    return recordSet()->isActive();
}

// Loads the list filtered by one asset, the period widened to reach back to its first work order,
// and sorts the open ones to the top. It expects the dates and filters to have been reset by
// prepare().
void TWOdlg::openAtAsset(const QString &code)
{
    if (code.size() > AssetFilter->maxLength()) {
        // Longer than a work order's failed part can be: none can name it or a part below it.
        Messages::information(QStringLiteral("Il codice completo \"%1\" è più lungo di quanto un Modulo Guasto possa "
                                             "registrare: nessun Modulo Guasto si riferisce a questa parte.")
                                  .arg(code),
                              this);
        requeryPeriod();
        return;
    }
    // From the asset's first work order to today, so that none is left out by the period.
    QVariant first;
    // If the query fails or finds no work order, the value stays null and the period keeps its
    // default start; the list is read all the same.
    Messages::guard([this, &code, &first] {
        Query query(m_dm->ZConnection(), QStringLiteral("select min(\"start_date\") from WORK_ORDER where ")
                                              + AssetRule::condition(QStringLiteral("\"code_prefix\""), QStringLiteral("A")));
        AssetRule::bind(query, QStringLiteral("A"), code);
        first = query.scalar();
    }, this);
    // The start is only ever moved back. With a default start of 10 May 2024, a first work order
    // of 4 March 2019 moves it there, while one of 20 May 2024 leaves it as it is.
    if (!first.isNull() && first.toDate() < DateTimePicker3->date()) {
        // Blocked so that the list is not read once without the asset and then again with it.
        const QSignalBlocker block(DateTimePicker3);
        DateTimePicker3->setDate(first.toDate());
    }
    AssetFilter->setText(code);
    requeryPeriod();
    // "APERTO" sorts before "CHIUSO".
    grid()->sortBy(grid()->recordModel()->columnOf(QStringLiteral("Lookupstatus")), Qt::AscendingOrder);
}

// Clears the filters without reading the list, which the caller does afterwards. m_assetFilter is
// emptied along with the field, because the two are compared to decide whether an entry is new.
void TWOdlg::resetFilters()
{
    StateFilter->setCurrentIndex(0);
    PriorityFilter->setCurrentIndex(0);
    AssetFilter->clear();
    m_assetFilter.clear();
}

// Reads the list again with the period and filters now shown, and is the one place here where the
// statement is set. A start later than the end is not an error: no date lies between them, so the
// list is empty.
void TWOdlg::requeryPeriod()
{
    RecordSet *set = recordSet();
    if (set->isEditing())
        return;   // the pickers are locked meanwhile; nothing typed is thrown away
    const QDate first = DateTimePicker3->date(), last = DateTimePicker2->date();
    const QString state = StateFilter->currentData().toString();
    const QString priority = PriorityFilter->currentData().toString();
    // Remembered as the asset the list is read with. Being trimmed, " M0001 " and "M0001" count as
    // the same entry.
    m_assetFilter = AssetFilter->text().trimmed();
    const QString asset = m_assetFilter;
    Messages::guard([set, first, last, &state, &priority, &asset] {
        set->close();
        // The three tests are repeated below where the parameters are bound, so that a parameter
        // is set exactly when its condition is in the text. A new filter needs its test in both
        // places.
        set->setSql(listSql(!state.isEmpty(), !priority.isEmpty(), !asset.isEmpty()));
        set->setParam(QStringLiteral("PERIOD_START"), first);
        set->setParam(QStringLiteral("PERIOD_END"), last);
        if (!state.isEmpty())
            set->setParam(QStringLiteral("STATE_FILTER"), state);
        if (!priority.isEmpty())
            set->setParam(QStringLiteral("PRIORITY_FILTER"), priority);
        if (!asset.isEmpty()) {
            set->setParam(QStringLiteral("ASSET_FILTER"), asset);
            set->setParam(QStringLiteral("ASSET_FILTER_BELOW"), AssetRule::below(asset));
        }
        set->open();
    }, this);
    // Done after a failed query too, so that the counter and the buttons match the set as it was
    // left.
    Records->refresh();
    updateButtons();
}

// Lets the user pick the filter's asset in the selector dialog, then returns the focus to the
// button. Without a selector, or while a row is typed, it does nothing.
void TWOdlg::AssetFilterBtnClick()
{
    if (!m_selector || recordSet()->isEditing())
        return;
    // Button4Click() uses the same selector to fill in the failed part, so each of them installs
    // its own handler just before showing it; otherwise the choice would go where the last one
    // went.
    m_selector->setFailedPartHandler([this](const QString &code) {
        AssetFilter->setText(code);
        // Called explicitly because setText() does not emit the signals that lead to a query when
        // the user types.
        requeryPeriod();
    });
    // A runner, when set, receives the selector in place of the modal Execute(); the handler is
    // already installed by then.
    if (m_selectorRunner)
        m_selectorRunner(*m_selector);
    else
        m_selector->Execute();
    AssetFilterBtn->setFocus();
}

void TWOdlg::DateTimePicker2Change()
{
    requeryPeriod();
}

void TWOdlg::DateTimePicker3Change()
{
    requeryPeriod();
}

// Derives what can be pressed from the state of the set alone, so it can be called at any time and
// as often as needed. The failed part button works only during typing, details and print only
// outside it.
void TWOdlg::updateButtons()
{
    RecordSet *set = recordSet();
    const bool editing = set->isEditing();
    Button4->setEnabled(editing);
    // The details work on a stored row with a key, so the set must be open, not empty and not in
    // the middle of an edit.
    DetailBtn->setEnabled(!editing && set->isActive() && !set->isEmpty());
    PrintBtn->setEnabled(DetailBtn->isEnabled());
    // Changing the period or a filter while a work order is being typed would throw the row away.
    for (QWidget *w : std::initializer_list<QWidget *>{DateTimePicker2, DateTimePicker3, StateFilter, PriorityFilter,
                                                       AssetFilter, AssetFilterBtn})
        w->setEnabled(!editing);
}

// The buttons are updated here first, because DataSourceDataChange() leaves them alone while a row
// is being typed and would miss the start of an edit.
void TWOdlg::DataSourceStateChange()
{
    updateButtons();
    DataSourceDataChange();
}

// Brings the widgets that are not bound to a field, the status label and the opening date, in line
// with the current row.
void TWOdlg::DataSourceDataChange()
{
    RecordSet *set = recordSet();
    // An open set can still have no current row, with an index below 0; the status is then blanked
    // rather than read.
    const bool hasRow = set->isActive() && set->currentRow() >= 0;
    Status->setText(hasRow ? TDataModule1::statusText(set->value(QStringLiteral("STATUS"))) : QString());
    // During typing the picker holds a date that reaches the row only in postChecks(). Copying the
    // stored date back on a change in another field would undo the user's choice.
    if (set->isActive() && !set->isEditing()) {
        if (hasRow && !set->isNull(QStringLiteral("start_date"))) {
            const QSignalBlocker block(DateTimePicker1);
            DateTimePicker1->setDate(set->asDate(QStringLiteral("start_date")));
        }
        DateTimePicker1->setEnabled(false);
    }
    if (!set->isEditing())
        updateButtons();
}

// Applies this dialog's rules before the navigator acts; false stops the action. Buttons other
// than Insert and Edit are left to EditorDialog.
bool TWOdlg::beforeAction(Navigator::Button button)
{
    switch (button) {
    case Navigator::Insert:
        DateTimePicker1->setEnabled(true);
        // A new work order is proposed with today's date, which the user can still change.
        DateTimePicker1->setDate(Clock::today());
        insertRule(DBEditShortDescr);
        return true;
    case Navigator::Edit:
        // The row is read again first, so that the edit starts from what the database holds now.
        // When that is refused, the date stays locked.
        if (!reReadBeforeEdit(recordSet(), DBEditShortDescr))
            return false;
        DateTimePicker1->setEnabled(true);
        return true;
    default:
        return EditorDialog::beforeAction(button);
    }
}

// Decides whether the typed row may be written. It first fills in the columns that are not typed,
// then checks the required entries, the format of the time and finally the rule on open work
// orders, stopping at the first failure. The user stays in the row and can try again; the values
// filled in at the top are then simply set once more.
bool TWOdlg::postChecks()
{
    RecordSet *set = recordSet();
    const bool inserting = set->state() == RecordSet::Insert;
    QTime time;
    bool ok = Messages::guard([&] {
        // For a new row only: on an edit these values would reopen a closed work order and wipe
        // the totals of its booked costs.
        if (inserting) {
            set->setValue(QStringLiteral("STATUS"), QStringLiteral("O"));
            set->setValue(QStringLiteral("SUPCOST"), 0.0);
            set->setValue(QStringLiteral("SPPCOST"), 0.0);
            set->setValue(QStringLiteral("OPECOST"), 0.0);
        }
        // The picker is not bound to the field, so without this line the date shown would not be
        // stored.
        set->setValue(QStringLiteral("start_date"), DateTimePicker1->date());
    }, this);
    if (!ok)
        return false;
    if (DBtime->isEmptyEntry())
        return checkFailure(DBtime, NoTime);
    if (DBLookupComboBoxOP->entryText().isEmpty())
        return checkFailure(DBLookupComboBoxOP, NoOperator);
    if (RadioGroupMachine->entryText().isEmpty())
        return checkFailure(RadioGroupMachine, NoMachineState);
    if (RadioGroupPriority->entryText().isEmpty())
        return checkFailure(RadioGroupPriority, NoPriority);
    // An empty time has been dealt with above with its own message, so this one concerns a text
    // that cannot be read as a time. On success the variable holds the value stored in start_time
    // further down.
    if (!DBtime->time(&time))
        return checkFailure(DBtime, BadTime);
    if (DBEditShortDescr->entryText().isEmpty())
        return checkFailure(DBEditShortDescr, NoShortDescr);
    const QString code = set->asString(QStringLiteral("code_prefix"));
    // The code field cannot take the focus, so the button that fills it is named as the place to
    // put things right.
    if (code.isEmpty())
        return checkFailure(Button4, NoFailedPart);

    // One open work order per failed part; the part is held first so that a desk posting for
    // the same part at the same moment is told instead of both work orders being kept.
    bool another = false;
    ok = Messages::guard([&] {
        set->setValue(QStringLiteral("start_time"), time);
        // Must come before the search: if the part were held only afterwards, two desks could both
        // find no open work order and both post one.
        OpenWorkOrderRule::holdFailedPart(set->connection(), code);
        // A new row has no key to leave out, so a null value is passed. An edited one passes its
        // own: while work order 12 is edited, its own open row must not count as another one for
        // the same part.
        another = OpenWorkOrderRule::anotherIsOpen(set->connection(), code,
                                                   inserting ? QVariant() : set->value(QStringLiteral("ID_WO")));
    }, this);
    // The guard has already shown the error, so only the focus is set here.
    if (!ok) {
        Button4->setFocus();
        return false;
    }
    if (another)
        return checkFailure(Button4, AlreadyOpen);
    return true;
}

// Writes the failed part's code into the row being typed; the selector and the scanner both end
// here. A code that is too long is refused whole rather than cut, since a cut code would name
// another part or none, and the row keeps the code it had.
void TWOdlg::SetFailedPart(const QString &code)
{
    RecordSet *set = recordSet();
    if (!set->isEditing())
        return;
    if (code.size() > CodePrefixSize) {
        Messages::warning(QStringLiteral("Il codice completo della parte scelta (%1) è più lungo di %2 caratteri e non "
                                         "può essere registrato nel Modulo Guasto: scegliere la macchina o una parte "
                                         "di livello superiore.")
                              .arg(code)
                              .arg(CodePrefixSize),
                          this);
        return;
    }
    Messages::guard([set, &code] { set->setValue(QStringLiteral("code_prefix"), code); }, this);
}

// Looks the scanned code up among machines and parts and hands the first match to SetFailedPart().
// What gets stored is the code of the record found, not the scanned text. An unknown code is told
// and changes nothing.
void TWOdlg::failedPartScanned(const QString &code)
{
    if (!recordSet()->isEditing())
        return;
    const CodeLookup::Kinds assets = CodeLookup::Machine | CodeLookup::Part;
    QList<CodeLookup::Match> found;
    if (!Messages::guard([this, &code, &found, assets] { found = CodeLookup::find(m_dm->ZConnection(), code, assets); },
                         this))
        return;
    if (found.isEmpty())
        Messages::warning(CodeLookup::unknownText(code, assets), this);
    else
        SetFailedPart(found.first().code);
}

// Lets the user pick the failed part in the selector dialog; the choice goes through
// SetFailedPart() and its length check.
void TWOdlg::Button4Click()
{
    if (!m_selector || !recordSet()->isEditing())
        return;
    m_selector->setFailedPartHandler([this](const QString &code) { SetFailedPart(code); });
    if (m_selectorRunner)
        m_selectorRunner(*m_selector);
    else
        m_selector->Execute();
    Button4->setFocus();
}

// Opens the costs and closure of the current work order, then settles the transaction and reads
// the list again. The order matters: the row is read again first, the key is taken from it, and
// the list is refreshed only after the commit or rollback.
void TWOdlg::DetailBtnClick()
{
    RecordSet *set = recordSet();
    if (!m_details || !set->isActive() || set->isEmpty() || set->isEditing())
        return;
    // The current work order as the database holds it now (read again by its key, which one
    // posted in this visit knows; the rest of the list is read again after the details). One
    // deleted by another desk meanwhile is told, and no other work order is opened in its place.
    if (!reReadCurrentRowOnly(set)) {
        updateButtons();
        return;
    }
    // The row can turn out to be gone after the reading, leaving nothing to open.
    if (set->isEmpty())
        return;
    // The key is copied before the dialog runs, so the call does not depend on what happens to the
    // set's current row meanwhile.
    const int id = set->asInt(QStringLiteral("ID_WO"));
    const bool ok = m_detailsRunner ? m_detailsRunner(*m_details, id) : m_details->Execute(id);
    TDataModule1 *dm = m_dm;
    // The details dialog commits nothing itself. OK makes its bookings permanent; any other way of
    // closing undoes whatever is still uncommitted on the connection, not just what was done in
    // that dialog.
    Messages::guard([dm, ok] {
        if (ok)
            dm->commit();
        else
            dm->rollback();
    }, this);
    // The list as the data are now: a closure's status and totals, no work order that the
    // rollback has undone.
    Messages::guard([set] { set->refresh(); }, this);
    updateButtons();
    DetailBtn->setFocus();
}

// Prints the sheet of the current work order; with no current row it does nothing.
void TWOdlg::PrintBtnClick()
{
    RecordSet *set = recordSet();
    if (!set->isActive() || set->isEmpty() || set->currentRow() < 0)
        return;
    // The sheet is given only the connection and the key, so values typed but not yet posted would
    // be missing from it. The user is asked to confirm or cancel them first.
    if (set->isEditing()) {
        Messages::warning(QStringLiteral("Confermare o annullare prima il Modulo Guasto che si sta inserendo o "
                                         "modificando!"),
                          this);
        return;
    }
    WorkOrderSheet::print(set->connection(), set->asInt(QStringLiteral("ID_WO")), this);
    PrintBtn->setFocus();
}
