#include "MaintenanceSchema.h"

#include "Connection.h"
#include "DbError.h"

#include <QFile>
#include <QSet>

#include <algorithm>

static void initMaintenanceResources()
{
    Q_INIT_RESOURCE(data);
}

namespace MaintenanceSchema {

namespace {

ColumnDef integer(const char *name, bool required) { return {QString::fromLatin1(name), FieldType::Integer, 0, required}; }
ColumnDef real(const char *name, bool required) { return {QString::fromLatin1(name), FieldType::Double, 0, required}; }
ColumnDef text(const char *name, int size, bool required) { return {QString::fromLatin1(name), FieldType::String, size, required}; }
ColumnDef date(const char *name, bool required) { return {QString::fromLatin1(name), FieldType::Date, 0, required}; }
ColumnDef time(const char *name, bool required) { return {QString::fromLatin1(name), FieldType::Time, 0, required}; }

constexpr bool Req = true;
constexpr bool Opt = false;

TableDef def(const char *name, QVector<ColumnDef> columns, QStringList keys, bool generatedKey)
{
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.columns = std::move(columns);
    t.keys = std::move(keys);
    t.generatedKey = generatedKey;
    return t;
}

// Keep in step with maintenance.sql: a test compares this list with the database.
QVector<TableDef> build()
{
    return {
        def("PM_PLAN",
            {integer("ID_PLAN", Req), integer("ID_MCHN", Req), text("code_prefix", 50, Req), text("title", 255, Req),
             text("description", 3200, Opt), integer("ID_SK", Req), real("duration", Opt), integer("every", Opt),
             text("unit", 1, Opt), real("every_hours", Opt), date("from_date", Req), real("from_hours", Opt),
             text("SUSPENDED", 1, Req)},
            {"ID_PLAN"}, true),
        def("PM_TASK", {integer("ID_PLAN", Req), integer("position", Req), text("text", 255, Req)},
            {"ID_PLAN", "position"}, false),
        def("PM_PLAN_PART", {integer("ID_PLAN", Req), integer("ID_SPP", Req), real("quantity", Req)},
            {"ID_PLAN", "ID_SPP"}, false),
        def("PM_READING",
            {integer("ID_READING", Req), integer("ID_MCHN", Req), date("A_date", Req), real("hours", Req),
             real("total_hours", Req), text("REPLACED", 1, Req)},
            {"ID_READING"}, true),
        def("PM_EXECUTION",
            {integer("ID_EXEC", Req), integer("ID_PLAN", Req), integer("occurrence", Req), date("due_date", Opt),
             date("A_date", Req), time("time", Req), real("hours", Opt), text("notes", 3200, Opt), integer("ID_WO", Opt),
             real("OPECOST", Req), real("SPPCOST", Req)},
            {"ID_EXEC"}, true),
        def("PM_EXEC_OPERATOR", {integer("ID_EXEC", Req), integer("ID_OP", Req), real("hours", Req), real("COST", Req)},
            {"ID_EXEC", "ID_OP"}, false),
        def("PM_EXEC_TASK",
            {integer("ID_EXEC", Req), integer("position", Req), text("text", 255, Req), text("DONE", 1, Req)},
            {"ID_EXEC", "position"}, false),
        def("PM_EXEC_PART",
            {integer("ID_EXEC", Req), integer("ID_SPP", Req), real("QUANTITY", Req), real("COST", Req),
             integer("ID_ADDPCK", Req)},
            {"ID_EXEC", "ID_SPP"}, false),
        def("PM_DUE",
            {integer("ID_PLAN", Req), integer("ID_MCHN", Req), text("machine", 8, Opt), text("code_prefix", 50, Req),
             text("title", 255, Req), text("skill", 100, Opt), integer("ID_SK", Opt), text("interval", 60, Opt),
             date("last_date", Opt), date("due_date", Opt), integer("days_left", Opt), real("hours_left", Opt),
             integer("occurrence", Req), text("state", 40, Opt)},
            {"ID_PLAN"}, false),
    };
}

bool isPermissionError(const DbError &e)
{
    const QString t = e.text();
    return t.contains(QLatin1String("no permission"), Qt::CaseInsensitive)
        || t.contains(QLatin1String("not the owner"), Qt::CaseInsensitive)
        || (t.contains(QLatin1String("unsuccessful metadata update"), Qt::CaseInsensitive)
               && t.contains(QLatin1String("permission"), Qt::CaseInsensitive));
}

} // namespace

const QVector<TableDef> &tables()
{
    static const QVector<TableDef> all = build();
    return all;
}

const TableDef *table(const QString &name)
{
    const QVector<TableDef> &all = tables();
    auto it = std::find_if(all.cbegin(), all.cend(), [&name](const TableDef &t) { return t.name == name; });
    return it == all.cend() ? nullptr : &*it;
}

QString script()
{
    initMaintenanceResources();
    QFile file(QStringLiteral(":/data/maintenance.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Script delle tabelle della manutenzione preventiva non trovato."));
    return QString::fromUtf8(file.readAll());
}

void create(Connection &connection)
{
    for (const QString &statement : Connection::splitScript(script()))
        Query(connection, statement).exec();
}

bool isPresent(Connection &connection)
{
    QSet<QString> names;
    Query q(connection, QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$RELATION_NAME starting with 'PM_'"));
    q.exec();
    while (q.next())
        names.insert(q.value(0).toString());
    for (const TableDef &t : tables())
        if (!names.contains(t.name))
            return false;
    return true;
}

QString upgrade(Connection &connection)
{
    try {
        if (isPresent(connection))
            return QString();
        connection.commit();   // the statements below stand or fall together, in a transaction of their own
        create(connection);
        connection.commit();
        return QString();
    } catch (const DbError &e) {
        try {
            connection.rollback();
        } catch (const DbError &) {
        }
        // Another desk may have added them at the same moment.
        try {
            const bool present = isPresent(connection);
            connection.rollback();
            if (present)
                return QString();
        } catch (const DbError &) {
        }
        const QString why = isPermissionError(e)
            ? QStringLiteral("l'utente del database %1 non ha il diritto di creare tabelle. Aprire il database una volta "
                             "con il suo proprietario (o con SYSDBA) per aggiungerle.")
                  .arg(connection.settings().user)
            : QStringLiteral("il database ha risposto:\n%1").arg(e.text());
        return QStringLiteral("Le tabelle della manutenzione preventiva non sono presenti in questo database e non è stato "
                              "possibile aggiungerle: %1\nIl database non è stato modificato; le altre funzioni del "
                              "programma sono disponibili.")
            .arg(why);
    }
}

} // namespace MaintenanceSchema
