/*
 * Keeps the one database connection of the program together with the named record sets that read
 * and edit the plant tables through it. The constructor creates the sets, then gives them display
 * formats, calculated fields and lookups; no data is read until connectTo() has opened the
 * connection. Calculated fields are filled in batches: a prepare handler gathers what a batch of
 * rows needs from other tables, and a row handler then works out each value from it. When the
 * connection drops, an application-wide event filter waits for the user's next click or key,
 * reconnects, sends the session values again and reopens the lists that the loss had closed.
 */
#include "DataModule.h"

#include "DatabaseSchema.h"
#include "DerivedFields.h"
#include "DbError.h"
#include "KeyLists.h"
#include "SafeSums.h"
#include "OwnTables.h"
#include "TableCatalogue.h"

#include <QCoreApplication>
#include <QEvent>
#include <functional>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>

// Set as the last step of the constructor and cleared by the destructor, so it is null whenever no
// module is alive.
TDataModule1 *DataModule1 = nullptr;

// Works without a connection: the sets only receive their SQL text, columns and handlers here. The
// four periods start at zeroDate() and stay there until SetIndicatorPeriod() and
// SetStatisticsPeriod() are called.
TDataModule1::TDataModule1(QObject *parent)
    : QObject(parent),
      m_indicatorStart(zeroDate()), m_indicatorEnd(zeroDate()),
      m_statisticsStart(zeroDate()), m_statisticsEnd(zeroDate())
{
    setObjectName(QStringLiteral("DataModule1"));
    // Chained arg() calls fill the level number first and the parent key second:
    // arg(1).arg("MCHN") gives "select * from LEVEL1 where ID_MCHN = :PARENT", the first-level
    // rows of one machine. Level 2 hangs on ID_LV1 and level 3 on ID_LV2 in the same way.
    const QString levelSql = QStringLiteral("select * from LEVEL%1 where ID_%2 = :PARENT");

    ZQuery_Machine = make(QStringLiteral("ZQuery_Machine"), QStringLiteral("select * from MACHINE"),
                          QStringLiteral("MACHINE"), QStringLiteral("ZUpdateSQL_MACHINE"));
    ZQuery_LEVEL1 = make(QStringLiteral("ZQuery_LEVEL1"), levelSql.arg(1).arg(QStringLiteral("MCHN")),
                         QStringLiteral("LEVEL1"), QStringLiteral("ZUpdateSQL_LEVEL1"));
    ZQuery_LEVEL2 = make(QStringLiteral("ZQuery_LEVEL2"), levelSql.arg(2).arg(QStringLiteral("LV1")),
                         QStringLiteral("LEVEL2"), QStringLiteral("ZUpdateSQL_LEVEL2"));
    ZQuery_LEVEL3 = make(QStringLiteral("ZQuery_LEVEL3"), levelSql.arg(3).arg(QStringLiteral("LV2")),
                         QStringLiteral("LEVEL3"), QStringLiteral("ZUpdateSQL_LEVEL3"));

    // A second chain over the same four tables, with its own rows and its own :PARENT values, so
    // moving through it leaves the first chain alone. It passes the same update names, and make()
    // therefore gives both chains the same UpdateSql objects.
    ZQueryM = make(QStringLiteral("ZQueryM"), QStringLiteral("select * from MACHINE"),
                   QStringLiteral("MACHINE"), QStringLiteral("ZUpdateSQL_MACHINE"));
    ZQueryLV1 = make(QStringLiteral("ZQueryLV1"), levelSql.arg(1).arg(QStringLiteral("MCHN")),
                     QStringLiteral("LEVEL1"), QStringLiteral("ZUpdateSQL_LEVEL1"));
    ZQueryLV2 = make(QStringLiteral("ZQueryLV2"), levelSql.arg(2).arg(QStringLiteral("LV1")),
                     QStringLiteral("LEVEL2"), QStringLiteral("ZUpdateSQL_LEVEL2"));
    ZQueryLV3 = make(QStringLiteral("ZQueryLV3"), levelSql.arg(3).arg(QStringLiteral("LV2")),
                     QStringLiteral("LEVEL3"), QStringLiteral("ZUpdateSQL_LEVEL3"));

    // A third independent chain, followed by one more machine list that has no levels below it.
    ZQueryMM = make(QStringLiteral("ZQueryMM"), QStringLiteral("select * from MACHINE"),
                    QStringLiteral("MACHINE"), QStringLiteral("ZUpdateSQL_MACHINE"));
    ZQueryLV11 = make(QStringLiteral("ZQueryLV11"), levelSql.arg(1).arg(QStringLiteral("MCHN")),
                      QStringLiteral("LEVEL1"), QStringLiteral("ZUpdateSQL_LEVEL1"));
    ZQueryLV22 = make(QStringLiteral("ZQueryLV22"), levelSql.arg(2).arg(QStringLiteral("LV1")),
                      QStringLiteral("LEVEL2"), QStringLiteral("ZUpdateSQL_LEVEL2"));
    ZQueryLV33 = make(QStringLiteral("ZQueryLV33"), levelSql.arg(3).arg(QStringLiteral("LV2")),
                      QStringLiteral("LEVEL3"), QStringLiteral("ZUpdateSQL_LEVEL3"));
    ZQueryMMM = make(QStringLiteral("ZQueryMMM"), QStringLiteral("select * from MACHINE"),
                     QStringLiteral("MACHINE"), QStringLiteral("ZUpdateSQL_MACHINE"));

    ZQuery_WORK_ORDER = make(QStringLiteral("ZQuery_WORK_ORDER"), QStringLiteral("select * from WORK_ORDER"),
                             QStringLiteral("WORK_ORDER"), QStringLiteral("ZUpdateSQL_WORK_ORDER"));
    ZQueryWO_CL = make(QStringLiteral("ZQueryWO_CL"), QStringLiteral("select* from WO_CLOSURE where ID_WO = :CLOID_WO"),
                       QStringLiteral("WO_CLOSURE"), QStringLiteral("ZUpdateSQLWO_CL"));
    ZQuerySPP_C = make(QStringLiteral("ZQuerySPP_C"), QStringLiteral("select * from SPARE_PART_COST where ID_WO = :ID_WO"),
                       QStringLiteral("SPARE_PART_COST"), QStringLiteral("ZUpdateSQLSPP_C"));
    ZQueryOPE_C = make(QStringLiteral("ZQueryOPE_C"), QStringLiteral("select * from OPERATOR_COST where ID_WO = :ID_WO"),
                       QStringLiteral("OPERATOR_COST"), QStringLiteral("ZUpdateSQL_OPE_C"));
    ZQuery_SUP_C = make(QStringLiteral("ZQuery_SUP_C"), QStringLiteral("select * from SUPPLIER_COST where ID_WO = :ID_WO"),
                        QStringLiteral("SUPPLIER_COST"), QStringLiteral("ZUpdateSQL_SUP_C"));

    ZQuery_SPARE_PART = make(QStringLiteral("ZQuery_SPARE_PART"), QStringLiteral("select * from SPARE_PART order by \"code\""),
                             QStringLiteral("SPARE_PART"), QStringLiteral("ZUpdateSQL_SPARE_PART"));
    // Built from the catalogue rather than typed out, so a column added to SPARE_PART there also
    // reaches the two part lists below.
    QStringList allButKind;
    for (const ColumnDef &c : TableCatalogue::table(QStringLiteral("SPARE_PART"))->columns)
        if (c.name != QLatin1String("ELETMECC"))
            allButKind << c.name;
    // The empty update name means that make() attaches no UpdateSql to this set. The same holds
    // for the other sets below that pass none or an empty one.
    ZQuery_SPP_P = make(QStringLiteral("ZQuery_SPP_P"), QStringLiteral("select * from SPARE_PART where ID_SPPTP= :spp_tp"),
                        QStringLiteral("SPARE_PART"), QString(), allButKind);
    ZQuerySPP_P = make(QStringLiteral("ZQuerySPP_P"), QStringLiteral("select * from SPARE_PART where ID_SPPTP= :par"),
                       QStringLiteral("SPARE_PART"), QString(), allButKind);
    ZQuerySPPstat = make(QStringLiteral("ZQuerySPPstat"), QStringLiteral("select * from SPARE_PART"),
                         QStringLiteral("SPARE_PART"), QString(),
                         {QStringLiteral("ID_SPP"), QStringLiteral("ID_SPPTP"), QStringLiteral("code"),
                          QStringLiteral("name"), QStringLiteral("unit_cost"), QStringLiteral("reorder_point"),
                          QStringLiteral("min_reorder"), QStringLiteral("model"), QStringLiteral("quantity")});
    ZQuerySPP_TYPE = make(QStringLiteral("ZQuerySPP_TYPE"), QStringLiteral("select * from SPP_TYPE"),
                          QStringLiteral("SPP_TYPE"), QStringLiteral("ZUpdateSQL_SPP_TYPE"));
    ZQueryADD_PICK = make(QStringLiteral("ZQueryADD_PICK"), QStringLiteral("select * from ADD_PICK order by \"A_date\""),
                          QStringLiteral("ADD_PICK"), QStringLiteral("ZUpdateSQLADD_PICK"));
    ZQuery_PART_VAR = make(QStringLiteral("ZQuery_PART_VAR"), QStringLiteral("select * from PART_VAR where ID_SPP = :ID_SPP"),
                           QStringLiteral("PART_VAR"), QStringLiteral("ZUpdateSQL_PART_VAR"));
    ZQuery_PART_SUPPLY = make(QStringLiteral("ZQuery_PART_SUPPLY"), QStringLiteral("select * from PART_SUPPLY where ID_SPP = :ID_SPP"),
                              QStringLiteral("PART_SUPPLY"), QStringLiteral("ZUpdateSQL_PART_SUPPLY"));
    ZQuery_P_VARIABLE = make(QStringLiteral("ZQuery_P_VARIABLE"), QStringLiteral("select * from P_VARIABLE"),
                             QStringLiteral("P_VARIABLE"), QStringLiteral("ZUpdateSQL_P_VARIABLE"));
    ZQuerySPP_MCHN = make(QStringLiteral("ZQuerySPP_MCHN"), QStringLiteral("select * from SPP_MCHN"),
                          QStringLiteral("SPP_MCHN"), QStringLiteral("ZUpdateSQLSPP_MCHN"));
    ZQuerySPP_LV1 = make(QStringLiteral("ZQuerySPP_LV1"), QStringLiteral("select * from SPP_LV1"),
                         QStringLiteral("SPP_LV1"), QStringLiteral("ZUpdateSQLSPP_LV1"));
    ZQuerySPP_LV2 = make(QStringLiteral("ZQuerySPP_LV2"), QStringLiteral("select * from SPP_LV2"),
                         QStringLiteral("SPP_LV2"), QStringLiteral("ZUpdateSQLSPP_LV2"));
    ZQueryspp_lv3 = make(QStringLiteral("ZQueryspp_lv3"), QStringLiteral("select * from SPP_LV3"),
                         QStringLiteral("SPP_LV3"), QStringLiteral("ZUpdateSQLspp_lv3"));
    ZQuery_SKILL = make(QStringLiteral("ZQuery_SKILL"), QStringLiteral("select * from SKILL"),
                        QStringLiteral("SKILL"), QStringLiteral("ZUpdateSQL_SKILL"));
    ZQuery_OPERATOR = make(QStringLiteral("ZQuery_OPERATOR"), QStringLiteral("select * from OPERATOR"),
                           QStringLiteral("OPERATOR"), QStringLiteral("ZUpdateSQL_OPERATOR"));
    ZQuery_SUPPLIER = make(QStringLiteral("ZQuery_SUPPLIER"), QStringLiteral("select * from SUPPLIER"),
                           QStringLiteral("SUPPLIER"), QStringLiteral("ZUpdateSQL_SUPPLIER"));
    ZQueryEXTRAcost = make(QStringLiteral("ZQueryEXTRAcost"), QStringLiteral("select * from EXTRA_COST"),
                           QStringLiteral("EXTRA_COST"), QStringLiteral("ZUpdateSQLEXTRA_COST"));
    ZQueryBUDGETaddpick = make(QStringLiteral("ZQueryBUDGETaddpick"), QStringLiteral("select * from ADD_PICK"),
                               QStringLiteral("ADD_PICK"));
    // Takes the costs of a span of work order numbers, both ends included; the span is by ID_WO
    // and not by date. The day shown beside each cost comes from the "Lookupdate" lookup.
    ZQueryBUDGETsup = make(QStringLiteral("ZQueryBUDGETsup"),
                           QStringLiteral("select * from SUPPLIER_COST where ID_WO BETWEEN :par1 and :par2"),
                           QStringLiteral("SUPPLIER_COST"));
    ZQueryBUDGETextra = make(QStringLiteral("ZQueryBUDGETextra"), QStringLiteral("select * from EXTRA_COST"),
                             QStringLiteral("EXTRA_COST"), QString(),
                             {QStringLiteral("expense_value"), QStringLiteral("A_date"), QStringLiteral("notes")});
    ZQuerySysUsers = make(QStringLiteral("ZQuerySysUsers"), QStringLiteral("select * from SYSUSERS"),
                          QStringLiteral("SYSUSERS"), QStringLiteral("ZUpdateSQLSysUsers"));

    // Runs while the sets hold just their table columns. Calculated fields are added afterwards
    // and set their own format where they need one.
    for (RecordSet *set : std::as_const(m_sets))
        defineFormats(set);
    // Must come before defineLookups(): several lookups there return "fullname" of
    // ZQuery_OPERATOR, a field that exists only once the calculations have been defined.
    defineCalculations();
    defineLookups();
    // Published last, so code that goes through the global pointer finds every set already built.
    DataModule1 = this;
}

// Deletes the sets itself instead of leaving them to QObject, whose destructor deletes children
// only after the members, m_connection among them, are gone.
TDataModule1::~TDataModule1()
{
    // Every record set made on the data module, the catalogue's and those the areas add, goes
    // before the connection it reads through.
    QSet<RecordSet *> sets(m_sets.cbegin(), m_sets.cend());
    // Collecting into a QSet means that a record set found both in m_sets and among the children
    // is still deleted once only.
    for (RecordSet *set : findChildren<RecordSet *>(Qt::FindDirectChildrenOnly))
        sets.insert(set);
    qDeleteAll(sets);
    m_sets.clear();
    m_connection.close();
    // A module built later may have taken over the global pointer, which must then stay as it is.
    if (DataModule1 == this)
        DataModule1 = nullptr;
}

// Creates a record set, gives it its columns and, if `update` is not empty, the statements that
// write its changes back, then files it under `name` for recordSet(). The destructor deletes it
// through m_sets.
RecordSet *TDataModule1::make(const QString &name, const QString &sql, const QString &tableName,
                              const QString &update, const QStringList &columns)
{
    // `tableName` has to be in the catalogue: the assertion stops debug builds only, and the
    // pointer is dereferenced just below.
    const TableDef *table = TableCatalogue::table(tableName);
    Q_ASSERT(table);
    auto *set = new RecordSet(m_connection, name, sql);
    set->setColumns(*table, columns);
    if (!update.isEmpty()) {
        // One UpdateSql exists per update name, built from the table of the first call that uses
        // it. ZQuery_Machine, ZQueryM, ZQueryMM and ZQueryMMM thus share ZUpdateSQL_MACHINE, so
        // one update name must always go with one table.
        auto it = m_updates.find(update);
        if (it == m_updates.end())
            it = m_updates.emplace(update, std::make_unique<UpdateSql>(UpdateSql::forTable(update, *table))).first;
        // The set gets a plain pointer while m_updates keeps ownership. The object sits behind a
        // unique_ptr, so its address does not change as more entries are added.
        set->setUpdateSql(it->second.get());
    }
    m_sets.insert(name, set);
    return set;
}

// Throws DbError for an unknown name instead of returning null, so callers can use the result
// without testing it. The module keeps ownership.
RecordSet *TDataModule1::recordSet(const QString &name) const
{
    RecordSet *set = m_sets.value(name);
    if (!set)
        throw DbError(QStringLiteral("Insieme di record %1 sconosciuto.").arg(name));
    return set;
}

// Unlike recordSet(), an unknown name gives null here and the caller has to test for it. The
// object still belongs to the module.
const UpdateSql *TDataModule1::updateSql(const QString &name) const
{
    auto it = m_updates.find(name);
    return it == m_updates.end() ? nullptr : it->second.get();
}

// Opens the connection and brings the schema up to date as one step: the caller ends up with both
// done, or with an exception and a closed connection.
void TDataModule1::connectTo(const ConnectionSettings &settings)
{
    // Installed before opening, so the loss handler is already in place when the first statement
    // runs.
    watchLostConnection();
    m_connection.open(settings);
    try {
        // A database made by an earlier version gets the program's own tables now, all or none.
        const DatabaseSchema::Upgrade upgrade = DatabaseSchema::upgrade(m_connection);
        // A problem reported by the upgrade does not make the logon fail. It is kept with the
        // names of the lacking tables, and maintenanceProblem() reports it to the functions that
        // need those tables.
        m_ownTablesProblem = upgrade.problem;
        m_lackingOwnTables = upgrade.lackingTables;
    } catch (...) {
        // Without this close, a failed upgrade would leave an open connection behind a logon that
        // the caller sees as failed.
        m_connection.close();
        throw;
    }
}

// Gives the upgrade's problem text only if at least one table of the PM_PLAN script is lacking. If
// other tables alone are lacking, the result is empty, since maintenance can work without them.
QString TDataModule1::maintenanceProblem() const
{
    for (const TableDef &t : OwnTables::scriptOf(QStringLiteral("PM_PLAN"))->tables)
        if (m_lackingOwnTables.contains(t.name))
            return m_ownTablesProblem;
    return QString();
}

// Sets up three things that work together: the moment each set closes, the event loop level at
// which a loss happens, and the filter that reacts to the user's next action.
void TDataModule1::watchLostConnection()
{
    // connectTo() may run more than once; a second pass would connect every stateChanged handler
    // again.
    if (m_watching)
        return;
    m_watching = true;
    for (RecordSet *set : std::as_const(m_sets))
        connect(set, &RecordSet::stateChanged, this, [this, set](RecordSet::State state) {
            // Stores the connection's call counter, not a clock time. reconnectIfLost() compares
            // it with lostFrom() and lostAt() to tell sets closed by the loss from sets closed
            // before or after it. A later close of the same set overwrites the earlier value.
            if (state == RecordSet::Inactive)
                m_closedAt.insert(set, m_connection.callTicks());
        });
    // Remembers how deeply event loops were nested when the loss struck, so eventFilter() can tell
    // a message box opened by the failing action from a fresh action.
    m_connection.setLossHandler([this] { m_lostLevel = QThread::currentThread()->loopLevel(); });
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

// Sees every event of the application, because it is installed on the application object.
// Returning true swallows the event, so the click or key never reaches its widget.
bool TDataModule1::eventFilter(QObject *watched, QEvent *event)
{
    // m_reconnecting keeps input that arrives while reconnectIfLost() is at work from starting a
    // second attempt inside the first.
    if (m_connection.isLost() && !m_reconnecting) {
        // Example: a statement fails in a click handler at loop level 1, so m_lostLevel is 1. The
        // message box it opens runs its own loop at level 2, and 2 <= 1 is false, so the keys that
        // close the box pass through. The next click in the window comes at level 1 and starts the
        // reconnection.
        const QEvent::Type type = event->type();
        // A new action of the user; input inside a message box that the failing action opened
        // belongs to that action.
        if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress)
            && QThread::currentThread()->loopLevel() <= m_lostLevel) {
            // The action goes on only on a connection that is back with nothing lost: after a
            // message (the server still silent, or the window's work gone) the user decides anew.
            if (!reconnectIfLost() || m_connection.lostWork())
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Returns true if the connection is usable at the end, which includes the case where it was never
// lost. Otherwise it reconnects, restores the session values, reopens the interrupted lists and
// tells the outcome by a signal.
bool TDataModule1::reconnectIfLost()
{
    if (!m_connection.isLost())
        return true;
    m_reconnecting = true;
    QString why;
    const bool back = m_connection.reconnect(&why);
    // Session values go first, so that they are already in place when the lists below are read
    // again.
    if (back) {
        // The new attachment knows nothing of the old one's context (who is logged in).
        for (auto it = m_session.cbegin(); it != m_session.cend() && !m_connection.isLost(); ++it) {
            // A DbError on one value does not keep the remaining ones from being sent. If the
            // cause is another loss, the loop condition ends the loop.
            try {
                applySessionContext(it.key());
            } catch (const DbError &) {
            }
        }
        // The lists that the work cut short closed and could not read again, as they were; not
        // those closed after the loss (a window that went away).
        const quint64 from = m_connection.lostFrom(), to = m_connection.lostAt();
        for (RecordSet *set : std::as_const(m_sets)) {
            const auto closed = m_closedAt.constFind(set);
            // The span includes `from` and excludes `to`. With from = 10 and to = 15, a set closed
            // at tick 12 is opened again, while one closed at 9 or at 15 stays closed. Sets that
            // are active, or that were never seen closing, are skipped too.
            if (set->isActive() || closed == m_closedAt.cend() || *closed < from || *closed >= to)
                continue;
            // A list that cannot be read stays closed and the next one is tried. Only a renewed
            // loss ends the loop, as every further open would fail as well.
            try {
                set->open();
            } catch (const DbError &) {
                if (m_connection.isLost())
                    break;
            }
        }
    } else {
        // The failed attempt counts as a new loss at the present loop level, so the next click or
        // key at this level or a shallower one tries again.
        m_lostLevel = QThread::currentThread()->loopLevel();
    }
    // Cleared before the signals go out: a slot may run an event loop of its own, and the filter
    // has to be working again by then.
    m_reconnecting = false;
    // Exactly one signal is sent for a clear outcome. If the connection came back and was lost
    // again during the restoring, neither is sent and the caller learns it from the false result.
    if (!back)
        emit stillLost(why);
    else if (!m_connection.isLost())
        emit reconnected(m_connection.lostWork());
    return back && !m_connection.isLost();
}

// Sets a USER_SESSION variable of the database session and remembers it in m_session, from where
// reconnectIfLost() sends it again on a new attachment. A null value forgets the name.
void TDataModule1::setSessionContext(const QString &name, const QVariant &value)
{
    if (value.isNull())
        m_session.remove(name);
    else
        m_session.insert(name, value);
    // Runs after m_session has changed, because applySessionContext() takes the value from there;
    // a name just removed is sent as null, which clears the variable in the database.
    applySessionContext(name);
}

// Sends the remembered value of one name to the database. It serves both setSessionContext() and
// the restoring after a reconnection.
void TDataModule1::applySessionContext(const QString &name)
{
    // Session values outlive the transaction (a rollback keeps them).
    const bool started = !m_connection.inTransaction();
    Query q(m_connection, QStringLiteral("select rdb$set_context('USER_SESSION', :NAME, :VALUE) from rdb$database"));
    q.bind(QStringLiteral("NAME"), name);
    // Context variables hold text, so the value travels as a string: the number 7 is sent as "7".
    q.bind(QStringLiteral("VALUE"), m_session.contains(name) ? QVariant(m_session.value(name).toString()) : QVariant());
    // The select needs a transaction and begins one if none is open. Only in that case is it
    // rolled back afterwards; a transaction the caller already had open must keep its pending
    // work.
    q.scalar();
    if (started)
        m_connection.rollback();
}

// Only stores the dates; no record set is read or calculated again here.
void TDataModule1::SetIndicatorPeriod(const QDate &start, const QDate &end)
{
    m_indicatorStart = start;
    m_indicatorEnd = end;
}

void TDataModule1::SetStatisticsPeriod(const QDate &start, const QDate &end)
{
    m_statisticsStart = start;
    m_statisticsEnd = end;
}

// ---- formats ---------------------------------------------------------------------------------

void TDataModule1::defineFormats(RecordSet *set)
{
    // Listed by table because the same column name can mean different things elsewhere. The map is
    // static and is built once, at the first call.
    static const QHash<QString, QStringList> money = {
        {QStringLiteral("WORK_ORDER"), {QStringLiteral("SUPCOST"), QStringLiteral("OPECOST"), QStringLiteral("SPPCOST")}},
        {QStringLiteral("SPARE_PART_COST"), {QStringLiteral("COST")}},
        {QStringLiteral("OPERATOR_COST"), {QStringLiteral("COST")}},
        {QStringLiteral("SUPPLIER_COST"), {QStringLiteral("COST")}},
        {QStringLiteral("SPARE_PART"), {QStringLiteral("unit_cost")}},
        {QStringLiteral("ADD_PICK"), {QStringLiteral("PRICE")}},
        {QStringLiteral("OPERATOR"), {QStringLiteral("hourly_cost"), QStringLiteral("extra_cost")}},
        {QStringLiteral("EXTRA_COST"), {QStringLiteral("expense_value")}},
    };
    const QString table = set->table()->name;
    // A table without an entry gives an empty list and the loop does nothing. hasField() is needed
    // because some sets are made with a part of their table's columns only.
    for (const QString &f : money.value(table)) {
        if (set->hasField(f)) {
            set->fieldDef(f).format = DisplayFormat::Money;
            set->fieldDef(f).numberKind = TypedInput::Kind::Money;
        }
    }
    // What a typed number may be in the other number columns (TypedInput gives the limits).
    static const QHash<QString, TypedInput::Kind> kinds = {
        {QStringLiteral("QUANTITY"), TypedInput::Kind::Quantity},
        {QStringLiteral("quantity"), TypedInput::Kind::Quantity},
        {QStringLiteral("reorder_point"), TypedInput::Kind::Quantity},
        {QStringLiteral("min_reorder"), TypedInput::Kind::Quantity},
        {QStringLiteral("hours"), TypedInput::Kind::Hours},
        {QStringLiteral("extra_time"), TypedInput::Kind::Hours},
        {QStringLiteral("criticality"), TypedInput::Kind::Measure},
    };
    // Matches by column name in any table, so the type is tested too: a column of the same name
    // that is not a Double keeps its own kind. Names are case-sensitive, which is why both
    // QUANTITY and quantity are listed.
    for (auto it = kinds.constBegin(); it != kinds.constEnd(); ++it)
        if (set->hasField(it.key()) && set->fieldDef(it.key()).type == FieldType::Double)
            set->fieldDef(it.key()).numberKind = it.value();
    // The type test matters because a name such as "time" alone does not prove that the column
    // holds a time of day.
    for (const QString &f : {QStringLiteral("start_time"), QStringLiteral("end_time"), QStringLiteral("time")}) {
        if (set->hasField(f) && set->fieldDef(f).type == FieldType::Time) {
            set->fieldDef(f).format = DisplayFormat::HourMinute;
            set->fieldDef(f).editMask = QStringLiteral("!90:00;1;_");
        }
    }
    // No hasField() test here, nor for the two cost tables below: each has a single record set,
    // made without a column list. A narrowed set on one of them would need the test.
    if (table == QLatin1String("OPERATOR"))
        set->fieldDef(QStringLiteral("mobile_phone")).editMask = QStringLiteral("0000000000;1;_");
    if (table == QLatin1String("OPERATOR_COST")) {
        for (const QString &f : {QStringLiteral("hours"), QStringLiteral("extra_time")}) {
            set->fieldDef(f).format = DisplayFormat::Digits;
            set->fieldDef(f).digits = 2;
        }
        // A new row starts with zero extra time instead of null.
        set->fieldDef(QStringLiteral("extra_time")).defaultValue = 0.0;
    }
    if (table == QLatin1String("SPARE_PART_COST")) {
        set->fieldDef(QStringLiteral("QUANTITY")).format = DisplayFormat::Digits;
        set->fieldDef(QStringLiteral("QUANTITY")).digits = 3;
    }
    // The database's column default of a new part's stock.
    if (table == QLatin1String("SPARE_PART") && set->hasField(QStringLiteral("quantity")) && set->isEditable())
        set->fieldDef(QStringLiteral("quantity")).defaultValue = 0.0;
}

// ---- lookups ---------------------------------------------------------------------------------

void TDataModule1::defineLookups()
{
    // Adds a field `name` to `set`: the value of `key` in the current row is searched in column
    // `inKey` of the set `in`, and the matching row supplies `result`. For a cost row with ID_OP
    // 7, "LookupHOURCOST" shows the hourly_cost of operator 7.
    auto lookup = [](RecordSet *set, const char *name, const char *key, RecordSet *in, const char *inKey,
                     const char *result) {
        set->addLookup(QLatin1String(name), QLatin1String(key), in, QLatin1String(inKey), QLatin1String(result));
    };
    lookup(ZQuery_OPERATOR, "lookuptypename", "ID_SK", ZQuery_SKILL, "ID_SK", "name");

    lookup(ZQueryWO_CL, "Lookupstart_date", "ID_WO", ZQuery_WORK_ORDER, "ID_WO", "start_date");
    lookup(ZQueryWO_CL, "Lookupstart_time", "ID_WO", ZQuery_WORK_ORDER, "ID_WO", "start_time");
    lookup(ZQueryWO_CL, "lookupcode_prefix", "ID_WO", ZQuery_WORK_ORDER, "ID_WO", "code_prefix");

    lookup(ZQueryOPE_C, "LookupEXTRACOST", "ID_OP", ZQuery_OPERATOR, "ID_OP", "extra_cost");
    lookup(ZQueryOPE_C, "LookupHOURCOST", "ID_OP", ZQuery_OPERATOR, "ID_OP", "hourly_cost");
    // "fullname" is itself a calculated field of ZQuery_OPERATOR and not a column of the table.
    lookup(ZQueryOPE_C, "LookupNAME_ope", "ID_OP", ZQuery_OPERATOR, "ID_OP", "fullname");

    lookup(ZQuery_SUP_C, "LookUpname", "ID_SUP", ZQuery_SUPPLIER, "ID_SUP", "name");
    lookup(ZQuery_SUP_C, "Lookupphone", "ID_SUP", ZQuery_SUPPLIER, "ID_SUP", "phone");
    lookup(ZQuery_SUP_C, "Lookupmobile", "ID_SUP", ZQuery_SUPPLIER, "ID_SUP", "mobile_phone");
    lookup(ZQuery_SUP_C, "Lookupemail", "ID_SUP", ZQuery_SUPPLIER, "ID_SUP", "e_mail");
    lookup(ZQuery_SUP_C, "Lookupfax", "ID_SUP", ZQuery_SUPPLIER, "ID_SUP", "fax");

    lookup(ZQuerySPP_C, "LookupID_type", "ID_SPP", ZQuery_SPARE_PART, "ID_SPP", "ID_SPPTP");
    // A lookup built on a lookup: the part gives its type id through "LookupID_type", and that id
    // finds the type's name. The line that defines "LookupID_type" therefore stands first.
    lookup(ZQuerySPP_C, "LookupNAME_type", "LookupID_type", ZQuerySPP_TYPE, "ID_SPPTP", "name");
    lookup(ZQuerySPP_C, "LookupCOST_spp", "ID_SPP", ZQuery_SPARE_PART, "ID_SPP", "unit_cost");
    lookup(ZQuerySPP_C, "LookupNAME_spp", "ID_SPP", ZQuery_SPARE_PART, "ID_SPP", "name");
    lookup(ZQuerySPP_C, "LookupModel", "ID_SPP", ZQuery_SPARE_PART, "ID_SPP", "model");

    lookup(ZQuery_PART_SUPPLY, "LookupSUP_name", "ID_SUP", ZQuery_SUPPLIER, "ID_SUP", "name");

    lookup(ZQueryADD_PICK, "LookupID_type", "ID_SPP", ZQuery_SPARE_PART, "ID_SPP", "ID_SPPTP");
    lookup(ZQueryADD_PICK, "LookupName_type", "LookupID_type", ZQuerySPP_TYPE, "ID_SPPTP", "name");
    // Reads ZQuery_SPP_P, which holds the parts of the one type bound to :spp_tp, whereas the
    // other part lookups of this set go to the full list in ZQuery_SPARE_PART.
    lookup(ZQueryADD_PICK, "lookupSPPquantity", "ID_SPP", ZQuery_SPP_P, "ID_SPP", "quantity");
    lookup(ZQueryADD_PICK, "LookupOPE_name", "ID_OP", ZQuery_OPERATOR, "ID_OP", "fullname");
    lookup(ZQueryADD_PICK, "LookupSPP_name", "ID_SPP", ZQuery_SPARE_PART, "ID_SPP", "name");
    lookup(ZQueryADD_PICK, "lookunit_cost", "ID_SPP", ZQuery_SPARE_PART, "ID_SPP", "unit_cost");

    lookup(ZQuery_PART_VAR, "LookupVAR_name", "ID_VAR", ZQuery_P_VARIABLE, "ID_VAR", "name");
    lookup(ZQuery_PART_VAR, "LookupVAR_symbol", "ID_VAR", ZQuery_P_VARIABLE, "ID_VAR", "symbol");

    // The four sets of installed parts need the same lookups and differ only in these values. The
    // type field's name is part of the row because the last set spells it "LookupType_id", and
    // machines show "code" where levels show "code_prefix".
    const struct { RecordSet *set; const char *typeId; const char *asset; RecordSet *in; const char *result; } installed[] = {
        {ZQuerySPP_MCHN, "LookupType_ID", "ID_MCHN", ZQueryM, "code"},
        {ZQuerySPP_LV1, "LookupType_ID", "ID_LV1", ZQueryLV1, "code_prefix"},
        {ZQuerySPP_LV2, "LookupType_ID", "ID_LV2", ZQueryLV2, "code_prefix"},
        {ZQueryspp_lv3, "LookupType_id", "ID_LV3", ZQueryLV3, "code_prefix"},
    };
    for (const auto &i : installed) {
        lookup(i.set, "LookupSPP", "ID_SPP", ZQuery_SPARE_PART, "ID_SPP", "name");
        // Has to precede "LookupType_name", which uses this field as its key. `asset` serves twice
        // further down, as the key in the set and as the key column of the set searched.
        lookup(i.set, i.typeId, "ID_SPP", ZQuery_SPARE_PART, "ID_SPP", "ID_SPPTP");
        lookup(i.set, "LookupType_name", i.typeId, ZQuerySPP_TYPE, "ID_SPPTP", "name");
        lookup(i.set, "lookupcode_prefix", i.asset, i.in, i.asset, i.result);
    }

    lookup(ZQuerySPPstat, "Type_name", "ID_SPPTP", ZQuerySPP_TYPE, "ID_SPPTP", "name");
    lookup(ZQueryBUDGETaddpick, "lookupsppname", "ID_SPP", ZQuery_SPARE_PART, "ID_SPP", "name");
    lookup(ZQueryEXTRAcost, "LookupOPEname", "ID_OP", ZQuery_OPERATOR, "ID_OP", "fullname");
    lookup(ZQueryBUDGETsup, "LookupSUPname", "ID_SUP", ZQuery_SUPPLIER, "ID_SUP", "name");
    // The cost takes its date from the start of its work order.
    lookup(ZQueryBUDGETsup, "Lookupdate", "ID_WO", ZQuery_WORK_ORDER, "ID_WO", "start_date");
}

// ---- calculated fields -----------------------------------------------------------------------

QString TDataModule1::fullName(const QVariant &firstName, const QVariant &secondName)
{
    // A null second name counts as empty and leaves the joining blank: "Anna" becomes "Anna ". The
    // cut at 50 matches the length of the "fullname" field and the substring in its SQL form, and
    // the three must change together.
    return (firstName.toString() + QLatin1Char(' ') + secondName.toString()).left(50);
}

// Turns the movement code into the word shown. Null and unknown codes give an empty text, as does
// the else branch of the SQL case for "CalcADDPICK"; a new code has to be added in both places.
QString TDataModule1::movementKind(const QVariant &addPick)
{
    const QString kind = addPick.toString();
    if (kind == QLatin1String("P"))
        return QStringLiteral("Prelievo");
    if (kind == QLatin1String("A"))
        return QStringLiteral("Inserimento");
    return QString();
}

// The same pairing for work orders: these words must stay equal to those in the SQL of
// "Lookupstatus", and codes other than O and C give an empty text.
QString TDataModule1::statusText(const QVariant &status)
{
    const QString s = status.toString();
    if (s == QLatin1String("O"))
        return QStringLiteral("APERTO");
    if (s == QLatin1String("C"))
        return QStringLiteral("CHIUSO");
    return QString();
}

namespace {

// Reads the rows of `selectWhere` (a statement ending in the key column, as in "select ID_WO,
// \"end_date\" from WO_CLOSURE where ID_WO") for the keys of `field` the batch being prepared
// holds. Keys that lie close together (a list read in key or day order) are read as one range;
// scattered keys (the work orders of one asset over ten years) are read by lists of keys, as
// their range would read most of the table.
void readBatchKeys(const RecordSet &set, const QString &field, const QString &selectWhere,
                   const std::function<void(const Query &)> &row)
{
    // Resolved once, so the loop over the batch does not search the field by name for every row.
    const int f = set.fieldIndex(field);
    QVector<int> keys;
    keys.reserve(set.batchEnd() - set.batchBegin());
    for (int r = set.batchBegin(); r < set.batchEnd(); ++r) {
        const QVariant v = set.value(r, f);
        if (!v.isNull())
            keys << v.toInt();
    }
    // Also protects the step below, where minmax_element on an empty list would give iterators
    // that must not be dereferenced.
    if (keys.isEmpty())
        return;
    const auto [low, high] = std::minmax_element(keys.cbegin(), keys.cend());
    // Allows a range about four times as wide as the number of keys, plus 64. For 100 keys the
    // limit is 464: keys from 1000 to 1300 are read as one range, keys from 1 to 5000 by lists.
    // The qint64 arithmetic keeps the difference of two distant int keys from overflowing.
    if (qint64(*high) - *low < 4 * qint64(keys.size()) + 64) {
        Query query(set.connection(), selectWhere + QStringLiteral(" between :LO and :HI"));
        query.bind(QStringLiteral("LO"), *low).bind(QStringLiteral("HI"), *high).exec();
        // A range also returns rows whose keys lie between those of the batch without belonging to
        // it, so `row` has to cope with keys nobody asked for.
        while (query.next())
            row(query);
        return;
    }
    readByKeyLists(set.connection(), selectWhere, QVector<QVariant>(keys.cbegin(), keys.cend()), 128, row);
}

} // namespace

// Most fields here are defined twice: as SQL, with {column} standing for a column of the row, for
// sorting and finding in the database, and as a handler that computes the value shown. The two
// must agree, or a list would be sorted by something other than what it displays.
void TDataModule1::defineCalculations()
{
    // In SQL, joining text with null gives null, so without coalesce an operator lacking a second
    // name would have no full name at all.
    ZQuery_OPERATOR->addCalculated(QStringLiteral("fullname"), FieldType::String, 50).sql =
        QStringLiteral("substring({first_name} || ' ' || coalesce({second_name}, '') from 1 for 50)");
    ZQuery_OPERATOR->setCalcHandler([](RecordSet &set, int row) {
        set.setCalculatedValue(row, QStringLiteral("fullname"),
                               fullName(set.value(row, QStringLiteral("first_name")),
                                        set.value(row, QStringLiteral("second_name"))));
    });

    ZQueryADD_PICK->addCalculated(QStringLiteral("CalcADDPICK"), FieldType::String, 20).sql =
        QStringLiteral("case {ADDPICK} when 'P' then 'Prelievo' when 'A' then 'Inserimento' else '' end");
    ZQueryADD_PICK->setCalcHandler([](RecordSet &set, int row) {
        set.setCalculatedValue(row, QStringLiteral("CalcADDPICK"),
                               movementKind(set.value(row, QStringLiteral("ADDPICK"))));
    });

    // Work orders: status in words, total cost and closing day. The closing days of a batch of
    // rows come from one query over its keys.
    ZQuery_WORK_ORDER->addCalculated(QStringLiteral("Lookupstatus"), FieldType::String, 20).sql =
        QStringLiteral("case {STATUS} when 'O' then 'APERTO' when 'C' then 'CHIUSO' else '' end");
    {
        FieldDef &total = ZQuery_WORK_ORDER->addCalculated(QStringLiteral("calcTOTAL"), FieldType::Double);
        total.format = DisplayFormat::Money;
        // A null cost counts as 0: 10, null and 5 give 15. Without coalesce the single null would
        // make the whole total null.
        total.sql = SafeSums::add({QStringLiteral("coalesce({SUPCOST}, 0)"), QStringLiteral("coalesce({SPPCOST}, 0)"),
                                   QStringLiteral("coalesce({OPECOST}, 0)")});
    }
    ZQuery_WORK_ORDER->addCalculated(QStringLiteral("LookupDATEEND"), FieldType::Date).sql =
        QStringLiteral("select c.\"end_date\" from WO_CLOSURE c where c.ID_WO = {ID_WO}");
    // Shared by the two handlers below: the prepare handler fills it and the calc handler reads
    // it. Each holds a shared_ptr, so the map lives as long as either of them.
    auto closingDays = std::make_shared<QHash<int, QDate>>();
    ZQuery_WORK_ORDER->setPrepareHandler([closingDays](RecordSet &set) {
        // Starts afresh for every batch, so the map does not grow with the list and no closing day
        // of an earlier reading survives.
        closingDays->clear();
        closingDays->reserve(set.batchEnd() - set.batchBegin());
        readBatchKeys(set, QStringLiteral("ID_WO"), QStringLiteral("select ID_WO, \"end_date\" from WO_CLOSURE where ID_WO"),
                      [&](const Query &query) { closingDays->insert(query.value(0).toInt(), query.value(1).toDate()); });
    });
    {
        RecordSet *w = ZQuery_WORK_ORDER;
        // Indexes are looked up once and captured by value, as the handler runs for every row.
        // This has to follow the addCalculated() calls above, since three of the indexes belong to
        // the fields they add.
        const int status = w->fieldIndex(QStringLiteral("STATUS")), id = w->fieldIndex(QStringLiteral("ID_WO"));
        const int sup = w->fieldIndex(QStringLiteral("SUPCOST")), spp = w->fieldIndex(QStringLiteral("SPPCOST")),
                  ope = w->fieldIndex(QStringLiteral("OPECOST"));
        // The trailing underscore keeps the variable from hiding the function statusText(), which
        // the handler calls.
        const int statusText_ = w->fieldIndex(QStringLiteral("Lookupstatus")),
                  total = w->fieldIndex(QStringLiteral("calcTOTAL")),
                  dateEnd = w->fieldIndex(QStringLiteral("LookupDATEEND"));
        w->setCalcHandler([=](RecordSet &set, int row) {
            set.setCalculatedValue(row, statusText_, statusText(set.value(row, status)));
            set.setCalculatedValue(row, total,
                                   SafeSums::addAmounts({set.value(row, sup).toDouble(), set.value(row, spp).toDouble(),
                                                         set.value(row, ope).toDouble()}));
            const QVariant key = set.value(row, id);
            QVariant end;
            // A row without a key yet cannot have a closure, so its closing day stays null.
            if (!key.isNull()) {
                if (set.bulkCalculation()) {
                    // An order missing from the map has no closure row, and its date stays empty.
                    auto it = closingDays->constFind(key.toInt());
                    if (it != closingDays->constEnd())
                        end = *it;
                } else {
                    // One row calculated again (posted, edited, refreshed): what the closure
                    // table holds now, not what it held when the list was read.
                    Query query(set.connection(),
                                QStringLiteral("select \"end_date\" from WO_CLOSURE where ID_WO = :ID_WO"));
                    query.bind(QStringLiteral("ID_WO"), key);
                    end = query.scalar();
                }
            }
            set.setCalculatedValue(row, dateEnd, end);
        });
    }

    // Average purchase price over all receipts of each part. The first batch of the catalogue
    // reads the receipts of its own parts by key; a later, larger batch of the same reading has
    // every part's receipts added up in one pass over the movements, which serves the rest of it.
    // Neither the sums nor the form the database sorts and finds by can fail on a huge stored
    // quantity or price (SafeSums): such a receipt must not lock every window that lists the parts.
    {
        FieldDef &average = ZQuery_SPARE_PART->addCalculated(QStringLiteral("average_cost"), FieldType::Double);
        average.format = DisplayFormat::Money;
        average.sql = SafeSums::Products::averageQuery(QStringLiteral("ADD_PICK a"),
                                                       QStringLiteral("a.ADDPICK = 'A' and a.ID_SPP = {ID_SPP}"),
                                                       QStringLiteral("a.QUANTITY"), QStringLiteral("a.PRICE"));
    }
    // Both SQL fragments are built once and copied into the handlers, so the batch reading and the
    // single-row reading use the same sums and the same test for outliers.
    const QString receiptSums = SafeSums::Products::columns(QStringLiteral("QUANTITY"), QStringLiteral("PRICE"));
    const QString outlier = SafeSums::Products::outlier(QStringLiteral("QUANTITY"), QStringLiteral("PRICE"));
    // What the prepare handler hands to the calc handler: the purchase sums by ID_SPP, and the
    // number of the reading they belong to. Sums of another reading must not be reused, as
    // movements may have been added since.
    struct Gathered {
        QHash<int, SafeSums::Products> parts;
        quint64 reading = 0;
        bool whole = false;   // every part's receipts, for the rest of this reading
    };
    auto receipts = std::make_shared<Gathered>();
    ZQuery_SPARE_PART->setPrepareHandler([receipts, receiptSums, outlier](RecordSet &set) {
        // Both tests are needed: `whole` alone would keep old sums after the list is read again,
        // and the reading number alone would accept sums gathered for the first batch only.
        if (receipts->whole && receipts->reading == set.reading())
            return;
        // Everything is reset before any query runs, so an exception further down leaves `whole`
        // false and the next batch gathers anew.
        receipts->parts.clear();
        receipts->whole = false;
        receipts->reading = set.reading();
        // The sums of the movements that `where` keeps, then their rare outlier rows one by one.
        auto gather = [&](const QString &where, const std::function<void(Query &)> &bind) {
            Query query(set.connection(), QStringLiteral("select ID_SPP + 0, %1 from ADD_PICK where ADDPICK = 'A'%2 group by 1")
                                              .arg(receiptSums, where));
            // `bind` fills the parameters that `where` contains. It is called for both statements
            // because both include the same condition.
            bind(query);
            query.exec();
            bool outliers = false;
            while (query.next()) {
                SafeSums::Products &sums = receipts->parts[query.value(0).toInt()];
                // Column 0 holds the part's id, so the sums begin at column 1; the single-row
                // query further down has no id and begins at 0.
                sums.addSums(query, 1);
                outliers = outliers || sums.hasOutliers();
            }
            // The second statement runs only if some part reported outliers, so normal data costs
            // one query.
            if (!outliers)
                return;
            Query rows(set.connection(), QStringLiteral("select ID_SPP, QUANTITY, PRICE from ADD_PICK where ADDPICK = 'A'%1 and %2")
                                             .arg(where, outlier));
            bind(rows);
            rows.exec();
            // Adds the outlier rows to the parts' existing sums.
            while (rows.next())
                receipts->parts[rows.value(0).toInt()].addRow(rows.value(1), rows.value(2));
        };
        constexpr int ByKey = 256;   // a batch this small is read by key
        const int id = set.fieldIndex(QStringLiteral("ID_SPP"));
        // Only a batch that starts at row 0 and has at most 256 rows is read by key. With batches
        // 0 to 200 and 200 to 900, the first asks for its own parts, and the second reads all
        // movements and sets `whole`, so later batches return at once.
        if (set.batchEnd() - set.batchBegin() <= ByKey && set.batchBegin() == 0) {
            // There are always 256 placeholders, so the statement text is the same for every batch
            // size.
            QStringList places;
            for (int i = 0; i < ByKey; ++i)
                places << QStringLiteral(":P%1").arg(i);
            QVariant any;
            // Finds the first key that is not null, to fill the places left over. If there is
            // none, nothing is gathered.
            for (int r = set.batchBegin(); r < set.batchEnd() && any.isNull(); ++r)
                any = set.value(r, id);
            if (any.isNull())
                return;
            gather(QStringLiteral(" and ID_SPP in (%1)").arg(places.join(QLatin1String(", "))), [&](Query &query) {
                for (int i = 0; i < ByKey; ++i) {
                    const int r = set.batchBegin() + i;
                    // With 40 parts, P0 to P39 take their keys and P40 to P255 repeat `any`. A
                    // repeated value in an IN list does not return its rows twice, so the sums
                    // stay right.
                    const QVariant key = r < set.batchEnd() ? set.value(r, id) : QVariant();
                    query.bind(QStringLiteral("P%1").arg(i), key.isNull() ? any : key);
                }
            });
            return;
        }
        // "+ 0" keeps the optimizer off the ID_SPP index: walking the index in key order reads
        // the movement pages again and again, a scan and sort reads each once.
        gather(QString(), [](Query &) {});
        // Set only after the full pass has succeeded, since from here on later batches of this
        // reading rely on it.
        receipts->whole = true;
    });
    ZQuery_SPARE_PART->setCalcHandler([receipts, receiptSums, outlier](RecordSet &set, int row) {
        const QVariant id = set.value(row, QStringLiteral("ID_SPP"));
        // Stays 0 for a row that has no ID_SPP yet.
        double average = 0;
        if (!id.isNull()) {
            SafeSums::Products sums;
            if (set.bulkCalculation()) {
                // value() gives an empty Products for a part without receipts and, unlike
                // operator[], adds no entry to the map.
                sums = receipts->parts.value(id.toInt());
            } else {
                // One row calculated again: the receipts as they stand now.
                Query query(set.connection(), QStringLiteral("select %1 from ADD_PICK "
                                                             "where ADDPICK = 'A' and ID_SPP = :ID_SPP").arg(receiptSums));
                query.bind(QStringLiteral("ID_SPP"), id).exec();
                // Without a group by, the sums come back as one row, even for a part that has no
                // receipts.
                if (query.next())
                    sums.addSums(query, 0);
                // The same two steps as in the batch reading, so a part shows the same average
                // whichever way it was calculated.
                if (sums.hasOutliers()) {
                    Query rows(set.connection(), QStringLiteral("select QUANTITY, PRICE from ADD_PICK where ADDPICK = 'A' "
                                                                "and ID_SPP = :ID_SPP and %1").arg(outlier));
                    rows.bind(QStringLiteral("ID_SPP"), id).exec();
                    while (rows.next())
                        sums.addRow(rows.value(0), rows.value(1));
                }
            }
            average = sums.average();
        }
        set.setCalculatedValue(row, QStringLiteral("average_cost"), average);
    });

    defineIndicatorFields(*this);
    defineStatusFields(*this);
    defineStatisticsFields(*this);

    {
        FieldDef &cost = ZQueryBUDGETaddpick->addCalculated(QStringLiteral("cost"), FieldType::Double);
        cost.format = DisplayFormat::Money;
        cost.sql = SafeSums::product(QStringLiteral("coalesce({PRICE}, 0)"), QStringLiteral("coalesce({QUANTITY}, 0)"));
    }
    ZQueryBUDGETaddpick->setCalcHandler([](RecordSet &set, int row) {
        set.setCalculatedValue(row, QStringLiteral("cost"),
                               set.value(row, QStringLiteral("PRICE")).toDouble()
                                   * set.value(row, QStringLiteral("QUANTITY")).toDouble());
    });
}
