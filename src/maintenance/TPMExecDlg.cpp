/*
 * Collects what was done in one occurrence of a preventive plan and hands it to ExecutionPosting.
 * Execute() calls prepareFor(), which loads the plan with the lists of operators and spare parts
 * and resets the fields, and then runs the window modally. Until "Registra" is pressed the entries
 * live only in the widgets; RecordClick() then has collect() read them into a copy of m_execution,
 * posts that copy and keeps it only if the posting succeeds. The window does not commit: the
 * caller ends the transaction after Execute() returns.
 */
#include "TPMExecDlg.h"

#include "ExecutionPosting.h"
#include "MaintenanceSets.h"

#include "app/DatePicker.h"
#include "app/Messages.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/TypedInput.h"
#include "workorders/WorkOrderInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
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

// These values are used as column numbers, so their order must be that of the titles given to
// newTable() in the constructor.
enum OperatorColumn { OperatorName, OperatorHours };
enum PartColumn { PartCode, PartName, PartStock, PartQuantity };

QString numberText(double v)
{
    return QLocale().toString(v, 'g', 12);
}

// Editing in the cells is turned off because the input goes through widgets placed in them: a box
// for the operator and line edits for hours and quantities.
QTableWidget *newTable(QWidget *parent, const QStringList &titles)
{
    auto *t = new QTableWidget(0, titles.size(), parent);
    t->setHorizontalHeaderLabels(titles);
    t->verticalHeader()->setVisible(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setStretchLastSection(false);
    return t;
}

// Leaves out the editable flag, so that the code, name and stock of a part can be selected but not
// changed.
QTableWidgetItem *fixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// Only builds the widgets; the contents come from prepareFor(), which clears them each time, so
// one dialog can serve many executions.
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
    ExecDate = newDatePicker(this, QDateTime::currentDateTime());
    ExecDate->setObjectName(QStringLiteral("ExecDate"));
    ExecDate->setAccessibleName(QStringLiteral("Data dell'esecuzione"));
    ExecTime = new QLineEdit(this);
    ExecTime->setObjectName(QStringLiteral("ExecTime"));
    ExecTime->setAccessibleName(QStringLiteral("Ora dell'esecuzione"));
    // The first digit of the hour is optional and the other three are required, so "8:30" can be
    // typed. The mask checks only the shape: 99:99 fits it too, which is why collect() still tests
    // the value.
    ExecTime->setInputMask(QStringLiteral("09:99;_"));
    ExecTime->setMaximumWidth(80);

    Operators = newTable(this, {QStringLiteral("Operatore"), QStringLiteral("Ore")});
    Operators->setObjectName(QStringLiteral("Operators"));
    Operators->horizontalHeader()->setSectionResizeMode(OperatorName, QHeaderView::Stretch);
    Operators->setColumnWidth(OperatorHours, 80);
    AddOperator = new QPushButton(QStringLiteral("Aggiungi operatore"), this);
    RemoveOperator = new QPushButton(QStringLiteral("Togli operatore"), this);
    connect(AddOperator, &QPushButton::clicked, this, [this] { addOperatorRow(); });
    // The current row is -1 when the table is empty or no row was chosen, and then there is
    // nothing to remove.
    connect(RemoveOperator, &QPushButton::clicked, this, [this] {
        if (Operators->currentRow() >= 0)
            Operators->removeRow(Operators->currentRow());
    });

    Tasks = new QListWidget(this);
    Tasks->setObjectName(QStringLiteral("Tasks"));
    Tasks->setAccessibleName(QStringLiteral("Attività eseguite"));

    Parts = newTable(this, {QStringLiteral("Codice"), QStringLiteral("Ricambio"), QStringLiteral("In magazzino"),
                            QStringLiteral("Quantità")});
    Parts->setObjectName(QStringLiteral("Parts"));
    Parts->horizontalHeader()->setSectionResizeMode(PartName, QHeaderView::Stretch);
    Parts->setColumnWidth(PartCode, 110);
    Parts->setColumnWidth(PartStock, 90);
    Parts->setColumnWidth(PartQuantity, 80);
    PartChoice = new QComboBox(this);
    PartChoice->setObjectName(QStringLiteral("PartChoice"));
    PartChoice->setAccessibleName(QStringLiteral("Ricambio da aggiungere"));
    PartChoice->setMinimumWidth(220);
    AddPart = new QPushButton(QStringLiteral("Aggiungi ricambio"), this);
    RemovePart = new QPushButton(QStringLiteral("Togli ricambio"), this);
    // The lambda calls addPartRow() without a code, which means the part chosen in PartChoice.
    connect(AddPart, &QPushButton::clicked, this, [this] { addPartRow(); });
    connect(RemovePart, &QPushButton::clicked, this, [this] {
        if (Parts->currentRow() >= 0)
            Parts->removeRow(Parts->currentRow());
    });

    Notes = new QPlainTextEdit(this);
    Notes->setObjectName(QStringLiteral("Notes"));
    Notes->setAccessibleName(QStringLiteral("Note"));
    // Tab moves on to the next field instead of writing a tab character, so the notes do not break
    // the tab chain set below.
    Notes->setTabChangesFocus(true);
    Notes->setMaximumHeight(70);
    OpenWorkOrder = new QCheckBox(QStringLiteral("Apri un Modulo Guasto per le attività non eseguite"), this);
    OpenWorkOrder->setObjectName(QStringLiteral("OpenWorkOrder"));
    Record = new QPushButton(QStringLiteral("Registra"), this);
    Record->setObjectName(QStringLiteral("Record"));
    Record->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancella"), this);
    connect(Record, &QPushButton::clicked, this, &TPMExecDlg::RecordClick);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // With autoDefault on, a button that has the focus would take over from "Registra" as the one
    // Enter presses.
    for (QPushButton *b : {AddOperator, RemoveOperator, AddPart, RemovePart, Cancel})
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
    buttons->addStretch(1);
    buttons->addWidget(Record);
    buttons->addWidget(Cancel);
    main->addLayout(buttons);

    QWidget::setTabOrder(ExecDate, ExecTime);
    QWidget::setTabOrder(ExecTime, Operators);
    QWidget::setTabOrder(Operators, AddOperator);
    QWidget::setTabOrder(AddOperator, RemoveOperator);
    QWidget::setTabOrder(RemoveOperator, Tasks);
    QWidget::setTabOrder(Tasks, Parts);
    QWidget::setTabOrder(Parts, PartChoice);
    QWidget::setTabOrder(PartChoice, AddPart);
    QWidget::setTabOrder(AddPart, RemovePart);
    QWidget::setTabOrder(RemovePart, Notes);
    QWidget::setTabOrder(Notes, OpenWorkOrder);
    QWidget::setTabOrder(OpenWorkOrder, Record);
    QWidget::setTabOrder(Record, Cancel);
    resize(820, 700);
}

// Returns true only when RecordClick() accepted the window. False covers both a plan that could
// not be loaded and a window the user cancelled, so the caller cannot tell the two apart.
bool TPMExecDlg::Execute(int planId, int occurrence, const QDate &dueDate)
{
    if (!prepareFor(planId, occurrence, dueDate))
        return false;
    return exec() == QDialog::Accepted;
}

// Reads all the data before it touches the fields. The plan goes into a local first, so when a
// query fails m_execution and the visible contents stay as they were.
bool TPMExecDlg::prepareFor(int planId, int occurrence, const QDate &dueDate)
{
    if (!MaintenanceSets::available(m_dm, this))
        return false;
    Connection &c = m_dm->ZConnection();
    PreventiveExecution e;
    const bool ok = Messages::guard([&] {
        e = PreventiveExecution::forPlan(c, planId, occurrence, dueDate);
        m_operators.clear();
        Query ops(c, QStringLiteral("select ID_OP, \"first_name\", \"second_name\" from OPERATOR "
                                    "order by \"first_name\", \"second_name\""));
        ops.exec();
        while (ops.next())
            m_operators.append({ops.value(0).toInt(), TDataModule1::fullName(ops.value(1), ops.value(2))});
        m_partChoices.clear();
        Query parts(c, QStringLiteral("select ID_SPP, \"code\", \"name\", \"quantity\" from SPARE_PART order by \"code\""));
        parts.exec();
        while (parts.next())
            m_partChoices.append({parts.value(0).toInt(), parts.value(1).toString(), parts.value(2).toString(),
                                  parts.value(3).toDouble()});
    }, this);
    if (!ok)
        return false;
    // This copy is the starting point of each attempt to record. The warnings are cleared with it,
    // so that those of an earlier execution do not stay attached to this one.
    m_execution = e;
    m_warnings.clear();
    // A due day that is not valid, as for a plan without a date, is shown as a dash.
    Heading->setText(QStringLiteral("%1\n%2  —  scadenza del %3 (esecuzione n. %4)")
                         .arg(e.planTitle, e.codePrefix,
                              e.dueDate.isValid() ? WorkOrderInput::shortDate(e.dueDate) : QStringLiteral("—"))
                         .arg(e.occurrence));
    const QDateTime now = QDateTime::currentDateTime();
    ExecDate->setDate(now.date());
    ExecTime->setText(now.time().toString(QStringLiteral("HH:mm")));
    // No operator is proposed: the table starts empty and the user adds a row for each person.
    Operators->setRowCount(0);
    Tasks->clear();
    // The items are added in the order of e.tasks, and collect() later pairs them by position, so
    // the list must not be sorted or filtered. All start without a tick, so a task counts as done
    // only when the user says so.
    for (const auto &t : e.tasks) {
        auto *item = new QListWidgetItem(t.text, Tasks);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    Parts->setRowCount(0);
    // The box must have the same order as m_partChoices, because addPartRow() uses the box's
    // current index directly as an index into that list.
    PartChoice->clear();
    for (const auto &p : std::as_const(m_partChoices))
        PartChoice->addItem(p.code + QStringLiteral(" - ") + p.name, p.id);
    for (const auto &p : e.parts) {
        addPartRow(p.code);
        partQuantity(Parts->rowCount() - 1)->setText(numberText(p.quantity));
    }
    Notes->clear();
    OpenWorkOrder->setChecked(false);
    ExecDate->setFocus();
    return true;
}

// With no name the box stays on the first operator. A name that is not in the list sets the index
// to -1, as does an empty list of operators, and collect() refuses such a row.
void TPMExecDlg::addOperatorRow(const QString &name)
{
    const int row = Operators->rowCount();
    Operators->insertRow(row);
    auto *box = new QComboBox(Operators);
    box->setAccessibleName(QStringLiteral("Operatore"));
    // The operator's id travels as the item's data and the full name as its text; collect() reads
    // both back from the box.
    for (const auto &o : std::as_const(m_operators))
        box->addItem(o.second, o.first);
    if (!name.isEmpty())
        box->setCurrentIndex(box->findText(name));
    // The table takes ownership of a cell widget, so the box and the line edit need no deletion
    // here.
    Operators->setCellWidget(row, OperatorName, box);
    auto *hours = new QLineEdit(Operators);
    hours->setAccessibleName(QStringLiteral("Ore"));
    Operators->setCellWidget(row, OperatorHours, hours);
    Operators->setCurrentCell(row, OperatorName);
    box->setFocus();
}

// Adds the part with the given code, or the one chosen in PartChoice when the code is empty. The
// name, stock and id come from the list read by prepareFor(), so no query runs here.
void TPMExecDlg::addPartRow(const QString &code)
{
    int index = PartChoice->currentIndex();
    // Starting again from -1 keeps an unknown code from falling back to the part that happens to
    // be chosen in the box.
    if (!code.isEmpty()) {
        index = -1;
        for (int i = 0; i < m_partChoices.size(); ++i)
            if (m_partChoices.at(i).code == code)
                index = i;
    }
    // No row is added for an unknown code, nor when the box has no part to choose.
    if (index < 0 || index >= m_partChoices.size())
        return;
    const PartChoiceRow &p = m_partChoices.at(index);
    // A part may appear in one row only, so its whole quantity stands in one place: to take 3
    // instead of 1, the user changes the existing row.
    if (partRow(p.code) >= 0) {
        Messages::warning(QStringLiteral("Il ricambio %1 è già nell'elenco: modificarne la quantità.").arg(p.code), this);
        return;
    }
    const int row = Parts->rowCount();
    Parts->insertRow(row);
    Parts->setItem(row, PartCode, fixedItem(p.code));
    // The id is stored with the code's cell, where collect() finds it again. The item has to be in
    // the table first, because item() returns null for a cell without one.
    Parts->item(row, PartCode)->setData(Qt::UserRole, p.id);
    Parts->setItem(row, PartName, fixedItem(p.name));
    // This is the stock as read when the window was prepared. It is shown for information; the
    // dialog does not compare the quantity with it.
    Parts->setItem(row, PartStock, fixedItem(numberText(p.stock)));
    auto *quantity = new QLineEdit(Parts);
    quantity->setAccessibleName(QStringLiteral("Quantità"));
    quantity->setText(QStringLiteral("1"));
    Parts->setCellWidget(row, PartQuantity, quantity);
}

// Returns null for a row that does not exist, since cellWidget() has nothing to give there; the
// same holds for operatorBox() and partQuantity().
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

// Returns -1 when the part is not in the table. Each row must have an item in the code column,
// which addPartRow() sees to.
int TPMExecDlg::partRow(const QString &code) const
{
    for (int r = 0; r < Parts->rowCount(); ++r)
        if (Parts->item(r, PartCode)->text() == code)
            return r;
    return -1;
}

// Reads the fields into the execution and stops at the first one it cannot accept, telling the
// user and moving the focus there. On false the execution may be half filled, which is why
// RecordClick() passes a copy.
bool TPMExecDlg::collect(PreventiveExecution *execution)
{
    // The result is always false, so a check can warn, move the focus and leave collect() in one
    // statement.
    auto refuse = [this](QWidget *field, const QString &message) {
        Messages::warning(message, this);
        field->setFocus();
        return false;
    };
    PreventiveExecution &e = *execution;
    e.date = ExecDate->date();
    QTime time;
    if (!TypedInput::readTime(ExecTime->text(), &time))
        return refuse(ExecTime, QStringLiteral("Inserire un'ora valida (es. 08:30)!"));
    e.time = time;
    // The list is rebuilt from the rows, so a removed operator does not linger. A table without
    // rows passes this loop without a refusal.
    e.operators.clear();
    for (int r = 0; r < Operators->rowCount(); ++r) {
        QComboBox *box = operatorBox(r);
        if (box->currentIndex() < 0)
            return refuse(box, QStringLiteral("Scegliere l'operatore!"));
        double hours = 0;
        // The text is read as a number of hours, so "1,5" stands for an hour and a half. The
        // message names the operator, since several rows may hold hours.
        if (!TypedInput::readNumber(operatorHours(r)->text(), TypedInput::Kind::Hours, &hours))
            return refuse(operatorHours(r), QStringLiteral("Ore di %1 non valide! Scrivere un numero, es: 1,5")
                                                .arg(box->currentText()));
        e.operators.append({box->currentData().toInt(), box->currentText(), hours, 0.0});
    }
    // Tasks are updated in place, because their texts come from the plan and only the tick is
    // entered here. The double limit keeps the index inside both lists.
    for (int i = 0; i < e.tasks.size() && i < Tasks->count(); ++i)
        e.tasks[i].done = Tasks->item(i)->checkState() == Qt::Checked;
    // The copy still holds the parts the plan foresees. Without clearing them, a planned part left
    // in the table would be entered twice, and one the user removed would come back.
    e.parts.clear();
    for (int r = 0; r < Parts->rowCount(); ++r) {
        double quantity = 0;
        if (!TypedInput::readNumber(partQuantity(r)->text(), TypedInput::Kind::Quantity, &quantity))
            return refuse(partQuantity(r), QStringLiteral("Quantità di %1 non valida! Scrivere un numero, es: 2,5")
                                               .arg(Parts->item(r, PartCode)->text()));
        e.parts.append({Parts->item(r, PartCode)->data(Qt::UserRole).toInt(), Parts->item(r, PartCode)->text(),
                        Parts->item(r, PartName)->text(), quantity, 0.0, 0});
    }
    // Notes made only of spaces or blank lines become empty.
    e.notes = Notes->toPlainText().trimmed();
    return true;
}

// Each refusal returns with the window still open and the entries in place, so the user can
// correct them and press "Registra" again.
void TPMExecDlg::RecordClick()
{
    PreventiveExecution e = m_execution;
    if (!collect(&e))
        return;
    // This test needs the ticks that collect() has just read. With 4 tasks and 3 ticked, one is
    // left for the work order; with all 4 ticked there would be nothing to write in it.
    if (OpenWorkOrder->isChecked() && e.tasksNotDone().isEmpty()) {
        Messages::warning(QStringLiteral("Tutte le attività risultano eseguite: togliere la spunta \"Apri un Modulo "
                                         "Guasto\" oppure lasciare senza spunta le attività non eseguite."),
                          this);
        OpenWorkOrder->setFocus();
        return;
    }
    // Posting can fail in two ways: an error caught by the guard, or a refusal reported in the
    // result with a message for the user. Neither closes the window nor changes m_execution.
    ExecutionPosting::Result result;
    if (!Messages::guard([&] { result = ExecutionPosting::post(m_dm->ZConnection(), e, OpenWorkOrder->isChecked()); },
                         this))
        return;
    if (!result.posted) {
        Messages::warning(result.message, this);
        return;
    }
    // From here the execution counts as posted, so the copy with the user's entries replaces the
    // one that was loaded.
    m_execution = e;
    m_warnings = result.warnings;
    QString done = QStringLiteral("Esecuzione registrata.");
    // A number of 0 means that no work order was opened, and the sentence is left out.
    if (e.workOrderId)
        done += QStringLiteral(" Aperto il Modulo di Guasto n. %1 per le attività non eseguite.").arg(e.workOrderId);
    if (!result.warnings.isEmpty())
        done += QStringLiteral("\n\nAttenzione:\n") + result.warnings.join(QLatin1Char('\n'));
    Messages::information(done, this);
    // Ends the modal loop as accepted, so Execute() returns true and TPMDueDlg commits what was
    // posted.
    accept();
}
