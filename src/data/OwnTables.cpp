#include "OwnTables.h"

#include "ChangeLogSchema.h"
#include "Connection.h"
#include "DbError.h"
#include "MaintenanceSchema.h"
#include "TableCatalogue.h"

#include <QFile>
#include <QSet>

static void initOwnTablesResources()
{
    Q_INIT_RESOURCE(data);
}

namespace OwnTables {

namespace {

TableDef failedPartHold()
{
    TableDef t;
    t.name = QStringLiteral("FAILED_PART_HOLD");
    t.columns = {{QStringLiteral("CODE_PREFIX"), FieldType::String, 50, true}};
    t.keys = {QStringLiteral("CODE_PREFIX")};
    return t;
}

// Keep in step with attachments.sql: a test compares the catalogue with the database.
TableDef attachment()
{
    using namespace TableCatalogue;
    ColumnDef thumbnail{QStringLiteral("thumbnail"), FieldType::String, 0, false, true};
    ColumnDef content{QStringLiteral("content"), FieldType::String, 0, true, true};
    return def("ATTACHMENT",
               {integer("ID_ATT", true), integer("ID_MCHN", false), integer("ID_LV1", false), integer("ID_LV2", false),
                integer("ID_LV3", false), integer("ID_WO", false), integer("ID_SPP", false), integer("ID_PLAN", false),
                text("name", 255, true), integer("size", true), text("sha256", 64, true), date("A_date", true),
                time("time", true), integer("ID_USER", false), text("added_by", 101, false), thumbnail, content},
               {"ID_ATT"}, true);
}

QString read(const QString &resource)
{
    initOwnTablesResources();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Script delle tabelle del programma non trovato: %1.").arg(resource));
    return QString::fromUtf8(file.readAll());
}

void run(Connection &connection, const Script &script)
{
    for (const QString &statement : Connection::splitScript(read(script.resource)))
        Query(connection, statement).exec();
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

const QVector<Script> &scripts()
{
    static const QVector<Script> all = {
        {QStringLiteral(":/data/changelog.sql"), ChangeLogSchema::tables(), QStringLiteral("il registro delle modifiche")},
        {QStringLiteral(":/data/failed_part_hold.sql"), {failedPartHold()},
         QStringLiteral("la registrazione e la riapertura dei Moduli di Guasto")},
        {QStringLiteral(":/data/maintenance.sql"), MaintenanceSchema::tables(),
         QStringLiteral("la manutenzione preventiva")},
        // After maintenance: a preventive plan can have files too.
        {QStringLiteral(":/data/attachments.sql"), {attachment()}, QStringLiteral("la gestione degli allegati")},
    };
    return all;
}

QVector<TableDef> tables()
{
    QVector<TableDef> all;
    for (const Script &s : scripts())
        all += s.tables;
    return all;
}

QString script()
{
    QString all;
    for (const Script &s : scripts())
        all += read(s.resource) + QLatin1Char('\n');
    return all;
}

void create(Connection &connection)
{
    for (const Script &s : scripts())
        run(connection, s);
    ChangeLogSchema::installTriggers(connection, ChangeLogSchema::staleTables(connection));
}

QSet<QString> present(Connection &connection)
{
    QSet<QString> tables;
    Query q(connection, QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    q.exec();
    while (q.next())
        tables.insert(q.value(0).toString());
    return tables;
}

QStringList missing(Connection &connection)
{
    const QSet<QString> present = OwnTables::present(connection);
    QStringList lacking;
    for (const Script &s : scripts())
        for (const TableDef &t : s.tables)
            if (!present.contains(t.name))
                lacking << t.name;
    return lacking;
}

QString upgrade(Connection &connection)
{
    QStringList lacking, unlogged;
    try {
        lacking = missing(connection);
        unlogged = ChangeLogSchema::staleTables(connection);
        if (lacking.isEmpty() && unlogged.isEmpty())
            return QString();
        connection.commit();   // the statements below stand or fall together, in a transaction of their own
        for (const Script &s : scripts())
            for (const TableDef &t : s.tables)
                if (lacking.contains(t.name)) {
                    run(connection, s);
                    break;
                }
        // The change log's triggers of every table there now, the ones just made included.
        ChangeLogSchema::installTriggers(connection, ChangeLogSchema::staleTables(connection));
        connection.commit();
        return QString();
    } catch (const DbError &e) {
        try {
            connection.rollback();
        } catch (const DbError &) {
        }
        // Another desk may have added them at the same moment.
        try {
            const QStringList still = missing(connection);
            const QStringList stillUnlogged = ChangeLogSchema::staleTables(connection);
            connection.rollback();
            if (still.isEmpty() && stillUnlogged.isEmpty())
                return QString();
            lacking = still;
            unlogged = stillUnlogged;
        } catch (const DbError &) {
        }
        const bool permission = isPermissionError(e);
        const QString why = permission
            ? QStringLiteral("l'utente del database %1 non ha il diritto di creare tabelle. Aprire il database una volta "
                             "con il suo proprietario (o con SYSDBA) per aggiungerle.")
                  .arg(connection.settings().user)
            : QStringLiteral("il database ha risposto:\n%1").arg(e.text());
        if (lacking.isEmpty()) {
            // The tables are there, some triggers of the change log are not (or are older).
            const QString whyTriggers = permission
                ? QStringLiteral("l'utente del database %1 non ha il diritto di modificare i trigger. Aprire il database "
                                 "una volta con il suo proprietario (o con SYSDBA) per aggiornarli.")
                      .arg(connection.settings().user)
                : why;
            return QStringLiteral("Il registro delle modifiche di questo database non è aggiornato per le tabelle %1 e non è "
                                  "stato possibile aggiornarlo: %2\nIl database non è stato modificato. Fino ad allora le "
                                  "modifiche a quelle tabelle non vengono registrate; le altre funzioni del programma sono "
                                  "disponibili.")
                .arg(unlogged.join(QStringLiteral(", ")), whyTriggers);
        }
        QStringList features;
        for (const Script &s : scripts())
            for (const TableDef &t : s.tables)
                if (lacking.contains(t.name)) {
                    features << s.feature;
                    break;
                }
        return QStringLiteral("Le tabelle del programma %1 non sono presenti in questo database e non è stato "
                              "possibile aggiungerle: %2\nIl database non è stato modificato. Senza di esse non è "
                              "disponibile %3; le altre funzioni del programma sono disponibili.")
            .arg(lacking.join(QStringLiteral(", ")), why, features.join(QStringLiteral(" né ")));
    }
}

} // namespace OwnTables
