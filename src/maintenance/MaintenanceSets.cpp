/*
 * Creates record sets on the data module's connection, with columns taken from a table definition.
 * The overload given a table name looks the definition up, delegates to the other and, for an
 * editable set, attaches the update statements.
 */
#include "MaintenanceSets.h"

#include "app/Messages.h"
#include "data/DataModule.h"
#include "data/MaintenanceSchema.h"
#include "data/RecordSet.h"

#include <map>
#include <memory>

namespace MaintenanceSets {

RecordSet *make(QObject *owner, const QString &name, const QString &sql, const QString &table, bool editable)
{
    const TableDef *def = MaintenanceSchema::table(table);
    Q_ASSERT(def);
    RecordSet *set = make(owner, name, sql, *def);
    if (editable) {
        // One UpdateSql per table, built on first use and shared by later editable sets. The
        // static map owns it, so the raw pointer given to a set does not depend on any window's
        // lifetime.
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
