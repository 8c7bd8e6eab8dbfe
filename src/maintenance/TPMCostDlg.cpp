/*
 * Sums the recorded costs of preventive executions over a period and shows them in two lists, one
 * row per machine and one per plan. The constructor builds both record sets, their grids and the
 * date pickers; prepare then runs CalculateClick once, and the Calcola button runs it again. Each
 * run passes the same two dates to both queries, reopens them, and adds up the machine rows for
 * the line of totals. The sums by group are made by the database, so the dialog itself adds only
 * one figure per row.
 */
#include "TPMCostDlg.h"

#include "MaintenanceSets.h"

#include "data/DataModule.h"
#include "data/SafeSums.h"

#include "app/DatePicker.h"
#include "app/Messages.h"
#include "app/RecordGrid.h"
#include "workorders/WorkOrderInput.h"
#include "data/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both lists share this layout. The column names must match the aliases in the two queries,
// because costGrid, the money formats and the totals look the fields up by these names.
TableDef costLayout(const char *name, bool plan)
{
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.columns = {{QStringLiteral("key"), FieldType::Integer, 0, false},
                 {QStringLiteral("machine"), FieldType::String, 8, false},
                 {QStringLiteral("name"), FieldType::String, 255, false},
                 {QStringLiteral("executions"), FieldType::Integer, 0, false},
                 {QStringLiteral("labour"), FieldType::Double, 0, false},
                 {QStringLiteral("parts"), FieldType::Double, 0, false},
                 {QStringLiteral("total"), FieldType::Double, 0, false}};
    // Position 2 puts code_prefix between machine and name, the order in which kByPlan selects its
    // fields: key, machine, code_prefix, name.
    if (plan)
        t.columns.insert(2, {QStringLiteral("code_prefix"), FieldType::String, 50, false});
    return t;
}

const TableDef &machineLayout()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TableDef layout = costLayout("PM_COST_MACHINE", false);
    return layout;
}

const TableDef &planLayout()
{
    static const TableDef layout = costLayout("PM_COST_PLAN", true);
    return layout;
}

// The executions of the period through the index on their day.
const char *const kByMachine =
    "select p.ID_MCHN as \"key\", m.\"code\" as \"machine\", m.\"name\" as \"name\", count(*) as \"executions\", "
    "sum(e.OPECOST) as \"labour\", sum(e.SPPCOST) as \"parts\", sum(e.OPECOST + e.SPPCOST) as \"total\" "
    "from PM_EXECUTION e join PM_PLAN p on p.ID_PLAN = e.ID_PLAN left join MACHINE m on m.ID_MCHN = p.ID_MCHN "
    "where e.\"A_date\" between :FROM and :TO group by p.ID_MCHN, m.\"code\", m.\"name\" order by 7 desc, 2";
// The grouping is by plan id, so two plans with the same title stay on separate rows. The left
// join on MACHINE, here and in kByMachine, keeps executions whose plan has no matching machine,
// and without it their cost would drop out of the sums. The numbers in the order by are column
// positions: 8 is the total, highest first, then 3 and 4 are the prefix and the title. Adding a
// selected column before them means renumbering.
const char *const kByPlan =
    "select p.ID_PLAN as \"key\", m.\"code\" as \"machine\", p.\"code_prefix\", p.\"title\" as \"name\", "
    "count(*) as \"executions\", sum(e.OPECOST) as \"labour\", sum(e.SPPCOST) as \"parts\", "
    "sum(e.OPECOST + e.SPPCOST) as \"total\" "
    "from PM_EXECUTION e join PM_PLAN p on p.ID_PLAN = e.ID_PLAN left join MACHINE m on m.ID_MCHN = p.ID_MCHN "
    "where e.\"A_date\" between :FROM and :TO group by p.ID_PLAN, m.\"code\", p.\"code_prefix\", p.\"title\" "
    "order by 8 desc, 3, 4";

// The plan flag must agree with the record set's layout, since code_prefix exists only in the plan
// one. The same field, name, is headed as the plan's title or the machine's name accordingly.
RecordGrid *costGrid(RecordSet *set, QWidget *parent, bool plan)
{
    auto *g = new RecordGrid(set, parent);
    g->addColumn(QStringLiteral("machine"), QStringLiteral("Macchina"), 80);
    if (plan)
        g->addColumn(QStringLiteral("code_prefix"), QStringLiteral("Macchina o parte"), 120);
    g->addColumn(QStringLiteral("name"), plan ? QStringLiteral("Piano") : QStringLiteral("Nome"), 220);
    g->addColumn(QStringLiteral("executions"), QStringLiteral("Esecuzioni"), 80);
    g->addColumn(QStringLiteral("labour"), QStringLiteral("Manodopera"), 100);
    g->addColumn(QStringLiteral("parts"), QStringLiteral("Ricambi"), 100);
    g->addColumn(QStringLiteral("total"), QStringLiteral("Totale"), 100);
    return g;
}

} // namespace

TPMCostDlg::TPMCostDlg(QWidget *parent) : CmmsDialog(parent)
{
    m_dm = DataModule1;
    setObjectName(QStringLiteral("PMCostDlg"));
    setWindowTitle(QStringLiteral("Costi manutenzione preventiva"));
    m_byMachine = MaintenanceSets::make(this, QStringLiteral("ZQueryPM_COST_MACHINE"), QString::fromLatin1(kByMachine),
                                        machineLayout());
    m_byPlan = MaintenanceSets::make(this, QStringLiteral("ZQueryPM_COST_PLAN"), QString::fromLatin1(kByPlan), planLayout());
    for (RecordSet *s : {m_byMachine, m_byPlan})
        for (const char *f : {"labour", "parts", "total"})
            s->fieldDef(QLatin1String(f)).format = DisplayFormat::Money;

    const QDate today = Clock::today();
    // The period starts as the current year so far: opened on 15 May, it runs from 1 January to 15
    // May.
    From = newDatePicker(this, QDateTime(QDate(today.year(), 1, 1), QTime()));
    From->setObjectName(QStringLiteral("From"));
    From->setAccessibleName(QStringLiteral("Dal"));
    To = newDatePicker(this, QDateTime(today, QTime()));
    To->setObjectName(QStringLiteral("To"));
    To->setAccessibleName(QStringLiteral("Al"));
    Calculate = new QPushButton(QStringLiteral("Calcola"), this);
    Close = new QPushButton(QStringLiteral("Chiudi"), this);
    // Push buttons in a QDialog are auto-default, so without this Enter in a date field could
    // press one of them.
    for (QPushButton *b : {Calculate, Close})
        b->setAutoDefault(false);
    connect(Calculate, &QPushButton::clicked, this, &TPMCostDlg::CalculateClick);
    connect(Close, &QPushButton::clicked, this, &QDialog::reject);
    MachineGrid = costGrid(m_byMachine, this, false);
    MachineGrid->setObjectName(QStringLiteral("MachineGrid"));
    PlanGrid = costGrid(m_byPlan, this, true);
    PlanGrid->setObjectName(QStringLiteral("PlanGrid"));
    auto subtitle = [this] {
        return QStringLiteral("Dal %1 al %2").arg(WorkOrderInput::shortDate(From->date()), WorkOrderInput::shortDate(To->date()));
    };
    MachineGrid->setPrintable([] { return QStringLiteral("Costi manutenzione preventiva per macchina"); }, subtitle);
    PlanGrid->setPrintable([] { return QStringLiteral("Costi manutenzione preventiva per piano"); }, subtitle);
    Totals = new QLabel(this);
    Totals->setObjectName(QStringLiteral("Totals"));

    auto *main = new QVBoxLayout(this);
    auto *period = new QHBoxLayout;
    auto *fromLabel = new QLabel(QStringLiteral("&Dal:"), this);
    fromLabel->setBuddy(From);
    auto *toLabel = new QLabel(QStringLiteral("&Al:"), this);
    toLabel->setBuddy(To);
    period->addWidget(fromLabel);
    period->addWidget(From);
    period->addWidget(toLabel);
    period->addWidget(To);
    period->addWidget(Calculate);
    period->addStretch(1);
    main->addLayout(period);
    auto section = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        return l;
    };
    main->addWidget(section(QStringLiteral("Per macchina")));
    main->addWidget(MachineGrid, 1);
    main->addWidget(section(QStringLiteral("Per piano")));
    main->addWidget(PlanGrid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Totals, 1);
    bottom->addWidget(Close);
    main->addLayout(bottom);
    // Each call places the second widget right after the first, so the calls run in the order of
    // the chain, from the dates through the two grids to Close.
    QWidget::setTabOrder(From, To);
    QWidget::setTabOrder(To, Calculate);
    QWidget::setTabOrder(Calculate, MachineGrid);
    QWidget::setTabOrder(MachineGrid, PlanGrid);
    QWidget::setTabOrder(PlanGrid, Close);
    resize(1200, 660);   // plan titles uncut
}

// The result of the first calculation is the result of prepare, so a failed query or a reversed
// period is reported to the caller as a failure.
bool TPMCostDlg::prepare()
{
    if (!MaintenanceSets::available(m_dm, this))
        return false;
    return CalculateClick();
}

bool TPMCostDlg::CalculateClick()
{
    // Equal dates pass and give a period of one day, since between in the queries includes both
    // ends.
    if (From->date() > To->date()) {
        Messages::warning(QStringLiteral("Il primo giorno del periodo viene dopo l'ultimo!"), this);
        From->setFocus();
        return false;
    }
    const QDate from = From->date(), to = To->date();
    RecordSet *a = m_byMachine, *b = m_byPlan;
    // Each set is closed before its parameters change and opened again with the new period. If a
    // step fails the method stops here and the totals keep their former text.
    if (!Messages::guard([=] {
            for (RecordSet *s : {a, b}) {
                s->close();
                s->setParam(QStringLiteral("FROM"), from);
                s->setParam(QStringLiteral("TO"), to);
                s->open();
            }
        }, this))
        return false;
    SafeSums::Money labour, parts;
    int executions = 0;
    a->fetchAll();   // every row summed: until its count comes a list counts one row more
    // Only the machine rows are added. The plan rows divide the same executions in another way, so
    // adding them too would count each one twice. With two machines at labour 120 and 80 and parts
    // 50 and 30, the line shows 200, 80 and 280.
    for (int r = 0; r < a->recordCount(); ++r) {
        labour += a->value(r, QStringLiteral("labour")).toDouble();
        parts += a->value(r, QStringLiteral("parts")).toDouble();
        executions += a->value(r, QStringLiteral("executions")).toInt();
    }
    const QLocale locale;
    // The number fills %1 first; the three amounts then go in with one call, which fills %2, %3
    // and %4 together.
    Totals->setText(QStringLiteral("%1 esecuzioni: manodopera %2, ricambi %3, totale %4")
                        .arg(executions)
                        .arg(locale.toCurrencyString(SafeSums::cents(labour.value())),
                             locale.toCurrencyString(SafeSums::cents(parts.value())),
                             locale.toCurrencyString(SafeSums::cents((labour + parts).value()))));
    return true;
}
