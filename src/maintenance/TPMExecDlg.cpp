/*
 * Runs a modal form that records one occurrence of a preventive maintenance plan. prepareFor loads
 * the plan's execution into m_execution and fills the widgets from it. After the user's edits,
 * RecordClick has collect copy the widgets into a working copy, which ExecutionPosting::post then
 * writes. That copy goes back into m_execution only when the posting has succeeded, so a refusal
 * leaves the form and the loaded execution as they were. prepareFor has to succeed before anything
 * is recorded, because collect starts from the plan data and the task list held in m_execution.
 */
#include "TPMExecDlg.h"

#include "ExecutionPosting.h"
#include "ExecutionSheet.h"
#include "MaintenanceSets.h"

#include "app/BoundFields.h"
#include "app/CellKeys.h"
#include "app/DatePicker.h"
#include "app/Messages.h"
#include "app/TextLimit.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/TypedInput.h"
#include "workorders/WorkOrderInput.h"
#include "data/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <optional>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The limit handed to the MemoLimit on Notes; collect takes the text as it is and does not measure
// it again.
constexpr int NotesSize = 3200;

// The values are column indexes, so their order has to follow the titles given to newTable:
// PartStock is 2 because "In magazzino" is the third title of Parts.
enum OperatorColumn { OperatorName, OperatorHours };
enum PartColumn { PartCode, PartName, PartStock, PartQuantity };

// Twelve significant digits hide binary rounding, so 0.1 + 0.2 reads as 0.3. The text follows the
// default locale and also goes into the quantity fields, where TypedInput::readNumber has to read
// it back.
QString numberText(double v)
{
    return QLocale().toString(v, 'g', 12);
}

QTableWidget *newTable(QWidget *parent, const QStringList &titles)
{
    auto *t = new QTableWidget(0, titles.size(), parent);
    t->setHorizontalHeaderLabels(titles);
    t->verticalHeader()->setVisible(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    // Items are never edited in place; whatever can be typed or chosen sits in cell widgets laid
    // over the table.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setStretchLastSection(false);
    t->setTabKeyNavigation(false);   // Tab moves on to the row's fields and out of the list
    return t;
}

// The operators and the spare parts to choose from, as look-up lists (the code beside the name).
const TableDef &choiceLayout(bool stock)
{
    static const auto make = [](const char *table, bool withStock) {
        TableDef t;
        t.name = QString::fromLatin1(table);
        t.columns = {{QStringLiteral("id"), FieldType::Integer, 0, false},
                     {QStringLiteral("code"), FieldType::String, 20, false},
                     {QStringLiteral("name"), FieldType::String, 100, false}};
        // The operators' query selects no "quantity", so only the parts' layout has that column.
        if (withStock)
            t.columns.append({QStringLiteral("quantity"), FieldType::Double, 0, false});
        return t;
    };
    // Both layouts are built on the first call and kept until the program ends, so the reference
    // returned stays valid for its holders.
    static const TableDef operators = make("PM_OPERATOR_CHOICE", false), parts = make("PM_PART_CHOICE", true);
    return stock ? parts : operators;
}

// A look-up box over `list`: shows the name, lists the code beside it, finds by typing either.
void makeLookupBox(QComboBox *box, RecordSet *list)
{
    // Each box gets a model of its own over the shared list, with the box as parent, so that
    // removing a row takes its model along and leaves the list to the other boxes.
    auto *model = new LookupListModel(box);
    model->setSource(list, QStringLiteral("id"), QStringLiteral("name"));
    box->setModel(model);
    new LookupBoxKeys(box, model);
}

// Gives 0 when nothing is chosen or the box has no look-up model. collect calls it only after
// readOperator has found a chosen row.
int keyOf(const QComboBox *box)
{
    auto *model = qobject_cast<LookupListModel *>(box->model());
    return model && box->currentIndex() >= 0 ? model->keyAt(box->currentIndex()).toInt() : 0;
}

// Without the editable flag the cell can still be selected, which the "Togli" button needs to find
// its row.
QTableWidgetItem *fixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// Creates the widgets once; their contents come from prepareFor, which also opens the two look-up
// lists. m_partList has to exist before PartChoice is turned into a box over it.
TPMExecDlg::TPMExecDlg(QWidget *parent) : CmmsDialog(parent)
{
    m_dm = DataModule1;
    setObjectName(QStringLiteral("PMExecDlg"));
    setWindowTitle(QStringLiteral("Esecuzione manutenzione preventiva"));
    Heading = new QLabel(this);
    Heading->setWordWrap(true);
    QFont bold = Heading->font();
    bold.setBold(true);
    Heading->setFont(bold);
    // The name is both names joined and cut to 50 characters. addOperatorRow searches for this
    // same text, and collect stores it with the operator.
    m_operatorList = MaintenanceSets::make(
        this, QStringLiteral("ZQueryPM_OPERATOR_CHOICE"),
        QStringLiteral("select ID_OP as \"id\", \"code\", substring(\"first_name\" || ' ' || \"second_name\" from 1 for 50) "
                       "as \"name\" from OPERATOR order by \"first_name\", \"second_name\""),
        choiceLayout(false));
    m_partList = MaintenanceSets::make(this, QStringLiteral("ZQueryPM_PART_CHOICE"),
                                       QStringLiteral("select ID_SPP as \"id\", \"code\", \"name\", \"quantity\" "
                                                      "from SPARE_PART order by \"code\""),
                                       choiceLayout(true));
    ExecDate = newDatePicker(this, Clock::now());
    ExecDate->setObjectName(QStringLiteral("ExecDate"));
    ExecDate->setAccessibleName(QStringLiteral("Data dell'esecuzione"));
    ExecTime = new QLineEdit(this);
    ExecTime->setObjectName(QStringLiteral("ExecTime"));
    ExecTime->setAccessibleName(QStringLiteral("Ora dell'esecuzione"));
    // The first digit may be left out and the other three are required. The mask checks digits and
    // not ranges, so 29:75 can be typed and it is TypedInput::readTime in collect that judges it.
    ExecTime->setInputMask(QStringLiteral("09:99;_"));
    ExecTime->setMaximumWidth(80);

    Operators = newTable(this, {QStringLiteral("Operatore"), QStringLiteral("Ore")});
    Operators->setObjectName(QStringLiteral("Operators"));
    Operators->horizontalHeader()->setSectionResizeMode(OperatorName, QHeaderView::Stretch);
    Operators->setColumnWidth(OperatorHours, 80);
    AddOperator = new QPushButton(QStringLiteral("Aggiungi operatore"), this);
    RemoveOperator = new QPushButton(QStringLiteral("Togli operatore"), this);
    connect(AddOperator, &QPushButton::clicked, this, [this] { addOperatorRow(); });
    connect(RemoveOperator, &QPushButton::clicked, this, [this] {
        // currentRow is -1 while no row is current, and the click then does nothing. Removing the
        // row also disposes of the cell widgets in it.
        if (Operators->currentRow() >= 0)
            Operators->removeRow(Operators->currentRow());
    });

    Tasks = new QListWidget(this);
    Tasks->setObjectName(QStringLiteral("Tasks"));
    Tasks->setAccessibleName(QStringLiteral("Attività eseguite"));
    // Invio in the lists and their cells confirms the cell and moves on; recording takes "Registra".
    const auto check = [this](QWidget *field) { return checkCell(field); };
    // One check serves both tables because checkCell recognises a field by its pointer; the task
    // list has no typed value to check.
    CellKeys::install(Operators, check);
    CellKeys::install(Tasks);

    Parts = newTable(this, {QStringLiteral("Codice"), QStringLiteral("Ricambio"), QStringLiteral("In magazzino"),
                            QStringLiteral("Quantità")});
    Parts->setObjectName(QStringLiteral("Parts"));
    Parts->horizontalHeader()->setSectionResizeMode(PartName, QHeaderView::Stretch);
    Parts->setColumnWidth(PartCode, 110);
    Parts->setColumnWidth(PartStock, 90);
    Parts->setColumnWidth(PartQuantity, 80);
    CellKeys::install(Parts, check);
    PartChoice = new QComboBox(this);
    PartChoice->setObjectName(QStringLiteral("PartChoice"));
    PartChoice->setAccessibleName(QStringLiteral("Ricambio da aggiungere"));
    PartChoice->setMinimumWidth(220);
    makeLookupBox(PartChoice, m_partList);
    LookupBoxKeys::showCodeInBox(PartChoice);   // as the rows of the list above it
    AddPart = new QPushButton(QStringLiteral("Aggiungi ricambio"), this);
    RemovePart = new QPushButton(QStringLiteral("Togli ricambio"), this);
    connect(AddPart, &QPushButton::clicked, this, [this] { addPartRow(); });
    connect(RemovePart, &QPushButton::clicked, this, [this] {
        if (Parts->currentRow() >= 0)
            Parts->removeRow(Parts->currentRow());
    });

    Notes = new QPlainTextEdit(this);
    Notes->setObjectName(QStringLiteral("Notes"));
    Notes->setAccessibleName(QStringLiteral("Note"));
    Notes->setTabChangesFocus(true);
    Notes->setMaximumHeight(70);
    (new MemoLimit(Notes))->setMaximum(NotesSize);
    OpenWorkOrder = new QCheckBox(QStringLiteral("Apri un Modulo Guasto per le attività non eseguite"), this);
    OpenWorkOrder->setObjectName(QStringLiteral("OpenWorkOrder"));
    Record = new QPushButton(QStringLiteral("Registra"), this);
    Record->setObjectName(QStringLiteral("Record"));
    Record->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancella"), this);
    connect(Record, &QPushButton::clicked, this, &TPMExecDlg::RecordClick);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Print = new QPushButton(QStringLiteral("Stampa…"), this);
    Print->setObjectName(QStringLiteral("Print"));
    Print->setShortcut(QKeySequence::Print);
    Print->setToolTip(QStringLiteral("Stampa il foglio dell'esecuzione da portare alla macchina (Ctrl+P)"));
    // Prints m_execution as prepareFor loaded it, so what has been typed in the form since then is
    // not on the sheet.
    connect(Print, &QPushButton::clicked, this, [this] {
        ExecutionSheet::print(m_dm->ZConnection(), m_execution, this);
        Print->setFocus();
    });
    // An auto-default button becomes the default while it has the focus, and Enter would press it.
    // Turning this off leaves "Registra" as the default wherever the focus is.
    for (QPushButton *b : {AddOperator, RemoveOperator, AddPart, RemovePart, Cancel, Print})
        b->setAutoDefault(false);

    auto *main = new QVBoxLayout(this);
    main->addWidget(Heading);
    auto *when = new QHBoxLayout;
    when->addWidget(new QLabel(QStringLiteral("Data:"), this));
    when->addWidget(ExecDate);
    when->addSpacing(12);
    when->addWidget(new QLabel(QStringLiteral("Ora:"), this));
    when->addWidget(ExecTime);
    when->addStretch(1);
    main->addLayout(when);
    auto section = [this, bold](const QString &title) {
        auto *label = new QLabel(title, this);
        label->setFont(bold);
        return label;
    };
    auto *middle = new QHBoxLayout;
    auto *people = new QVBoxLayout;
    people->addWidget(section(QStringLiteral("Operatori e ore lavorate")));
    people->addWidget(Operators, 1);
    auto *peopleButtons = new QHBoxLayout;
    peopleButtons->addWidget(AddOperator);
    peopleButtons->addWidget(RemoveOperator);
    peopleButtons->addStretch(1);
    people->addLayout(peopleButtons);
    middle->addLayout(people, 1);
    auto *checklist = new QVBoxLayout;
    checklist->addWidget(section(QStringLiteral("Attività (spuntare quelle eseguite)")));
    checklist->addWidget(Tasks, 1);
    middle->addLayout(checklist, 1);
    main->addLayout(middle, 1);
    main->addWidget(section(QStringLiteral("Ricambi prelevati dal magazzino")));
    main->addWidget(Parts, 1);
    auto *partButtons = new QHBoxLayout;
    partButtons->addWidget(PartChoice, 1);
    partButtons->addWidget(AddPart);
    partButtons->addWidget(RemovePart);
    main->addLayout(partButtons);
    auto *notes = new QFormLayout;
    notes->addRow(QStringLiteral("Note:"), Notes);
    main->addLayout(notes);
    main->addWidget(OpenWorkOrder);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Print);
    buttons->addStretch(1);
    buttons->addWidget(Record);
    buttons->addWidget(Cancel);
    main->addLayout(buttons);

    // The tables are still empty here. The order is set again whenever a row is added, since
    // setTabOrder can only link widgets that already exist.
    orderTabs();
    resize(820, 660);
}

// False covers both a failed preparation, when the window never opens, and a window closed without
// recording; the accept in RecordClick is what turns it into true.
bool TPMExecDlg::Execute(int planId, int occurrence, const QDate &dueDate)
{
    if (!prepareFor(planId, occurrence, dueDate))
        return false;
    return exec() == QDialog::Accepted;
}

// Everything is read before any widget is touched: when the plan or a list cannot be read,
// m_execution, the warnings and the filled-in fields keep their former values.
bool TPMExecDlg::prepareFor(int planId, int occurrence, const QDate &dueDate)
{
    if (!MaintenanceSets::available(m_dm, this))
        return false;
    Connection &c = m_dm->ZConnection();
    PreventiveExecution e;
    const bool ok = Messages::guard([&] {
        e = PreventiveExecution::forPlan(c, planId, occurrence, dueDate);
        // Closing and reopening makes each preparation read the operators and the stock figures
        // again instead of showing those of an earlier opening.
        for (RecordSet *list : {m_operatorList, m_partList}) {
            list->close();
            list->open();
        }
    }, this);
    if (!ok)
        return false;
    m_execution = e;
    m_warnings.clear();
    // The call with three strings fills %1 to %3 in one pass and leaves %4 for the occurrence
    // number. A plan without a valid due date shows a dash.
    Heading->setText(QStringLiteral("%1\n%2  —  scadenza del %3 (esecuzione n. %4)")
                         .arg(e.planTitle, e.codePrefix,
                              e.dueDate.isValid() ? WorkOrderInput::shortDate(e.dueDate) : QStringLiteral("—"))
                         .arg(e.occurrence));
    const QDateTime now = Clock::now();
    ExecDate->setDate(now.date());
    ExecTime->setText(now.time().toString(QStringLiteral("HH:mm")));
    // The window can be prepared more than once, so rows of an earlier occurrence are dropped
    // first. No operator row is offered; if none is added, collect passes on an empty list without
    // objecting.
    Operators->setRowCount(0);
    Tasks->clear();
    // The items keep the order of e.tasks, and collect pairs them again by index; sorting or
    // filtering this list would put ticks on the wrong tasks.
    for (const auto &t : e.tasks) {
        auto *item = new QListWidgetItem(t.text, Tasks);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    Parts->setRowCount(0);
    PartChoice->setCurrentIndex(m_partList->isEmpty() ? -1 : 0);
    for (const auto &p : e.parts) {
        addPartRow(p.code);
        partQuantity(Parts->rowCount() - 1)->setText(numberText(p.quantity));
    }
    Notes->clear();
    OpenWorkOrder->setChecked(false);
    orderTabs();
    ExecDate->setFocus();
    return true;
}

void TPMExecDlg::addOperatorRow(const QString &name)
{
    const int row = Operators->rowCount();
    Operators->insertRow(row);
    auto *box = new QComboBox(Operators);
    box->setAccessibleName(QStringLiteral("Operatore"));
    makeLookupBox(box, m_operatorList);
    // findText gives -1 for a name that is not in the list, and an empty list gives -1 too. The
    // row then stands without a choice and readOperator refuses it until one is made.
    box->setCurrentIndex(name.isEmpty() ? (m_operatorList->isEmpty() ? -1 : 0) : box->findText(name));
    Operators->setCellWidget(row, OperatorName, box);
    auto *hours = new QLineEdit(Operators);
    hours->setAccessibleName(QStringLiteral("Ore"));
    Operators->setCellWidget(row, OperatorHours, hours);
    Operators->setCurrentCell(row, OperatorName);
    orderTabs();
    box->setFocus();
}

// With a code the part is searched in m_partList; without one the index of PartChoice is used
// directly as a row of that list, which holds only while the box shows the list row for row.
void TPMExecDlg::addPartRow(const QString &code)
{
    int index = PartChoice->currentIndex();
    RecordSet *list = m_partList;
    if (!code.isEmpty()) {
        index = -1;
        list->fetchAll();   // until its count comes a list counts one row more than it holds
        for (int i = 0; i < list->recordCount(); ++i)
            if (list->value(i, QStringLiteral("code")).toString() == code)
                index = i;
    }
    // Catches an empty box and a code that was not found, both -1, as well as an index past the
    // end. No row is added and no message is given.
    if (index < 0 || index >= list->recordCount())
        return;
    const QString partCode = list->value(index, QStringLiteral("code")).toString();
    // A part has one row at most. A second request is turned down with a warning, so the quantity
    // to withdraw stands in a single field.
    if (partRow(partCode) >= 0) {
        Messages::warning(QStringLiteral("Il ricambio %1 è già nell'elenco: modificarne la quantità.").arg(partCode), this);
        return;
    }
    const int row = Parts->rowCount();
    Parts->insertRow(row);
    Parts->setItem(row, PartCode, fixedItem(partCode));
    // The part's id travels hidden in the code cell, and collect reads it from there. Moving it to
    // another column or role means changing both places.
    Parts->item(row, PartCode)->setData(Qt::UserRole, list->value(index, QStringLiteral("id")).toInt());
    Parts->setItem(row, PartName, fixedItem(list->value(index, QStringLiteral("name")).toString()));
    // The stock is the figure read when the list was opened; typing a quantity does not change it.
    Parts->setItem(row, PartStock, fixedItem(numberText(list->value(index, QStringLiteral("quantity")).toDouble())));
    auto *quantity = new QLineEdit(Parts);
    quantity->setAccessibleName(QStringLiteral("Quantità"));
    // The starting value for a part added by hand; prepareFor replaces it with the plan's
    // quantity.
    quantity->setText(QStringLiteral("1"));
    Parts->setCellWidget(row, PartQuantity, quantity);
    orderTabs();
}

// Like the two accessors below, gives null when the row does not exist or its cell holds no widget
// of that type. The loops here stay below rowCount for that reason.
QLineEdit *TPMExecDlg::operatorHours(int row) const
{
    return qobject_cast<QLineEdit *>(Operators->cellWidget(row, OperatorHours));
}

QComboBox *TPMExecDlg::operatorBox(int row) const
{
    return qobject_cast<QComboBox *>(Operators->cellWidget(row, OperatorName));
}

QLineEdit *TPMExecDlg::partQuantity(int row) const
{
    return qobject_cast<QLineEdit *>(Parts->cellWidget(row, PartQuantity));
}

void TPMExecDlg::orderTabs()
{
    // As they stand on screen: the day and time; the operators' rows and their buttons; the tasks;
    // the parts' rows, the part to add and its buttons; the notes; the buttons at the foot.
    QList<QWidget *> chain{ExecDate, ExecTime, Operators};
    for (int r = 0; r < Operators->rowCount(); ++r)
        chain << operatorBox(r) << operatorHours(r);
    chain << AddOperator << RemoveOperator << Tasks << Parts;
    for (int r = 0; r < Parts->rowCount(); ++r)
        chain << partQuantity(r);
    chain << PartChoice << AddPart << RemovePart << Notes << OpenWorkOrder << Print << Record << Cancel;
    // setTabOrder links only two widgets, so the chain is joined pair by pair from the front. With
    // one operator row it runs ExecDate, ExecTime, Operators, the row's box, its hours,
    // AddOperator and onwards.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

// Compares the exact text, capitals included, and gives -1 when no row matches. addPartRow sets
// the code cell straight after inserting a row, so the item is there to be read.
int TPMExecDlg::partRow(const QString &code) const
{
    for (int r = 0; r < Parts->rowCount(); ++r)
        if (Parts->item(r, PartCode)->text() == code)
            return r;
    return -1;
}

// The result is false in every case, so a check can return this call directly. The focus is set
// after the message, which leaves the user on the field to correct.
bool TPMExecDlg::refuse(QWidget *field, const QString &message)
{
    Messages::warning(message, this);
    field->setFocus();
    return false;
}

bool TPMExecDlg::readOperator(int row)
{
    return operatorBox(row)->currentIndex() >= 0 || refuse(operatorBox(row), QStringLiteral("Scegliere l'operatore!"));
}

// A number beyond the limit gets the message for its kind with the typed text put in; other
// unreadable input gets the caller's own message. Spaces around the number are dropped first.
bool TPMExecDlg::readNumber(QLineEdit *field, TypedInput::Kind kind, const QString &invalid, double *value)
{
    bool tooLarge = false;
    const QString typed = field->text().trimmed();
    if (TypedInput::readNumber(typed, kind, value, &tooLarge))
        return true;
    return refuse(field, tooLarge ? TypedInput::tooLargeMessage(kind).arg(typed) : invalid);
}

// collect runs readOperator before this, so by then the message has a chosen operator to name.
bool TPMExecDlg::readHours(int row, double *hours)
{
    return readNumber(operatorHours(row), TypedInput::Kind::Hours,
                      QStringLiteral("Ore di %1 non valide! Scrivere un numero, es: 1,5").arg(operatorBox(row)->currentText()),
                      hours);
}

bool TPMExecDlg::readQuantity(int row, double *quantity)
{
    return readNumber(partQuantity(row), TypedInput::Kind::Quantity,
                      QStringLiteral("Quantità di %1 non valida! Scrivere un numero, es: 2,5").arg(Parts->item(row, PartCode)->text()),
                      quantity);
}

bool TPMExecDlg::checkCell(QWidget *field)
{
    // Invio in a cell: that cell's own check, as "Registra" runs it.
    double number = 0;
    // Rows move up when one is removed, so the field is looked up by pointer each time instead of
    // remembering its row. The number read is discarded, as collect reads it again. A widget that
    // is not found counts as correct.
    for (int r = 0; r < Operators->rowCount(); ++r) {
        if (field == operatorBox(r))
            return readOperator(r);
        if (field == operatorHours(r))
            return readHours(r, &number);
    }
    for (int r = 0; r < Parts->rowCount(); ++r)
        if (field == partQuantity(r))
            return readQuantity(r, &number);
    return true;
}

// Writes into the execution as it goes and stops at the first refused field, which can leave it
// half filled. The caller therefore has to pass a copy, as RecordClick does.
bool TPMExecDlg::collect(PreventiveExecution *execution)
{
    PreventiveExecution &e = *execution;
    e.date = ExecDate->date();
    QTime time;
    if (!TypedInput::readTime(ExecTime->text(), &time))
        return refuse(ExecTime, QStringLiteral("Inserire un'ora valida (es. 08:30)!"));
    e.time = time;
    e.operators.clear();
    for (int r = 0; r < Operators->rowCount(); ++r) {
        QComboBox *box = operatorBox(r);
        double hours = 0;
        if (!readOperator(r) || !readHours(r, &hours))
            return false;
        // The values are matched to the members by position, so this list has to change together
        // with the operator type; the same goes for the parts below.
        e.operators.append({keyOf(box), box->currentText(), hours, 0.0});
    }
    // Task i takes the tick of list item i, and the loop stops at the shorter of the two. With
    // three tasks and only the second ticked, done becomes false, true, false.
    for (int i = 0; i < e.tasks.size() && i < Tasks->count(); ++i)
        e.tasks[i].done = Tasks->item(i)->checkState() == Qt::Checked;
    e.parts.clear();
    for (int r = 0; r < Parts->rowCount(); ++r) {
        double quantity = 0;
        if (!readQuantity(r, &quantity))
            return false;
        e.parts.append({Parts->item(r, PartCode)->data(Qt::UserRole).toInt(), Parts->item(r, PartCode)->text(),
                        Parts->item(r, PartName)->text(), quantity, 0.0, 0});
    }
    // Notes made only of spaces or blank lines end up empty.
    e.notes = Notes->toPlainText().trimmed();
    return true;
}

void TPMExecDlg::RecordClick()
{
    PreventiveExecution e = m_execution;
    if (!collect(&e))
        return;
    // A work order is for the tasks left undone, so the box ticked with no such task is a
    // contradiction. It is caught before the posting, and the user decides which of the two to
    // change.
    if (OpenWorkOrder->isChecked() && e.tasksNotDone().isEmpty()) {
        Messages::warning(QStringLiteral("Tutte le attività risultano eseguite: togliere la spunta \"Apri un Modulo "
                                         "Guasto\" oppure lasciare senza spunta le attività non eseguite."),
                          this);
        OpenWorkOrder->setFocus();
        return;
    }
    QStringList warnings;
    // The error is copied out so that its message is shown after the handler has ended. Only
    // DbError is caught here; any other exception passes on.
    std::optional<DbError> refused;
    try {
        warnings = ExecutionPosting::post(m_dm->ZConnection(), e, OpenWorkOrder->isChecked());
    } catch (const DbError &error) {
        refused = error;
    }
    if (refused) {
        // The program's own reasons are a warning about what was typed; the database's failures
        // (another desk holding a part, a lost connection) an error.
        if (refused->fromDatabase())
            Messages::error(*refused, this);
        else
            Messages::warning(*refused, this);
        return;
    }
    // Takes over the posted copy, including the workOrderId read below, so that recorded() and
    // lastWarnings() describe this recording.
    m_execution = e;
    m_warnings = warnings;
    QString done = QStringLiteral("Esecuzione registrata.");
    if (e.workOrderId)
        done += QStringLiteral(" Aperto il Modulo di Guasto n. %1 per le attività non eseguite.").arg(e.workOrderId);
    // Warnings do not stop the recording: it has already gone through, and they are added to the
    // confirmation one to a line.
    if (!warnings.isEmpty())
        done += QStringLiteral("\n\nAttenzione:\n") + warnings.join(QLatin1Char('\n'));
    Messages::information(done, this);
    accept();
}
