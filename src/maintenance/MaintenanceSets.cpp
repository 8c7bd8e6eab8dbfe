#include "MaintenanceSets.h"

#include "app/Messages.h"
#include "data/DataModule.h"
#include "data/OwnTables.h"
#include "data/RecordSet.h"

#include <QHash>

#include <map>
#include <memory>

namespace MaintenanceSets {

RecordSet *make(QObject *owner, const QString &name, const QString &sql, const QString &table, bool editable)
{
    const TableDef *def = OwnTables::table(table);
    Q_ASSERT(def);
    RecordSet *set = make(owner, name, sql, *def);
    // What a typed number may be (TypedInput gives the limits). An estimated duration is hours of
    // work; a running-hours interval and a counter reading run to tens of thousands of hours, beyond
    // one job's hours, and take a quantity's limit; quantities of parts are quantities.
    static const QHash<QString, TypedInput::Kind> kinds = {
        {QStringLiteral("PM_PLAN.duration"), TypedInput::Kind::Hours},
        {QStringLiteral("PM_PLAN.every_hours"), TypedInput::Kind::Quantity},
        {QStringLiteral("PM_PLAN_PART.quantity"), TypedInput::Kind::Quantity},
        {QStringLiteral("PM_READING.hours"), TypedInput::Kind::Quantity},
    };
    for (const ColumnDef &column : def->columns) {
        const auto kind = kinds.constFind(table + QLatin1Char('.') + column.name);
        if (kind != kinds.constEnd())
            set->fieldDef(column.name).numberKind = *kind;
    }
    if (editable) {
        static std::map<QString, std::unique_ptr<UpdateSql>> updates;
        auto it = updates.find(table);
        if (it == updates.end())
            it = updates.emplace(table, std::make_unique<UpdateSql>(UpdateSql::forTable(QStringLiteral("ZUpdateSQL_") + table, *def)))
                     .first;
        set->setUpdateSql(it->second.get());
    }
    return set;
}

RecordSet *make(QObject *owner, const QString &name, const QString &sql, const TableDef &layout)
{
    auto *set = new RecordSet(DataModule1->ZConnection(), name, sql, owner);
    set->setColumns(layout);
    return set;
}

bool available(TDataModule1 *dm, QWidget *parent)
{
    const QString problem = dm->maintenanceProblem();
    if (problem.isEmpty())
        return true;
    Messages::warning(problem, parent);
    return false;
}

} // namespace MaintenanceSets
