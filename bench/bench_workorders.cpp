// The work order paths on the large plant, each as the dialogs run it: posting a new work order
// in the register (the failed part held, the one-open-per-part look-up by code_prefix and STATUS,
// the insert), booking one spare part, one operator and one supplier in the details (the
// duplicate look-up, the work order held, the insert), closing a work order (status, totals,
// used parts registered on the failed node, the closure row, all under a savepoint) and
// reopening one. Every run is undone by rolling back to a savepoint taken before it, so each run
// starts from the same plant; the figures include that rollback. Target: under 20 ms each.

#include "BenchSupport.h"

#include "data/Clock.h"

#include "workorders/OpenWorkOrderRule.h"
#include "workorders/TWOdlg.h"
#include "workorders/WorkOrderBooking.h"
#include "workorders/WorkOrderClosure.h"

namespace {

struct Targets {
    QString freeCode;        // a failed part with a long history and no open work order
    int open = 0;            // an open work order with bookings
    int closed = 0;          // a closed work order with used parts
    int part = 0, op = 0, supplier = 0;   // items not booked on `open`
};

Targets pickTargets(Connection &c)
{
    Targets t;
    Query busiest(c, QStringLiteral("select first 1 \"code_prefix\" from WORK_ORDER group by 1 "
                                    "having sum(case when STATUS = 'O' then 1 else 0 end) = 0 order by count(*) desc"));
    t.freeCode = busiest.scalar().toString();
    t.open = Query(c, QStringLiteral("select first 1 w.ID_WO from WORK_ORDER w where w.STATUS = 'O' and exists "
                                     "(select 1 from SPARE_PART_COST p where p.ID_WO = w.ID_WO) order by w.ID_WO desc"))
                 .scalar().toInt();
    if (!t.open)
        t.open = Query(c, QStringLiteral("select max(ID_WO) from WORK_ORDER where STATUS = 'O'")).scalar().toInt();
    t.closed = Query(c, QStringLiteral("select first 1 w.ID_WO from WORK_ORDER w where w.STATUS = 'C' and exists "
                                       "(select 1 from SPARE_PART_COST p where p.ID_WO = w.ID_WO) order by w.ID_WO desc"))
                   .scalar().toInt();
    auto notBooked = [&c, &t](const char *sql) {
        Query q(c, QLatin1String(sql));
        q.bind(QStringLiteral("ID_WO"), t.open);
        return q.scalar().toInt();
    };
    t.part = notBooked("select first 1 s.ID_SPP from SPARE_PART s where s.\"unit_cost\" is not null and not exists "
                       "(select 1 from SPARE_PART_COST p where p.ID_SPP = s.ID_SPP and p.ID_WO = :ID_WO)");
    t.op = notBooked("select first 1 o.ID_OP from OPERATOR o where not exists "
                     "(select 1 from OPERATOR_COST p where p.ID_OP = o.ID_OP and p.ID_WO = :ID_WO)");
    t.supplier = notBooked("select first 1 s.ID_SUP from SUPPLIER s where not exists "
                           "(select 1 from SUPPLIER_COST p where p.ID_SUP = s.ID_SUP and p.ID_WO = :ID_WO)");
    return t;
}

void savepoint(Connection &c) { Query(c, QStringLiteral("SAVEPOINT BENCH_RUN")).exec(); }
void undo(Connection &c) { Query(c, QStringLiteral("ROLLBACK TO SAVEPOINT BENCH_RUN")).exec(); }

// The closure list bound to the work order, as the details bind it when they open (one short
// read; counted in the figures).
void bindClosure(RecordSet *closure, int wo)
{
    closure->close();
    closure->setParam(QStringLiteral("CLOID_WO"), wo);
    closure->open();
}

QString totalsText(Connection &c, int wo)
{
    Query q(c, QStringLiteral("select STATUS, SPPCOST, OPECOST, SUPCOST from WORK_ORDER where ID_WO = :ID"));
    q.bind(QStringLiteral("ID"), wo).exec();
    q.next();
    return QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toString()).arg(q.value(1).toDouble(), 0, 'f', 2)
        .arg(q.value(2).toDouble(), 0, 'f', 2).arg(q.value(3).toDouble(), 0, 'f', 2);
}

// A new work order as the register posts it.
QString postWorkOrder(TDataModule1 &dm, const Targets &t)
{
    Connection &c = dm.ZConnection();
    savepoint(c);
    RecordSet *wo = dm.ZQuery_WORK_ORDER;
    wo->insert();
    wo->setValue(QStringLiteral("STATUS"), QStringLiteral("O"));
    for (const char *cost : {"SUPCOST", "SPPCOST", "OPECOST"})
        wo->setValue(QLatin1String(cost), 0.0);
    wo->setValue(QStringLiteral("start_date"), Clock::today());
    wo->setValue(QStringLiteral("start_time"), QTime(10, 30));
    wo->setValue(QStringLiteral("ID_OP"), t.op);
    wo->setValue(QStringLiteral("code_prefix"), t.freeCode);
    wo->setValue(QStringLiteral("short_descr"), QStringLiteral("PROVA"));
    wo->setValue(QStringLiteral("MACHINE_STATUS"), QStringLiteral("N"));
    wo->setValue(QStringLiteral("PRIORITY"), QStringLiteral("H"));
    OpenWorkOrderRule::holdFailedPart(c, t.freeCode);
    const bool another = OpenWorkOrderRule::anotherIsOpen(c, t.freeCode, QVariant());
    wo->post();
    const QString text = another ? QStringLiteral("refused") : QStringLiteral("posted on %1").arg(t.freeCode);
    undo(c);
    return text;
}

// One booking as the details post it: the duplicate look-up, the cost, the work order held, the row.
QString book(TDataModule1 &dm, const Targets &t, WorkOrderBooking::Kind kind)
{
    Connection &c = dm.ZConnection();
    savepoint(c);
    RecordSet *sets[] = {dm.ZQuerySPP_C, dm.ZQueryOPE_C, dm.ZQuery_SUP_C};
    RecordSet *set = sets[kind];
    const int items[] = {t.part, t.op, t.supplier};
    set->insert();
    set->setValue(QStringLiteral("ID_WO"), t.open);
    set->setValue(WorkOrderBooking::itemColumn(kind), items[kind]);
    const bool booked = WorkOrderBooking::isBooked(c, kind, t.open, items[kind]);
    switch (kind) {
    case WorkOrderBooking::SparePart:
        set->setValue(QStringLiteral("QUANTITY"), 2.0);
        set->setValue(QStringLiteral("COST"), WorkOrderBooking::sparePartCost(2.0, set->value(QStringLiteral("LookupCOST_spp"))));
        break;
    case WorkOrderBooking::Labour:
        set->setValue(QStringLiteral("hours"), 8.0);
        set->setValue(QStringLiteral("extra_time"), 2.0);
        set->setValue(QStringLiteral("COST"), WorkOrderBooking::labourCost(8, 2, set->value(QStringLiteral("LookupHOURCOST")),
                                                                           set->value(QStringLiteral("LookupEXTRACOST"))));
        break;
    case WorkOrderBooking::Supplier:
        set->setValue(QStringLiteral("COST"), 150.0);
        break;
    }
    WorkOrderBooking::holdOpenWorkOrder(c, t.open);
    set->post();
    const QString text = booked ? QStringLiteral("refused") : QStringLiteral("cost %1").arg(set->asDouble(QStringLiteral("COST")), 0, 'f', 2);
    undo(c);
    return text;
}

// The closure as the closure tab posts it; the check text is the work order's status and totals.
QString closeWorkOrder(TDataModule1 &dm, const Targets &t)
{
    Connection &c = dm.ZConnection();
    savepoint(c);
    RecordSet *closure = dm.ZQueryWO_CL;
    bindClosure(closure, t.open);
    WorkOrderClosure closing(c);
    const WorkOrderClosure::Start start = closing.readStart(t.open);
    const QDate day = Clock::today().addDays(1);
    if (WorkOrderClosure::checkEnd(start, day, QTime(12, 0)) != WorkOrderClosure::EndCheck::Ok)
        return QStringLiteral("refused");
    closing.close(t.open, [closure, &t, day] {
        closure->insert();
        closure->setValue(QStringLiteral("ID_WO"), t.open);
        closure->setValue(QStringLiteral("end_date"), day);
        closure->setValue(QStringLiteral("end_time"), QTime(12, 0));
        closure->setValue(QStringLiteral("result"), QStringLiteral("RIPARATO"));
        closure->post();
    });
    Query exists(c, QStringLiteral("select count(*) from WO_CLOSURE where ID_WO = :ID_WO"));   // the navigator's buttons
    exists.bind(QStringLiteral("ID_WO"), t.open).scalar();
    const QString text = totalsText(c, t.open);
    undo(c);
    return text;
}

QString reopenWorkOrder(TDataModule1 &dm, const Targets &t)
{
    Connection &c = dm.ZConnection();
    savepoint(c);
    RecordSet *closure = dm.ZQueryWO_CL;
    bindClosure(closure, t.closed);
    WorkOrderClosure(c).reopen(t.closed, [closure] { closure->remove(); });
    const QString text = totalsText(c, t.closed);
    undo(c);
    return text;
}

const BenchPaths registrar(40, [](std::vector<Path> &paths, BenchContext &context) {
    TDataModule1 &dm = context.dm;
    Connection &c = context.c;
    auto targets = std::make_shared<Targets>(pickTargets(c));
    // What the register and the details have open while the user works.
    dm.ZQuery_WORK_ORDER->close();
    dm.ZQuery_WORK_ORDER->setSql(TWOdlg::periodSql());
    dm.ZQuery_WORK_ORDER->setParam(QStringLiteral("PERIOD_START"), Clock::today().addMonths(-1));
    dm.ZQuery_WORK_ORDER->setParam(QStringLiteral("PERIOD_END"), Clock::today());
    dm.ZQuery_WORK_ORDER->open();
    for (RecordSet *set : {dm.ZQuerySPP_C, dm.ZQueryOPE_C, dm.ZQuery_SUP_C}) {
        set->close();
        set->setParam(QStringLiteral("ID_WO"), targets->open);
        set->open();
    }
    for (RecordSet *set : {dm.ZQuery_SUPPLIER, dm.ZQuery_OPERATOR, dm.ZQuery_SPARE_PART, dm.ZQuerySPP_TYPE})
        if (!set->isActive())
            set->open();

    TDataModule1 *module = &dm;
    paths.push_back({QStringLiteral("work order: post (one open per part)"),
                     [module, targets] { return postWorkOrder(*module, *targets); }, {}, {}});
    paths.push_back({QStringLiteral("  work order: booking, spare part"),
                     [module, targets] { return book(*module, *targets, WorkOrderBooking::SparePart); }, {}, {}});
    paths.push_back({QStringLiteral("  work order: booking, internal labour"),
                     [module, targets] { return book(*module, *targets, WorkOrderBooking::Labour); }, {}, {}});
    paths.push_back({QStringLiteral("  work order: booking, external supplier"),
                     [module, targets] { return book(*module, *targets, WorkOrderBooking::Supplier); }, {}, {}});
    paths.push_back({QStringLiteral("  work order: closure"),
                     [module, targets] { return closeWorkOrder(*module, *targets); }, {}, {}});
    paths.push_back({QStringLiteral("  work order: reopening"), [module, targets] { return reopenWorkOrder(*module, *targets); }, {}, {}});
});

} // namespace
