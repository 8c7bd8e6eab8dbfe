#include "DerivedFields.h"

#include "AssetRule.h"
#include "DataModule.h"
#include "MachineStatus.h"

#include <algorithm>
#include <memory>
#include <vector>

MachineStatus MachineStatus::read(Connection &connection, const QString &machineCode)
{
    Query query(connection, QStringLiteral("select MACHINE_STATUS, PRIORITY from WORK_ORDER where STATUS = 'O' and ")
                                + AssetRule::condition(QStringLiteral("\"code_prefix\""), QStringLiteral("CODE")));
    AssetRule::bind(query, QStringLiteral("CODE"), machineCode);
    query.exec();
    MachineStatus status;
    while (query.next())
        status.add(query.value(0), query.value(1));
    return status;
}

namespace {

// The open work orders of the whole plant, sorted by code_prefix, so that the work orders of an
// asset are found as ranges (AssetRule).
struct OpenOrder {
    QString codePrefix;
    QVariant machineStatus, priority;
};

struct OpenOrders {
    std::vector<OpenOrder> orders;

    void read(Connection &connection)
    {
        orders.clear();
        Query query(connection,
                    QStringLiteral("select \"code_prefix\", MACHINE_STATUS, PRIORITY from WORK_ORDER where STATUS = 'O'"));
        query.exec();
        while (query.next())
            orders.push_back({query.value(0).toString(), query.value(1), query.value(2)});
        std::sort(orders.begin(), orders.end(),
                  [](const OpenOrder &a, const OpenOrder &b) { return a.codePrefix < b.codePrefix; });
    }

    MachineStatus statusOf(const QString &code) const
    {
        // The machine's own work orders, then those of the parts below it.
        const AssetRule::Runs runs =
            AssetRule::runsIn(orders.begin(), orders.end(), code, [](const OpenOrder &o) -> const QString & {
                return o.codePrefix;
            });
        MachineStatus status;
        for (auto run : {std::pair{runs.ownFrom, runs.ownTo}, std::pair{runs.belowFrom, runs.belowTo}})
            for (qsizetype i = run.first; i < run.second; ++i)
                status.add(orders[size_t(i)].machineStatus, orders[size_t(i)].priority);
        return status;
    }
};

} // namespace

// The status board's fields of ZQueryMMM: the open work orders of the whole plant are read once
// per open and grouped by machine in memory; a machine row calculated again on its own reads
// its open work orders as they are now.
void defineStatusFields(TDataModule1 &dm)
{
    RecordSet *set = dm.ZQueryMMM;
    set->setReadWhole(true);   // one read of the open work orders serves every machine
    set->addCalculated(QStringLiteral("status"), FieldType::String, 20);
    set->addCalculated(QStringLiteral("wonum"), FieldType::Integer);
    set->addCalculated(QStringLiteral("crit"), FieldType::Integer);
    const int code = set->fieldIndex(QStringLiteral("code"));
    const int status = set->fieldIndex(QStringLiteral("status"));
    const int wonum = set->fieldIndex(QStringLiteral("wonum"));
    const int crit = set->fieldIndex(QStringLiteral("crit"));

    auto open = std::make_shared<OpenOrders>();
    set->setPrepareHandler([open](RecordSet &s) {
        open->orders.clear();
        if (s.batchEnd() > s.batchBegin())
            open->read(s.connection());
    });
    set->setCalcHandler([=](RecordSet &s, int row) {
        const QString machine = s.value(row, code).toString();
        MachineStatus figures;
        if (!machine.isEmpty())
            figures = s.bulkCalculation() ? open->statusOf(machine) : MachineStatus::read(s.connection(), machine);
        s.setCalculatedValue(row, status, figures.status());
        s.setCalculatedValue(row, wonum, figures.wonum);
        s.setCalculatedValue(row, crit, figures.crit);
    });
}
