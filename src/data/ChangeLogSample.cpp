/*
 * Fills the change log with an invented history that agrees with the records a plant already
 * holds. History reads the plant's tables and derives the changes that would have led to them;
 * Writer gathers these in memory and inserts them in order of time at each flush(). The work goes
 * month by month, because the running stock and prices in History are right only if movements
 * arrive in date order, starting from stockAtStart(). Choices that look random come from draw(),
 * which keeps no state, so the order of the calls does not alter them.
 */
#include "ChangeLogSample.h"

#include "ChangeLogSchema.h"
#include "Connection.h"

#include <QHash>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace ChangeLogSample {

namespace {

// A value as the triggers write it (ChangeLogSchema): a null QString is NULL.
QString logText(const QVariant &v)
{
    // A null QString stays distinct from an empty one: flush() binds the first as NULL and the
    // second as text.
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Whole numbers are written without a decimal part: 12.0 gives "12", while 12.5 gives
        // "12.5". The limit keeps the conversion to qint64 well inside its range.
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 16);
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        // Firebird keeps times to a ten-thousandth of a second and Qt to a thousandth, so a fourth
        // digit is added: 08:12 becomes "08:12:00.0000".
        return v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char('0');
    default:
        return v.toString();
    }
}

// One field of a change, its values already in the log's text form. A null `before` means there
// was no earlier value, a null `after` that none is left, as in a deletion.
struct Field {
    QString name;
    QString before, after;
};

// A change waiting in memory. It holds the user as an index, so an id given to that user later,
// but before flush(), still reaches the row.
struct Change {
    QDate date;
    int msecs = 0;
    // The number of the add() call; it settles the order of changes that share a moment.
    int order = 0;
    QString table;
    QString key;
    char operation = 'I';
    int user = 0;   // index into Writer::users
    std::vector<Field> fields;
};

struct User {
    QVariant id;
    QString name;   // empty: another program, with the database's account
};

// A number from 0 to 1 that depends only on the seed and what is asked about.
double draw(quint32 seed, quint64 what, quint64 id)
{
    // The three inputs are folded into one word, then shifted and multiplied so that neighbouring
    // ids give unrelated numbers. The arithmetic is unsigned, so overflow simply wraps.
    quint64 x = (quint64(seed) << 32) ^ (what * 0x9E3779B97F4A7C15ull) ^ (id + 0x632BE59BD9B4E019ull);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    // The top 53 bits are kept, as many as a double holds exactly. The result can be 0 but never
    // 1, and minutes() and pick() depend on that to stay within their upper limit.
    return double(x >> 11) / double(1ull << 53);
}

// A whole number from `from` to `to`, both included. With 2 and 15 there are 14 values: a unit of
// 0.5 gives 2 + 7 = 9, and one just below 1 gives 15.
int minutes(double unit, int from, int to) { return from + int(unit * (to - from + 1)); }

// Gathers changes with add() in whatever order they are found and writes them with flush() in
// order of time. The three insert statements are made once and bound again for each row. `users`
// has to be filled before the first flush(), which looks up each change's user in it.
class Writer {
public:
    Writer(Connection &connection, quint32 seed)
        : m_c(connection),
          m_seed(seed),
          m_header(connection, QStringLiteral("insert into CHANGE_LOG (ID_CHANGE, CHANGE_DATE, CHANGE_TIME, ID_USER, USER_NAME, "
                                              "DB_USER, TABLE_NAME, ROW_KEY, OPERATION, TRANSACTION_ID) "
                                              "values (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)")),
          m_field(connection, QStringLiteral("insert into CHANGE_LOG_FIELD (ID_CHANGE, FIELD, OLD_VALUE, NEW_VALUE) "
                                             "values (?, ?, ?, ?)")),
          m_text(connection, QStringLiteral("insert into CHANGE_LOG_TEXT (ID_CHANGE, FIELD, OLD_TEXT, NEW_TEXT) "
                                            "values (?, ?, ?, ?)"))
    {
        // The account of this connection, stored in DB_USER for every change, whoever the change
        // is attributed to.
        m_account = Query(connection, QStringLiteral("select current_user from rdb$database")).scalar().toString();
    }

    std::vector<User> users;

    // A moment of `date`: `msecs` from midnight, kept within the day.
    void add(const QDate &date, int msecs, const QString &table, const QString &key, char operation, int user,
             std::vector<Field> fields = {})
    {
        Change c;
        c.date = date;
        // 86,399,999 is the last millisecond of a day. A change found 30 minutes after 23:50 is
        // thus logged at 23:59:59.999 and keeps its date, instead of passing to the next day.
        c.msecs = std::clamp(msecs, 0, 86399999);
        c.order = m_order++;
        c.table = table;
        c.key = key;
        c.operation = operation;
        c.user = user;
        c.fields = std::move(fields);
        m_pending.push_back(std::move(c));
    }

    // Writes what was gathered up to `upTo` (the rest waits for a later call), in the order of
    // its moments.
    void flush(const QDate &upTo)
    {
        // Ids are handed out in this order, so a higher id means a later or equal moment.
        // std::sort does not keep equal elements in place; `order` does that, and so a closure's
        // status change stays ahead of its totals.
        std::sort(m_pending.begin(), m_pending.end(), [](const Change &a, const Change &b) {
            return std::tie(a.date, a.msecs, a.order) < std::tie(b.date, b.msecs, b.order);
        });
        // The list is sorted, so everything from the first later date onwards can wait. This lets
        // once() add changes for the whole period before the first month is written.
        const auto end = std::find_if(m_pending.begin(), m_pending.end(), [&upTo](const Change &c) { return c.date > upTo; });
        for (auto it = m_pending.begin(); it != end; ++it) {
            const Change &c = *it;
            const int id = nextId();
            const User &u = users[size_t(c.user)];
            // An empty name stands for a change made without login: both the user's id and name
            // become NULL, and only the database account tells who wrote it.
            m_header.bind(0, id)
                .bind(1, c.date)
                .bind(2, QTime::fromMSecsSinceStartOfDay(c.msecs))
                .bind(3, u.name.isEmpty() ? QVariant() : u.id)
                .bind(4, u.name.isEmpty() ? QVariant() : QVariant(u.name))
                .bind(5, m_account)
                .bind(6, c.table)
                .bind(7, c.key)
                .bind(8, QString(QLatin1Char(c.operation)));
            m_header.exec();
            // The values go in after the header row whose id they carry. A creation has no fields,
            // so it leaves the header alone.
            for (const Field &f : c.fields) {
                m_field.bind(0, id)
                    .bind(1, f.name)
                    .bind(2, f.before.isNull() ? QVariant() : QVariant(f.before.left(255)))
                    .bind(3, f.after.isNull() ? QVariant() : QVariant(f.after.left(255)));
                m_field.exec();
                // Values are cut to 255 characters in CHANGE_LOG_FIELD. If either side is longer,
                // both go in full into CHANGE_LOG_TEXT as well: for a text of 300 characters the
                // first table holds 255 and the second all 300.
                if (f.before.size() > 255 || f.after.size() > 255) {
                    m_text.bind(0, id)
                        .bind(1, f.name)
                        .bind(2, f.before.isNull() ? QVariant() : QVariant(f.before))
                        .bind(3, f.after.isNull() ? QVariant() : QVariant(f.after));
                    m_text.exec();
                }
            }
            ++m_written;
        }
        m_pending.erase(m_pending.begin(), end);
    }

    int written() const { return m_written; }
    double draw(quint64 what, quint64 id) const { return ChangeLogSample::draw(m_seed, what, id); }

private:
    // Takes ids from the generator in blocks, which saves a query for each change. gen_id gives
    // the value after the increase: from 100 it returns 8292, and the ids 101 to 8292 are handed
    // out here. The starting values, 1 and 0, make the first call fetch a block. Ids left over
    // from the last block are not used, so the numbering may have gaps.
    int nextId()
    {
        if (m_next > m_last) {
            const int block = 8192;
            m_last = Query(m_c, QStringLiteral("select gen_id(GEN_CHANGE_LOG, %1) from rdb$database").arg(block))
                         .scalar()
                         .toLongLong();
            m_next = m_last - block + 1;
        }
        return int(m_next++);
    }

    Connection &m_c;
    quint32 m_seed;
    Query m_header, m_field, m_text;
    QString m_account;
    std::vector<Change> m_pending;
    int m_order = 0;
    int m_written = 0;
    qint64 m_next = 1, m_last = 0;
};

QString key(const QVariant &a) { return a.toString(); }
QString key(const QVariant &a, const QVariant &b) { return ChangeLogSchema::rowKey({a.toString(), b.toString()}); }

// Milliseconds from midnight, with 8:00 in place of a missing time: 10:30 plus 5 minutes gives
// 10:35, and no time plus 5 gives 8:05. The result may pass midnight; Writer::add() brings it back
// within the day.
int msecsOf(const QVariant &time, int plusMinutes)
{
    const QTime t = time.toTime();
    return (t.isValid() ? t.msecsSinceStartOfDay() : 8 * 3600000) + plusMinutes * 60000;
}

// What each kind of draw is about.
enum What : quint64 { WhoOpens = 1, OpensAfter, WhoCloses, ClosesAfter, WhoMoves, WhoRecords, LaterDescription,
                      DescriptionAfter, EditDay, EditTime, EditPick };

// Turns the plant's rows into the changes that would have produced them. The range methods take
// both end dates as included and have to be called on consecutive ranges, each day once, since
// movements() carries stock and prices from one range to the next.
class History {
public:
    History(Connection &c, Writer &w, const QDate &first, const QDate &last)
        : m_c(c), m_w(w), m_first(first), m_last(last)
    {
        // The colleague's account existed for two months of the period, when it is long enough.
        if (first.daysTo(last) >= 90) {
            // The account covers days 12 to 72 after the first. With at least 90 days in the
            // period, its removal on day 73 falls inside it too.
            m_colleagueFrom = first.addDays(12);
            m_colleagueTo = first.addDays(72);
        }
    }

    // Indexes into Writer::users; write() fills that list in this same order, so the two have to
    // change together.
    enum { Admin, Plain, Colleague, Other };

    // The plant's user who did something of `what` on row `id` on `date`.
    int who(What what, quint64 id, const QDate &date, double adminShare) const
    {
        // Within the colleague's dates, 30% of the rows go to the colleague. The rest is split by
        // a second draw under another number (`what` + 100): using `u` again would leave only
        // values from 0.3 up and so spoil adminShare.
        const double u = m_w.draw(what, id);
        // In a shorter period both dates are unset. An unset QDate sorts before any valid one, so
        // the second comparison fails and the colleague is never picked.
        if (date >= m_colleagueFrom && date <= m_colleagueTo && u < 0.3)
            return Colleague;
        return m_w.draw(what + 100, id) < adminShare ? Admin : Plain;
    }

    void stockAtStart()
    {
        // The stock of each part just before the period: receipts ('A') add and other movements
        // subtract. Parts without earlier movements are absent and later read as 0.
        Query stock(m_c, QStringLiteral("select ID_SPP, sum(iif(ADDPICK = 'A', QUANTITY, -QUANTITY)) from ADD_PICK "
                                        "where \"A_date\" < ? group by ID_SPP"));
        stock.bind(0, m_first).exec();
        while (stock.next())
            m_stock.insert(stock.value(0).toInt(), stock.value(1).toDouble());
        Query price(m_c, QStringLiteral("select ID_SPP, PRICE from ADD_PICK where ADDPICK = 'A' and \"A_date\" < ? "
                                        "order by ID_SPP, \"A_date\", \"time\", ID_ADDPCK"));
        price.bind(0, m_first).exec();
        // Rows of a part come oldest first and each insert replaces the one before, so the price
        // of its last receipt remains.
        while (price.next())
            m_price.insert(price.value(0).toInt(), price.value(1));
    }

    void workOrders(const QDate &a, const QDate &b)
    {
        Query q(m_c, QStringLiteral("select ID_WO, \"start_date\", \"start_time\", \"description\" from WORK_ORDER "
                                    "where \"start_date\" between ? and ?"));
        q.bind(0, a).bind(1, b).exec();
        QVector<int> opened;
        // The moment each work order was opened, for the bookings below.
        QHash<int, std::pair<QDate, int>> at;
        while (q.next()) {
            const int id = q.value(0).toInt();
            const QDate day = q.value(1).toDate();
            // The opening is logged 2 to 15 minutes after the start the record states.
            const int ms = msecsOf(q.value(2), minutes(m_w.draw(OpensAfter, id), 2, 15));
            const int user = who(WhoOpens, id, day, 0.35);
            m_w.add(day, ms, QStringLiteral("WORK_ORDER"), key(id), 'I', user);
            opened << id;
            at.insert(id, {day, ms});
            const QString description = q.value(3).toString();
            // About a fifth of the work orders that have a description get it in a second change,
            // 40 to 180 minutes later and by the same user, going from NULL to the present text.
            if (!description.isEmpty() && m_w.draw(LaterDescription, id) < 0.2)
                m_w.add(day, ms + minutes(m_w.draw(DescriptionAfter, id), 40, 180) * 60000, QStringLiteral("WORK_ORDER"),
                        key(id), 'U', user, {{QStringLiteral("description"), QString(), description}});
        }
        // The bookings of the work orders opened, as the work starts.
        const struct {
            const char *table, *item;
        } costs[] = {{"SPARE_PART_COST", "ID_SPP"}, {"OPERATOR_COST", "ID_OP"}, {"SUPPLIER_COST", "ID_SUP"}};
        for (const auto &cost : costs) {
            // The same dates select the work orders here as above, so `at` has an entry for each
            // booking's work order.
            Query rows(m_c, QStringLiteral("select r.ID_WO, r.%1 from %2 r join WORK_ORDER w on w.ID_WO = r.ID_WO "
                                           "where w.\"start_date\" between ? and ?")
                                .arg(QLatin1String(cost.item), QLatin1String(cost.table)));
            rows.bind(0, a).bind(1, b).exec();
            int n = 0;
            while (rows.next()) {
                const int wo = rows.value(0).toInt();
                const auto when = at.value(wo);
                // Bookings are spread after the opening in steps of 7 minutes: the first row read
                // comes 20 minutes later, the second 27, the ninth 76, the tenth 20 again. who()
                // gets the same arguments as for the opening, so it names the same user.
                m_w.add(when.first, when.second + (20 + 7 * (n++ % 9)) * 60000, QLatin1String(cost.table),
                        key(wo, rows.value(1)), 'I', who(WhoOpens, wo, when.first, 0.35));
            }
        }
    }

    // A closure leaves up to three changes at the same moment and by the same user: the status
    // from O to C, the cost totals, then the WO_CLOSURE row. They are added in that order and
    // flush() keeps it.
    void closures(const QDate &a, const QDate &b)
    {
        Query q(m_c, QStringLiteral("select c.ID_WO, c.\"end_date\", c.\"end_time\", w.SPPCOST, w.SUPCOST, w.OPECOST "
                                    "from WO_CLOSURE c join WORK_ORDER w on w.ID_WO = c.ID_WO "
                                    "where c.\"end_date\" between ? and ?"));
        q.bind(0, a).bind(1, b).exec();
        while (q.next()) {
            const int id = q.value(0).toInt();
            const QDate day = q.value(1).toDate();
            const int ms = msecsOf(q.value(2), minutes(m_w.draw(ClosesAfter, id), 1, 10));
            const int user = who(WhoCloses, id, day, 0.7);
            m_w.add(day, ms, QStringLiteral("WORK_ORDER"), key(id), 'U', user,
                    {{QStringLiteral("STATUS"), QStringLiteral("O"), QStringLiteral("C")}});
            // Totals start from "0", so only those that moved are listed: with 120.5, 0 and 40 the
            // change holds SPPCOST and OPECOST. A NULL total reads as 0 and is left out, and with
            // nothing to list there is no change at all.
            std::vector<Field> totals;
            const char *names[] = {"SPPCOST", "SUPCOST", "OPECOST"};
            for (int k = 0; k < 3; ++k)
                if (q.value(3 + k).toDouble() != 0)
                    totals.push_back({QLatin1String(names[k]), QStringLiteral("0"), logText(q.value(3 + k))});
            if (!totals.empty())
                m_w.add(day, ms, QStringLiteral("WORK_ORDER"), key(id), 'U', user, std::move(totals));
            m_w.add(day, ms, QStringLiteral("WO_CLOSURE"), key(id), 'I', user);
        }
    }

    // Each movement is logged twice: as the update of the part's quantity, and as the new ADD_PICK
    // row. The query's date order matters, because every quantity before is the quantity after of
    // the part's previous movement.
    void movements(const QDate &a, const QDate &b)
    {
        Query q(m_c, QStringLiteral("select ID_ADDPCK, ID_SPP, \"A_date\", \"time\", QUANTITY, ADDPICK, PRICE from ADD_PICK "
                                    "where \"A_date\" between ? and ? order by \"A_date\", \"time\", ID_ADDPCK"));
        q.bind(0, a).bind(1, b).exec();
        while (q.next()) {
            const int id = q.value(0).toInt(), part = q.value(1).toInt();
            const QDate day = q.value(2).toDate();
            // Up to 90 seconds after the movement's own time. The 50 added to WhoMoves gives this
            // draw a number of its own, apart from the one that picks the user.
            const int ms = msecsOf(q.value(3), 0) + int(m_w.draw(WhoMoves + 50, id) * 90000);
            const bool receipt = q.value(5).toString() == QLatin1String("A");
            const double quantity = q.value(4).toDouble();
            // With 10 in stock, a receipt of 5 logs "10" to "15", and a pick of 3 after it logs
            // "15" to "12".
            const double before = m_stock.value(part), after = before + (receipt ? quantity : -quantity);
            m_stock.insert(part, after);
            std::vector<Field> fields{{QStringLiteral("quantity"), logText(before), logText(after)}};
            if (receipt) {
                const QVariant old = m_price.value(part);
                // The cost is logged only when a receipt changes it. A part without an earlier
                // price has a null `old`, so its first receipt logs a change from NULL.
                if (old.isNull() || old.toDouble() != q.value(6).toDouble())
                    fields.push_back({QStringLiteral("unit_cost"), logText(old), logText(q.value(6))});
                m_price.insert(part, q.value(6));
            }
            const int user = who(WhoMoves, quint64(id), day, 0.3);
            m_w.add(day, ms, QStringLiteral("SPARE_PART"), key(part), 'U', user, std::move(fields));
            m_w.add(day, ms, QStringLiteral("ADD_PICK"), key(id), 'I', user);
        }
    }

    void preventive(const QDate &a, const QDate &b)
    {
        // The day, time and user of each execution, so that its operators, tasks and parts are
        // logged as one piece of work with it.
        QHash<int, std::tuple<QDate, int, int>> at;
        {
            Query q(m_c, QStringLiteral("select ID_EXEC, \"A_date\", \"time\" from PM_EXECUTION where \"A_date\" between ? and ?"));
            q.bind(0, a).bind(1, b).exec();
            while (q.next()) {
                const int id = q.value(0).toInt();
                const QDate day = q.value(1).toDate();
                const int ms = msecsOf(q.value(2), minutes(m_w.draw(WhoRecords + 50, id), 5, 30));
                const int user = who(WhoRecords, id, day, 0.2);
                at.insert(id, {day, ms, user});
                m_w.add(day, ms, QStringLiteral("PM_EXECUTION"), key(id), 'I', user);
            }
        }
        const struct {
            const char *table, *item;
        } children[] = {{"PM_EXEC_OPERATOR", "ID_OP"}, {"PM_EXEC_TASK", "\"position\""}, {"PM_EXEC_PART", "ID_SPP"}};
        for (const auto &child : children) {
            Query q(m_c, QStringLiteral("select r.ID_EXEC, r.%1 from %2 r join PM_EXECUTION e on e.ID_EXEC = r.ID_EXEC "
                                        "where e.\"A_date\" between ? and ?")
                             .arg(QLatin1String(child.item), QLatin1String(child.table)));
            q.bind(0, a).bind(1, b).exec();
            while (q.next()) {
                const auto when = at.value(q.value(0).toInt());
                m_w.add(std::get<0>(when), std::get<1>(when), QLatin1String(child.table), key(q.value(0), q.value(1)), 'I',
                        std::get<2>(when));
            }
        }
        Query readings(m_c, QStringLiteral("select ID_READING, \"A_date\" from PM_READING where \"A_date\" between ? and ?"));
        readings.bind(0, a).bind(1, b).exec();
        while (readings.next()) {
            const int id = readings.value(0).toInt();
            const QDate day = readings.value(1).toDate();
            // Readings have a date only, so they are placed between 7:00 and 8:00. Adding 2^40 to
            // the id keeps them apart from executions, which use the same kind of draw: reading 5
            // and execution 5 may have different users.
            m_w.add(day, (7 * 60 + minutes(m_w.draw(WhoRecords + 60, id), 0, 60)) * 60000, QStringLiteral("PM_READING"), key(id),
                    'I', who(WhoRecords, quint64(id) + (1ull << 40), day, 0.2));
        }
        Query extra(m_c, QStringLiteral("select ID_EXCOST, \"A_date\" from EXTRA_COST where \"A_date\" between ? and ?"));
        extra.bind(0, a).bind(1, b).exec();
        while (extra.next()) {
            const int id = extra.value(0).toInt();
            // Extra costs are placed between 15:00 and 17:00 and are always the administrator's.
            m_w.add(extra.value(1).toDate(), (15 * 60 + minutes(m_w.draw(WhoRecords + 70, id), 0, 120)) * 60000,
                    QStringLiteral("EXTRA_COST"), key(id), 'I', Admin);
        }
    }

    // Changes made by hand now and then, each ending at what the plant holds now.
    void edits(const QDate &a, const QDate &b)
    {
        for (QDate day = a; day <= b; day = day.addDays(1)) {
            // Days are counted from the start of the period, not of the range, so cutting it into
            // months does not move the edits. One day in nine has one: days 4, 13, 22 and 31 take
            // the four cases in turn, and day 40 starts over.
            const quint64 n = quint64(m_first.daysTo(day));
            if (n % 9 != 4)
                continue;
            const int ms = (10 * 60 + minutes(m_w.draw(EditTime, n), 0, 7 * 60)) * 60000;
            switch ((n / 9) % 4) {
            case 0: {   // a part moved to another shelf
                const auto row = pick(QStringLiteral("SPARE_PART"), QStringLiteral("ID_SPP, \"A_position\""), n);
                // The earlier shelf is invented from the day's number: day 4 gives "SCAFFALE E
                // RIPIANO 5". A part without a position is passed over.
                if (!row.isEmpty() && !row.at(1).isNull())
                    m_w.add(day, ms, QStringLiteral("SPARE_PART"), key(row.at(0)), 'U', Admin,
                            {{QStringLiteral("A_position"),
                              QStringLiteral("SCAFFALE %1 RIPIANO %2").arg(QChar(QLatin1Char(char('A' + n % 8)))).arg(1 + n % 5),
                              row.at(1).toString()}});
                break;
            }
            case 1: {   // a reorder level raised
                const auto row = pick(QStringLiteral("SPARE_PART"), QStringLiteral("ID_SPP, \"reorder_point\""), n);
                // From 2 up, the earlier level, one lower, is still at least 1.
                if (!row.isEmpty() && row.at(1).toDouble() >= 2)
                    m_w.add(day, ms, QStringLiteral("SPARE_PART"), key(row.at(0)), 'U', Admin,
                            {{QStringLiteral("reorder_point"), logText(row.at(1).toDouble() - 1), logText(row.at(1))}});
                break;
            }
            case 2: {   // a supplier's new telephone
                const auto row = pick(QStringLiteral("SUPPLIER"), QStringLiteral("ID_SUP, \"phone\""), n);
                if (!row.isEmpty() && !row.at(1).isNull()) {
                    QString old = row.at(1).toString();
                    // The earlier number differs in its last character only, a digit three higher
                    // that wraps at ten: 8 becomes 1. If that character is not a digit,
                    // digitValue() is -1 and the result is 2.
                    if (!old.isEmpty())
                        old[old.size() - 1] = QChar(QLatin1Char(char('0' + (old.back().digitValue() + 3 + 10) % 10)));
                    m_w.add(day, ms, QStringLiteral("SUPPLIER"), key(row.at(0)), 'U', Admin,
                            {{QStringLiteral("phone"), old, row.at(1).toString()}});
                }
                break;
            }
            default: {   // a plan's interval brought closer to what the machine needs
                const auto row = pick(QStringLiteral("PM_PLAN"), QStringLiteral("ID_PLAN, \"every\""), n);
                // The earlier interval is one unit longer than the present one, so the edit
                // shortens it.
                if (!row.isEmpty() && !row.at(1).isNull())
                    m_w.add(day, ms, QStringLiteral("PM_PLAN"), key(row.at(0)), 'U', Admin,
                            {{QStringLiteral("every"), logText(row.at(1).toInt() + 1), logText(row.at(1))}});
                break;
            }
            }
        }
    }

    // What happened once in the period.
    void once(Writer &w, const QVariant &plainUserId, bool accounts)
    {
        // In a period too short to have a day 30, the change falls on its last day; days 45 and 60
        // below are limited in the same way.
        const QDate day30 = m_first.addDays(std::min(30, int(m_first.daysTo(m_last))));
        // The user changed the password.
        if (accounts && plainUserId.isValid())
            w.add(day30, 8 * 3600000 + 12 * 60000, QStringLiteral("SYSUSERS"), key(plainUserId), 'U', Plain,
                  {{QStringLiteral("PASSWORD"), QString(), ChangeLogSchema::secretChangedText()}});
        // The colleague's account, made and removed again.
        if (accounts && m_colleagueFrom.isValid()) {
            // The number is really taken from the generator, so a later account numbered by it
            // cannot share this one's history.
            const QVariant id = Query(m_c, QStringLiteral("select gen_id(GEN_SYSUSERS, 1) from rdb$database")).scalar();
            m_colleagueId = id;
            // Has to happen before the first flush(), which reads the id from this list for every
            // change attributed to the colleague.
            w.users[Colleague].id = id;
            w.add(m_colleagueFrom, 9 * 3600000 + 5 * 60000, QStringLiteral("SYSUSERS"), key(id), 'I', Admin);
            // The removal comes the day after the last one on which who() can choose the
            // colleague. As in every deletion here, the values stand on the `before` side.
            w.add(m_colleagueTo.addDays(1), 17 * 3600000 + 40 * 60000, QStringLiteral("SYSUSERS"), key(id), 'D', Admin,
                  {{QStringLiteral("FIRST_NAME"), QStringLiteral("LUCIA"), QString()},
                   {QStringLiteral("SECOND_NAME"), QStringLiteral("VERDI"), QString()},
                   {QStringLiteral("USERNAME"), w.users[Colleague].name, QString()},
                   {QStringLiteral("PERMISSION"), QStringLiteral("U"), QString()}});
        }
        // A work order opened on the wrong machine and deleted.
        const QDate day45 = m_first.addDays(std::min(45, int(m_first.daysTo(m_last))));
        // The first work order from that day on lends its operator, description, status and
        // priority to the deleted one.
        Query wo(m_c, QStringLiteral("select first 1 ID_OP, \"start_time\", \"short_descr\", MACHINE_STATUS, PRIORITY "
                                     "from WORK_ORDER where \"start_date\" >= ? order by \"start_date\", ID_WO"));
        wo.bind(0, day45).exec();
        // The second machine in key order. If there is none, or no work order to copy from, this
        // episode is left out.
        Query machine(m_c, QStringLiteral("select first 1 skip 1 \"code\" from MACHINE order by ID_MCHN"));
        const QVariant machineCode = machine.scalar();
        if (wo.next() && machineCode.isValid()) {
            const QVariant id = Query(m_c, QStringLiteral("select gen_id(GEN_WORK_ORDER, 1) from rdb$database")).scalar();
            // If the copied work order starts at 9:00, the mistaken one is logged at 9:25 with
            // 9:22 as its start, and its deletion at 9:50.
            const int ms = msecsOf(wo.value(1), 25);
            w.add(day45, ms, QStringLiteral("WORK_ORDER"), key(id), 'I', Plain);
            w.add(day45, ms + 25 * 60000, QStringLiteral("WORK_ORDER"), key(id), 'D', Admin,
                  {{QStringLiteral("ID_OP"), logText(wo.value(0)), QString()},
                   {QStringLiteral("code_prefix"), machineCode.toString(), QString()},
                   {QStringLiteral("start_date"), logText(day45), QString()},
                   {QStringLiteral("start_time"), logText(QTime::fromMSecsSinceStartOfDay(ms - 3 * 60000)), QString()},
                   {QStringLiteral("short_descr"), wo.value(2).toString(), QString()},
                   {QStringLiteral("SUPCOST"), QStringLiteral("0"), QString()},
                   {QStringLiteral("OPECOST"), QStringLiteral("0"), QString()},
                   {QStringLiteral("SPPCOST"), QStringLiteral("0"), QString()},
                   {QStringLiteral("STATUS"), QStringLiteral("O"), QString()},
                   {QStringLiteral("MACHINE_STATUS"), wo.value(3).toString(), QString()},
                   {QStringLiteral("PRIORITY"), wo.value(4).toString(), QString()}});
        }
        // A supplier's country written out in full by another program, with the database's account.
        const auto supplier = pick(QStringLiteral("SUPPLIER"), QStringLiteral("ID_SUP, \"country\""), 3);
        const QDate day60 = m_first.addDays(std::min(60, int(m_first.daysTo(m_last))));
        // The earlier value is the first two letters of the present one, "IT" for "ITALIA". Other
        // has an empty name, so the change is logged without a user.
        if (!supplier.isEmpty() && !supplier.at(1).isNull())
            w.add(day60, 19 * 3600000 + 2 * 60000, QStringLiteral("SUPPLIER"), key(supplier.at(0)), 'U', Other,
                  {{QStringLiteral("country"), supplier.at(1).toString().left(2), supplier.at(1).toString()}});
    }

private:
    // One row of a table, chosen by `n` among all of them (key order).
    QVariantList pick(const QString &table, const QString &columns, quint64 n)
    {
        // Each table is counted once and the number kept. An empty table counts as 1, which leads
        // to a query that finds no row and to an empty list; callers test for that.
        int &rows = m_counts[table];
        if (rows == 0)
            rows = std::max(1, Query(m_c, QStringLiteral("select count(*) from %1").arg(table)).scalar().toInt());
        // The draw is below 1, so the rows skipped are at most the count less one: 40 rows and a
        // draw of 0.5 give the 21st. `order by 1` sorts by the first of `columns`, so callers put
        // the key there.
        Query q(m_c, QStringLiteral("select first 1 skip %1 %2 from %3 order by 1")
                         .arg(int(m_w.draw(EditPick, n) * rows))
                         .arg(columns, table));
        q.exec();
        QVariantList row;
        if (q.next())
            for (int i = 0; i < q.columnCount(); ++i)
                row << q.value(i);
        return row;
    }

    Connection &m_c;
    Writer &m_w;
    QDate m_first, m_last;
    QDate m_colleagueFrom, m_colleagueTo;
    QVariant m_colleagueId;
    QHash<int, double> m_stock;
    QHash<int, QVariant> m_price;
    QHash<QString, int> m_counts;
};

} // namespace

// Called before the plant is filled; write() starts by resuming the logging.
void pause(Connection &connection)
{
    ChangeLogSchema::pauseForOwner(connection);
}

int write(Connection &connection, const QDate &lastDay, int days, quint32 seed,
          const std::function<void(const QString &)> &progress)
{
    ChangeLogSchema::resume(connection);   // the plant is filled: what follows is logged again
    // `days` includes the last day: 31 days ending on 31 December start on the 1st. Zero or less
    // counts as one day.
    const QDate first = lastDay.addDays(1 - std::max(1, days));
    Writer writer(connection, seed);
    // The plant's administrator and user, or their usual names on a plant without accounts.
    QVariant adminId, plainId;
    QString adminName = QStringLiteral("ADMIN"), plainName = QStringLiteral("UTENTE");
    {
        Query q(connection, QStringLiteral("select ID_USER, USERNAME, PERMISSION from SYSUSERS order by ID_USER"));
        q.exec();
        while (q.next()) {
            // Accounts come in order of id, and the first of each permission is kept.
            if (q.value(2).toString() == QLatin1String("A") && adminId.isNull()) {
                adminId = q.value(0);
                adminName = q.value(1).toString();
            } else if (q.value(2).toString() == QLatin1String("U") && plainId.isNull()) {
                plainId = q.value(0);
                plainName = q.value(1).toString();
            }
        }
    }
    const bool accounts = adminId.isValid() && !adminId.isNull();
    // In the order of History's enum. The colleague has no id until once() gives one, and the
    // empty name at the end marks changes without login. On a plant without accounts the changes
    // carry a name and no id.
    writer.users = {{adminId, adminName}, {plainId, plainName}, {QVariant(), QStringLiteral("LVERDI")}, {QVariant(), QString()}};

    History history(connection, writer, first, lastDay);
    // Has to come before the first movements(), which would otherwise start from empty stocks and
    // unknown prices.
    history.stockAtStart();
    history.once(writer, plainId, accounts);
    for (QDate a = first; a <= lastDay; a = a.addMonths(1)) {
        // Ranges follow each other without gap or overlap: starting on 15 January, the first ends
        // on 14 February and the next begins on the 15th. The last one is cut at lastDay.
        const QDate b = std::min(a.addMonths(1).addDays(-1), lastDay);
        if (progress && days > 400)
            progress(QStringLiteral("Registro delle modifiche: %1...").arg(a.toString(QStringLiteral("MM/yyyy"))));
        history.workOrders(a, b);
        history.closures(a, b);
        history.movements(a, b);
        history.preventive(a, b);
        history.edits(a, b);
        // What once() planned for later months stays in memory until its own range. No change is
        // dated after lastDay, so the last call leaves nothing behind.
        writer.flush(b);
    }
    return writer.written();
}

} // namespace ChangeLogSample
