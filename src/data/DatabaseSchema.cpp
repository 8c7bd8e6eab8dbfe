/*
 * Creates the plant's schema in a Firebird database, measures an open database against it and adds
 * what an older one lacks. The checks read names from the RDB$ system tables and compare them with
 * the table lists of TableCatalogue, OwnTables and ChangeLogSchema and with the triggers named in
 * schema.sql. upgrade ties them together: requireComplete must pass first, then missingOwnTables
 * and staleLogTriggers decide whether addMissing has work. Tables are made before the change log's
 * triggers that sit on them, both there and in create. No result is kept between calls, so each
 * answer reflects what the current transaction sees.
 */
#include "DatabaseSchema.h"

#include "ChangeLogSchema.h"
#include "Connection.h"
#include "DbError.h"
#include "OwnTables.h"
#include "TableCatalogue.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

// Stands outside the namespaces because Q_INIT_RESOURCE declares an external function; expanded
// inside one, it would refer to a namespaced function that does not exist and fail to link.
static void initSchemaResources()
{
    Q_INIT_RESOURCE(data);
}

namespace DatabaseSchema {

namespace {

// The triggers of the open database that are not the engine's own.
struct Trigger {
    QString table;
    bool active = false;
    QString source;   // the start of its source, where the change log's triggers carry their mark
};
QHash<QString, Trigger> presentTriggers(Connection &connection)
{
    QHash<QString, Trigger> triggers;
    // Names are stored padded with blanks, so trim is needed for the lookups by name to match. A
    // null inactive flag counts as 0, that is active. Only the first 80 characters of the source
    // are fetched, so isCurrentTrigger has to find its mark within them.
    Query q(connection, QStringLiteral("select trim(RDB$TRIGGER_NAME), trim(RDB$RELATION_NAME), coalesce(RDB$TRIGGER_INACTIVE, 0), "
                                       "cast(substring(RDB$TRIGGER_SOURCE from 1 for 80) as varchar(80)) from RDB$TRIGGERS "
                                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    q.exec();
    while (q.next())
        triggers.insert(q.value(0).toString(), {q.value(1).toString(), q.value(2).toInt() == 0, q.value(3).toString()});
    return triggers;
}

void run(Connection &connection, const OwnTables::Script &script)
{
    for (const QString &statement : Connection::splitScript(OwnTables::scriptText(script)))
        Query(connection, statement).exec();
}

// Makes the change log's triggers of `tables` in the open transaction.
void installLogTriggers(Connection &connection, const QStringList &tables)
{
    for (const QString &name : tables)
        if (const TableDef *t = ChangeLogSchema::loggedTable(name))
            for (const QString &statement : ChangeLogSchema::triggerStatements(*t))
                Query(connection, statement).exec();
}

bool isPermissionError(const DbError &e)
{
    // The words tested are the database's English ones. "Unsuccessful metadata update" heads other
    // failed DDL as well, such as creating a table that already exists, so it counts only together
    // with "permission".
    const QString t = e.text();
    return t.contains(QLatin1String("no permission"), Qt::CaseInsensitive)
        || t.contains(QLatin1String("not the owner"), Qt::CaseInsensitive)
        || (t.contains(QLatin1String("unsuccessful metadata update"), Qt::CaseInsensitive)
               && t.contains(QLatin1String("permission"), Qt::CaseInsensitive));
}

// Why the own tables `lacking` and the triggers of `unlogged` could not be made, after `e`.
QString upgradeProblem(Connection &connection, const DbError &e, const QStringList &lacking, const QStringList &unlogged)
{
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
    for (const OwnTables::Script &s : OwnTables::scripts())
        for (const TableDef &t : s.tables)
            if (lacking.contains(t.name)) {
                features << s.feature;
                break;
            }
    // One arg call fills the three places in a single pass, so a percent sign in the database's
    // answer inside why is not taken for a place marker.
    return QStringLiteral("Le tabelle del programma %1 non sono presenti in questo database e non è stato "
                          "possibile aggiungerle: %2\nIl database non è stato modificato. Senza di esse non è "
                          "disponibile %3; le altre funzioni del programma sono disponibili.")
        .arg(lacking.join(QStringLiteral(", ")), why, features.join(QStringLiteral(" né ")));
}

// Makes what an older database lacks; throws DbError with the transaction's work undone.
void addMissing(Connection &connection, const QStringList &lacking)
{
    connection.commit();   // the statements below stand or fall together, in a transaction of their own
    // A script runs whole, and once, at its first lacking table; without the break it would run
    // again for the next one and try to make the same tables twice.
    for (const OwnTables::Script &s : OwnTables::scripts())
        for (const TableDef &t : s.tables)
            if (lacking.contains(t.name)) {
                run(connection, s);
                break;
            }
    // The change log's triggers of every table there now, the ones just made included.
    installLogTriggers(connection, staleLogTriggers(connection));
    // Firebird completes part of the DDL work at commit, so this line can fail too; upgrade then
    // rolls back.
    connection.commit();
}

} // namespace

QString script()
{
    initSchemaResources();
    QFile file(QStringLiteral(":/data/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Script dello schema non trovato."));
    return QString::fromUtf8(file.readAll());
}

void create(Connection &connection)
{
    connection.executeScript(script());
    for (const OwnTables::Script &s : OwnTables::scripts())
        run(connection, s);
    // In a new database no log trigger exists yet, so staleLogTriggers names every logged table
    // present. The own scripts have to run before it, since it returns an empty list while the
    // log's tables are missing.
    installLogTriggers(connection, staleLogTriggers(connection));
    connection.commit();
}

QSet<QString> presentTables(Connection &connection)
{
    QSet<QString> tables;
    Query q(connection, QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    q.exec();
    while (q.next())
        tables.insert(q.value(0).toString());
    return tables;
}

QStringList missingObjects(Connection &connection)
{
    QStringList missing;
    const QSet<QString> tables = presentTables(connection);
    const QHash<QString, Trigger> triggers = presentTriggers(connection);
    for (const TableDef &t : TableCatalogue::tables())
        if (!tables.contains(t.name))
            missing << t.name;
    // The script itself is the list of expected triggers, so a trigger added there is checked for
    // without further code. Firebird stores unquoted names in upper case, hence toUpper: "create
    // trigger Abc_Bi" is looked up as ABC_BI. Only the name counts here; a switched-off trigger is
    // still present.
    static const QRegularExpression trigger(QStringLiteral("CREATE\\s+TRIGGER\\s+(\\w+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto it = trigger.globalMatch(script());
    while (it.hasNext()) {
        const QString name = it.next().captured(1).toUpper();
        if (!triggers.contains(name))
            missing << name;
    }
    return missing;
}

QString unfinished(Connection &connection)
{
    const QStringList missing = missingObjects(connection);
    if (!missing.isEmpty())
        return QStringLiteral("mancano %1 tabelle o trigger, fra cui %2")
            .arg(missing.size())
            .arg(missing.mid(0, 3).join(QStringLiteral(", ")));
    // A restore keeps the database shut down, and activates its indexes only at its very end.
    const int shutdown = Query(connection, QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE")).scalar().toInt();
    // Mode 0 means online, and then inactive indexes are not counted, so one switched off by hand
    // in a working database does not make it unfinished. Shut down with 3 inactive indexes gives
    // the message with 3; shut down with none gives an empty answer.
    const int inactive = shutdown == 0 ? 0
        : Query(connection, QStringLiteral("select count(*) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                                           "and coalesce(RDB$INDEX_INACTIVE, 0) <> 0"))
              .scalar()
              .toInt();
    connection.rollback();
    if (inactive > 0)
        return QStringLiteral("è chiuso (shutdown) con %1 indici non ancora attivati: il ripristino che lo "
                              "stava creando non è arrivato alla fine")
            .arg(inactive);
    return QString();
}

bool holdsOnlyPlantTables(Connection &connection)
{
    QSet<QString> plant;
    for (const TableDef &t : TableCatalogue::tables())
        plant.insert(t.name);
    for (const TableDef &t : OwnTables::tables())
        plant.insert(t.name);
    const QSet<QString> present = presentTables(connection);
    connection.rollback();
    // Subset test: plant tables may be lacking, but one unknown name makes it false. An empty
    // database gives true.
    return plant.contains(present);
}

void requireComplete(Connection &connection)
{
    const QStringList missing = missingObjects(connection);
    if (missing.isEmpty())
        return;
    const ConnectionSettings &settings = connection.settings();
    const QString removal = settings.isRemote()
        ? QStringLiteral("Eliminarlo (eseguendo \"DROP DATABASE;\" in \"isql-fb %1\", come utente proprietario o "
                         "SYSDBA) e crearlo di nuovo con cmms --create-database %1, o ripristinarlo da un backup.")
              .arg(settings.database)
        : QStringLiteral("Eliminare il file e crearlo di nuovo: un file locale viene ricreato all'avvio se è quello "
                         "predefinito, altrimenti con cmms --create-database PERCORSO, o ripristinarlo da un backup.");
    throw DbError(QStringLiteral("Il database %1 è incompleto: la sua creazione o il suo ripristino sono stati "
                                 "interrotti (mancano %2 tabelle o trigger, fra cui %3).\n%4")
                      .arg(settings.database)
                      .arg(missing.size())
                      .arg(missing.mid(0, 3).join(QStringLiteral(", ")), removal));
}

QStringList missingOwnTables(Connection &connection)
{
    const QSet<QString> present = presentTables(connection);
    QStringList lacking;
    for (const TableDef &t : OwnTables::tables())
        if (!present.contains(t.name))
            lacking << t.name;
    return lacking;
}

QStringList staleLogTriggers(Connection &connection)
{
    const QSet<QString> present = presentTables(connection);
    // Without the log's own tables there is nothing to write to (upgrade adds them first).
    for (const TableDef &t : ChangeLogSchema::tables())
        if (!present.contains(t.name))
            return {};
    const QHash<QString, Trigger> triggers = presentTriggers(connection);
    QStringList stale;
    for (const TableDef &t : ChangeLogSchema::loggedTables()) {
        if (!present.contains(t.name))
            continue;
        const auto trigger = triggers.constFind(ChangeLogSchema::triggerName(t.name));
        // The cend test must come first, as the others read through the iterator. A trigger with
        // the right name on another table counts as stale too.
        if (trigger == triggers.cend() || trigger->table != t.name || !trigger->active
            || !ChangeLogSchema::isCurrentTrigger(t, trigger->source))
            stale << t.name;
    }
    return stale;
}

Upgrade upgrade(Connection &connection)
{
    // Outside the try, so its DbError reaches the caller instead of becoming upgrade.problem.
    requireComplete(connection);
    Upgrade upgrade;
    QStringList lacking, unlogged;
    try {
        lacking = missingOwnTables(connection);
        unlogged = staleLogTriggers(connection);
        if (!lacking.isEmpty() || !unlogged.isEmpty())
            addMissing(connection, lacking);
    } catch (const DbError &e) {
        // A rollback that fails, for example on a lost connection, is swallowed so that the
        // message can still give e, the first cause.
        try {
            connection.rollback();
        } catch (const DbError &) {
        }
        // Another desk may have added them at the same moment.
        try {
            // The new lists replace the old ones only once both reads and the rollback have
            // succeeded; otherwise the lists from before the failure still serve for the message.
            // If another desk made everything meanwhile, both come back empty, no problem is set
            // and the call ends as a success.
            const QStringList still = missingOwnTables(connection);
            const QStringList stillUnlogged = staleLogTriggers(connection);
            connection.rollback();
            lacking = still;
            unlogged = stillUnlogged;
        } catch (const DbError &) {
        }
        if (!lacking.isEmpty() || !unlogged.isEmpty())
            upgrade.problem = upgradeProblem(connection, e, lacking, unlogged);
    }
    // With only triggers stale, the problem is set while this list stays empty.
    if (!upgrade.problem.isEmpty())
        upgrade.lackingTables = missingOwnTables(connection);
    connection.rollback();   // no transaction held while nothing is under way
    return upgrade;
}

} // namespace DatabaseSchema
