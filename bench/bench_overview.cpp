// Benchmark paths of the read-only overviews: the machine status board, the failure trend chart
// and the store statistics, each against the per-row method (one statement per machine, six per
// part, one per part of a type) and a plain read of the rows involved (the floor).

#include "BenchSupport.h"

#include "data/AssetRule.h"
#include "data/DbError.h"
#include "data/FailureTrend.h"
#include "data/StoreStatistics.h"

#include <ibase.h>

#include <cstring>
#include <memory>

namespace {

// The same statement through the connection's prepared statements, kept for the next row.
Rows reused(Connection &c, const QString &sql, const QVariantList &params)
{
    // The text goes to readAll as a QString on every call. Its counterpart shortLived takes the
    // same statement as bytes.
    return readAll(c, sql, params);
}

// Runs one statement of a per-row method in the manner the path is asked to measure. Both branches
// return Rows, so a caller reads its columns by position and need not know which branch ran.
Rows perRowRead(bool reuse, Connection &c, const QByteArray &sql, const QVariantList &params)
{
    return reuse ? reused(c, QString::fromUtf8(sql), params) : shortLived(c, sql, params);
}

// What the per-row board needs of a machine: the key its figures are filed under in the checksums,
// and the code by which its work orders are found.
struct Machine {
    int id;
    QString code;
};

// Reads the whole list before the per-machine statements start. No order is asked for, since each
// figure is added to the checksum together with the machine's key.
std::vector<Machine> machines(Connection &c)
{
    std::vector<Machine> list;
    for (const auto &row : readAll(c, QStringLiteral("select ID_MCHN, \"code\" from MACHINE")))
        list.push_back({row[0].toInt(), row[1].toString()});
    return list;
}

// Both methods of the status board end here, so equal figures give equal texts. The machine count
// is taken from the wonum checksum, which is why each method must add every machine once, even
// with no open work order.
QString boardCheck(const RowChecksum &wonum, const RowChecksum &crit, int stopped)
{
    // The two texts are passed in a single arg call, which replaces %2 and %3 in one pass. Chained
    // calls would search the first text for placeholders as well.
    return QStringLiteral("%1 machines, open %2, criticality %3, stopped %4")
        .arg(wonum.rows).arg(wonum.text(), crit.text()).arg(stopped);
}

// Reduces a list of days to its length and one checksum, so the trend's two methods can be
// compared by text.
QString trendCheck(const QList<FailureTrend::Day> &days)
{
    RowChecksum sum;
    // The Julian day serves as the key. The remainder keeps it small: 1 January 2024 is 2460311
    // and becomes 60311. Days stay distinct as long as the period is shorter than 100000 days.
    for (const auto &d : days)
        sum.add(d.day.toJulianDay() % 100000, d.count);
    return QStringLiteral("%1 days, %2").arg(days.size()).arg(sum.text());
}

// The statistics of every part, one checksum per figure.
struct StatCheck {
    // Installed and critical receive every part; dead and average only parts with a dead stock
    // figure, and rotation only those of them that also have a rotation.
    RowChecksum installed, critical, dead, average, rotation;
    int moved = 0;
    // Takes the figures of one part, to be called once per part. Both statistics methods fill a
    // Figures and pass through here, so nulls are treated alike on the two sides.
    void add(int id, const StoreStatistics::Figures &f)
    {
        installed.add(id, f.installed);
        critical.add(id, f.criticalityMax);
        if (!f.deadStock.isNull()) {
            ++moved;
            dead.add(id, f.deadStock.toDouble());
            average.add(id, f.average.toDouble());
            // Rotation may be null even when dead stock is not, so it needs its own test.
            if (!f.rotation.isNull())
                rotation.add(id, f.rotation.toDouble());
        }
    }
    QString text() const
    {
        // Sums of floating-point figures, rounded so that summing in another order agrees.
        auto r = [](const RowChecksum &c) {
            // Nine significant digits: 1234567.891234 is written 1234567.89. The last bits of a
            // double depend on the order of the additions, and the two methods need not add in the
            // same order.
            return QStringLiteral("%1/%2").arg(c.weighted, 0, 'g', 9).arg(c.sum, 0, 'g', 9);
        };
        return QStringLiteral("%1 parts, %2 moved, installed %3, criticality %4, dead %5, average %6, rotation %7")
            .arg(installed.rows).arg(moved).arg(r(installed), r(critical), r(dead), r(average), r(rotation));
    }
};

} // namespace

// Constructed during static initialisation, this object hands its callback to the benchmark, which
// calls it with the list to fill. The stored lambdas outlive the callback: they hold dm and c by
// reference, so both must last until the paths have run, and take dates, statements and helpers by
// copy.
static BenchPaths overviewPaths(60, [](std::vector<Path> &paths, BenchContext &context) {
    TDataModule1 &dm = context.dm;
    Connection &c = context.c;
    // An aggregate without grouping returns exactly one row, hence the single next(), which must
    // come before value(). With no work orders both values are null and the dates invalid.
    Query range(c, QStringLiteral("select min(\"start_date\"), max(\"start_date\") from WORK_ORDER"));
    range.exec();
    range.next();
    // Read once and shared by both failure trends, so all their methods cover the same period,
    // from the first work order to the last.
    const QDate firstDay = range.value(0).toDate(), lastDay = range.value(1).toDate();

    // ---- the status board -------------------------------------------------------------------
    {
        // A path is a name and three functions: the method being measured, the per-row method,
        // whose argument tells whether statements are reused, and the floor.
        paths.push_back({QStringLiteral("status board ZQueryMMM"),
                         [&dm]() {
                             // Closed before it is opened, so that each run includes the cost of
                             // opening and does not find the rows of the run before.
                             RecordSet *m = dm.ZQueryMMM;
                             m->close();
                             m->open();
                             // Positions are looked up once here, so the loop over the machines
                             // does not search for field names on every row.
                             const int id = m->fieldIndex(QStringLiteral("ID_MCHN"));
                             const int wonum = m->fieldIndex(QStringLiteral("wonum"));
                             const int crit = m->fieldIndex(QStringLiteral("crit"));
                             const int status = m->fieldIndex(QStringLiteral("status"));
                             RowChecksum w, k;
                             int stopped = 0;
                             m->fetchAll();   // read to the end: the count may not have come
                             for (int r = 0; r < m->recordCount(); ++r) {
                                 const int key = m->value(r, id).toInt();
                                 w.add(key, m->value(r, wonum).toInt());
                                 k.add(key, m->value(r, crit).toInt());
                                 // The comparison is a bool added to an int: 1 for a stopped
                                 // machine, 0 for another. The text must match exactly what the
                                 // record set gives as status.
                                 stopped += m->value(r, status).toString() == QLatin1String("NON FUNZIONANTE");
                             }
                             return boardCheck(w, k, stopped);
                         },
                         [&c](bool reuse) {
                             // One statement per machine: its open work orders, counted here.
                             const QByteArray sql =
                                 "select PRIORITY, MACHINE_STATUS from WORK_ORDER where STATUS = 'O' and "
                                 "(\"code_prefix\" = ? or \"code_prefix\" starting with ?)";
                             // The same three results as in the record set's method, here built up
                             // from the individual work orders.
                             RowChecksum w, k;
                             int stopped = 0;
                             for (const Machine &m : machines(c)) {
                                 int n = 0, score = 0;
                                 bool down = false;
                                 // The two parameters are the machine's own code and the prefix of
                                 // what lies below it. Two conditions are needed because a bare
                                 // prefix test for M1 would also take the work orders of M10.
                                 for (const auto &row : perRowRead(reuse, c, sql, {m.code, AssetRule::below(m.code)})) {
                                     ++n;
                                     const QString p = row[0].toString();
                                     // Weights a work order by priority: H counts 6, M 3, L 1, and
                                     // anything else, null included, 0. Open orders H, M, M and L
                                     // give 6 + 3 + 3 + 1 = 13.
                                     score += p == QLatin1String("H") ? 6 : p == QLatin1String("M") ? 3 : p == QLatin1String("L") ? 1 : 0;
                                     // One open work order with status N is enough to stop the
                                     // machine; later rows cannot undo it.
                                     down = down || row[1].toString() == QLatin1String("N");
                                 }
                                 // Outside the row loop, so a machine without open work orders is
                                 // still added, with 0.
                                 w.add(m.id, n);
                                 k.add(m.id, score);
                                 stopped += down;
                             }
                             return boardCheck(w, k, stopped);
                         },
                         [&c]() {
                             // The floor only reads the rows and counts them; nothing is matched
                             // to a machine.
                             const size_t m = readAll(c, QStringLiteral("select * from MACHINE")).size();
                             const size_t o = readAll(c, QStringLiteral("select \"code_prefix\", MACHINE_STATUS, PRIORITY "
                                                                        "from WORK_ORDER where STATUS = 'O'")).size();
                             return QStringLiteral("%1 machines, %2 open work orders").arg(m).arg(o);
                         }});
    }

    // ---- the failure trend --------------------------------------------------------------------
    {
        // Both ends of the period are included. The order by is essential, because countRows
        // relies on it.
        const QString allSql = QStringLiteral("select * from WORK_ORDER where \"start_date\" between ? and ? "
                                              "order by \"start_date\"");
        // The described method: every work order of the period read in order of day, and the
        // rows of one day counted as they go by.
        auto countRows = [](const Rows &rows, int dateColumn, const std::function<bool(const std::vector<QVariant> &)> &keep) {
            QList<FailureTrend::Day> days;
            for (const auto &row : rows) {
                if (!keep(row))
                    continue;
                // The column is found by position because the statement selects everything; the
                // caller looks the position up beforehand.
                const QDate d = row[size_t(dateColumn)].toDate();
                // Only the last entry is compared, so rows must arrive sorted by day. Days 1, 1, 2
                // give two entries, with counts 2 and 1; in the order 1, 2, 1 they would give
                // three. A day without rows gets no entry.
                if (days.isEmpty() || days.last().day != d)
                    days.append({d, 0});
                ++days.last().count;
            }
            return days;
        };
        // Used only to ask for column positions and not executed here. The positions also hold for
        // the single-machine statement below, which selects the same columns of the same table.
        Query shape(c, allSql);
        const int dateColumn = shape.columnIndex(QStringLiteral("start_date"));
        const int codeColumn = shape.columnIndex(QStringLiteral("code_prefix"));
        // The per-row function ignores its argument: it sends one statement for the whole period,
        // so there is nothing to reuse from row to row.
        paths.push_back({QStringLiteral("failure trend, whole plant"),
                         [&c, firstDay, lastDay]() { return trendCheck(FailureTrend::countPerDay(c, firstDay, lastDay)); },
                         [&c, allSql, firstDay, lastDay, countRows, dateColumn](bool) {
                             // Every row is kept, as the whole plant is counted.
                             return trendCheck(countRows(readAll(c, allSql, {firstDay, lastDay}), dateColumn,
                                                         [](const std::vector<QVariant> &) { return true; }));
                         },
                         [&c, firstDay, lastDay]() {
                             return QStringLiteral("%1 rows").arg(
                                 readAll(c, QStringLiteral("select \"start_date\" from WORK_ORDER where \"start_date\" "
                                                           "between ? and ?"), {firstDay, lastDay}).size());
                         }});
        // The machine with the most work orders.
        const QString busiest =
            Query(c, QStringLiteral("select first 1 m.\"code\" from MACHINE m order by (select count(*) from WORK_ORDER w "
                                    "where w.\"code_prefix\" = m.\"code\" or w.\"code_prefix\" starting with m.\"code\" || '/') desc"))
                .scalar()
                .toString();
        const QString oneSql = QStringLiteral("select * from WORK_ORDER where \"start_date\" between ? and ? and "
                                              "(\"code_prefix\" = ? or \"code_prefix\" starting with ?) order by \"start_date\"");
        // Bound by position, so the order must follow the question marks: two dates, the code, the
        // prefix. The floor uses the same list.
        const QVariantList oneParams = {firstDay, lastDay, busiest, AssetRule::below(busiest)};
        paths.push_back({QStringLiteral("failure trend, machine ") + busiest,
                         [&c, firstDay, lastDay, busiest]() {
                             return trendCheck(FailureTrend::countPerDay(c, firstDay, lastDay, busiest));
                         },
                         [&c, oneSql, oneParams, countRows, dateColumn, codeColumn, busiest](bool) {
                             return trendCheck(countRows(readAll(c, oneSql, oneParams), dateColumn,
                                                         [codeColumn, busiest](const std::vector<QVariant> &row) {
                                                             // The statement has already narrowed the rows; here
                                                             // the rule is applied again in code, to each row,
                                                             // before it is counted.
                                                             return AssetRule::belongs(row[size_t(codeColumn)].toString(), busiest);
                                                         }));
                         },
                         [&c, oneParams]() {
                             return QStringLiteral("%1 rows").arg(
                                 readAll(c, QStringLiteral("select \"start_date\" from WORK_ORDER where \"start_date\" between ? "
                                                           "and ? and (\"code_prefix\" = ? or \"code_prefix\" starting with ?)"),
                                         oneParams).size());
                         }});
    }

    // ---- the store statistics -------------------------------------------------------------------
    {
        // The periods end on the last movement and not on today's date, so the result does not
        // depend on the day the benchmark runs.
        Query movements(c, QStringLiteral("select max(\"A_date\") from ADD_PICK"));
        const QDate lastMove = movements.scalar().toDate();
        for (int years : {1, 10}) {
            // With a last movement on 30 June 2024, one year runs from 30 June 2023 to 30 June
            // 2024, both days included.
            const QDate first = lastMove.addYears(-years), last = lastMove;
            paths.push_back({QStringLiteral("statistics ZQuerySPPstat, %1 year%2").arg(years).arg(years > 1 ? "s" : ""),
                             [&dm, first, last]() {
                                 // The one-year and ten-year paths share this record set, so each
                                 // must set its own period before opening it.
                                 dm.SetStatisticsPeriod(first, last);
                                 RecordSet *s = dm.ZQuerySPPstat;
                                 s->close();
                                 // Set while the set is closed, so the path does not depend on a
                                 // statement left there earlier.
                                 s->setSql(QStringLiteral("select * from SPARE_PART"));
                                 s->open();
                                 StatCheck check;
                                 const int id = s->fieldIndex(QStringLiteral("ID_SPP"));
                                 s->fetchAll();   // read to the end: the count may not have come
                                 for (int r = 0; r < s->recordCount(); ++r) {
                                     // The fields are copied into the structure that the per-row
                                     // method also produces. The last three stay QVariant to keep
                                     // their nulls; the first two turn a null into 0.
                                     StoreStatistics::Figures f;
                                     f.installed = s->value(r, QStringLiteral("installated")).toDouble();
                                     f.criticalityMax = s->value(r, QStringLiteral("criticalityMAX")).toDouble();
                                     f.deadStock = s->value(r, QStringLiteral("Deadstock"));
                                     f.average = s->value(r, QStringLiteral("SPPaveragestor"));
                                     f.rotation = s->value(r, QStringLiteral("SPPnumRotation"));
                                     check.add(s->value(r, id).toInt(), f);
                                 }
                                 return check.text();
                             },
                             [&c, first, last](bool reuse) {
                                 // Six statements per part: the four installed-parts tables, its
                                 // movements before the period and those within it.
                                 StatCheck check;
                                 for (const auto &part : readAll(c, QStringLiteral("select * from SPARE_PART"))) {
                                     // Relies on ID_SPP being the first column of SPARE_PART,
                                     // since the statement selects everything.
                                     const int id = part[0].toInt();
                                     StoreStatistics::PartData data;
                                     // Starts at 0, so a part with no criticality in any table
                                     // ends with 0, the same value a null field gives in the other
                                     // method.
                                     double highest = 0;
                                     for (const char *table : {"SPP_MCHN", "SPP_LV1", "SPP_LV2", "SPP_LV3"}) {
                                         // A table name cannot be a parameter, so it is joined
                                         // into the text. That makes four different statements,
                                         // each the same for all parts and so reusable.
                                         const QByteArray sql = QByteArray("select \"quantity\", \"criticality\" from ")
                                             + table + " where ID_SPP = ?";
                                         for (const auto &row : perRowRead(reuse, c, sql, {id})) {
                                             data.installed += row[0].toDouble();
                                             if (!row[1].isNull())
                                                 highest = std::max(highest, row[1].toDouble());
                                         }
                                     }
                                     data.criticalityMax = highest;
                                     double in = 0, out = 0;
                                     // Strictly before the first day, while the next statement
                                     // starts on that day: a movement on the first day is thus
                                     // counted once, within the period.
                                     for (const auto &row : perRowRead(reuse, c,
                                                                       "select QUANTITY, ADDPICK from ADD_PICK where ID_SPP = ? "
                                                                       "and \"A_date\" < ?",
                                                                       {id, first})) {
                                         if (row[1].toString() == QLatin1String("A"))
                                             in += row[0].toDouble();
                                         else if (row[1].toString() == QLatin1String("P"))
                                             out += row[0].toDouble();
                                     }
                                     // The stock at the start of the period. Additions of 10 and 5
                                     // and a pick of 4 give 15 - 4 = 11; a row marked neither A
                                     // nor P changes nothing.
                                     data.opening = in - out;
                                     // The key in the order by settles movements with the same
                                     // date and time. Each row is rearranged for the structure,
                                     // which wants the key third although it is selected last.
                                     for (const auto &row : perRowRead(reuse, c,
                                                                       "select \"A_date\", \"time\", QUANTITY, ADDPICK, ID_ADDPCK "
                                                                       "from ADD_PICK where ID_SPP = ? and \"A_date\" between ? "
                                                                       "and ? order by \"A_date\", \"time\", ID_ADDPCK",
                                                                       {id, first, last}))
                                         data.movements.append({row[0].toDate(), row[1].toTime(), row[4].toInt(),
                                                                row[2].toDouble(), row[3].toString()});
                                     // Only the reading is done part by part; the figures
                                     // themselves come from StoreStatistics::compute.
                                     check.add(id, StoreStatistics::compute(data, first, last));
                                 }
                                 return check.text();
                             },
                             [&c, last]() {
                                 const size_t parts = readAll(c, QStringLiteral("select * from SPARE_PART")).size();
                                 // No lower limit on the date, because the movements before the
                                 // period are needed too, for the opening stock.
                                 const size_t moves = readAll(c, QStringLiteral("select ID_SPP, \"A_date\", \"time\", QUANTITY, "
                                                                                "ADDPICK from ADD_PICK where \"A_date\" <= ?"),
                                                              {last}).size();
                                 size_t installed = 0;
                                 for (const char *table : {"SPP_MCHN", "SPP_LV1", "SPP_LV2", "SPP_LV3"})
                                     installed += readAll(c, QStringLiteral("select ID_SPP, \"quantity\", \"criticality\" from ")
                                                                 + QLatin1String(table)).size();
                                 return QStringLiteral("%1 parts, %2 movements, %3 installed").arg(parts).arg(moves).arg(installed);
                             }});
        }

        // The value of the store, and of the type with the most parts.
        auto money = [](double v) { return QString::number(v, 'f', 2); };
        paths.push_back({QStringLiteral("store value"),
                         [&c, money]() { return money(StoreStatistics::storeValue(c)); },
                         [&c, money](bool) {
                             // Every receipt read, multiplied and added up here.
                             Query shape(c, QStringLiteral("select * from ADD_PICK"));
                             // Positions are looked up by name because the statement selects
                             // everything; the query itself is not executed here.
                             const size_t q = size_t(shape.columnIndex(QStringLiteral("QUANTITY")));
                             const size_t p = size_t(shape.columnIndex(QStringLiteral("PRICE")));
                             // A receipt without a price adds nothing: 10 pieces at 2.50 and 4
                             // with no price give 25.00.
                             double v = 0;
                             for (const auto &row : readAll(c, QStringLiteral("select * from ADD_PICK where ADDPICK = 'A'")))
                                 if (!row[p].isNull())
                                     v += row[q].toDouble() * row[p].toDouble();
                             return money(v);
                         },
                         [&c]() {
                             return QStringLiteral("%1 receipts").arg(
                                 readAll(c, QStringLiteral("select QUANTITY, PRICE from ADD_PICK where ADDPICK = 'A'")).size());
                         }});
        // Chosen once, so all three functions value the same type even if several tie for the most
        // parts.
        const QVariant biggestType = Query(c, QStringLiteral("select first 1 ID_SPPTP from SPARE_PART group by ID_SPPTP "
                                                             "order by count(*) desc")).scalar();
        paths.push_back({QStringLiteral("  value of one type"),
                         [&c, money, biggestType]() { return money(StoreStatistics::typeValue(c, biggestType)); },
                         [&c, money, biggestType](bool reuse) {
                             // One statement per part of the type: its receipts.
                             double v = 0;
                             for (const auto &part : readAll(c, QStringLiteral("select ID_SPP from SPARE_PART where ID_SPPTP = ?"),
                                                             {biggestType}))
                                 for (const auto &row : perRowRead(reuse, c, "select QUANTITY, PRICE from ADD_PICK "
                                                                             "where ADDPICK = 'A' and ID_SPP = ?",
                                                                   {part[0].toInt()}))
                                     if (!row[1].isNull())
                                         v += row[0].toDouble() * row[1].toDouble();
                             return money(v);
                         },
                         [&c, biggestType]() {
                             // Reaches the receipts of all the type's parts with one join, where
                             // the per-row method needs a statement for each part.
                             return QStringLiteral("%1 receipts").arg(
                                 readAll(c, QStringLiteral("select a.QUANTITY, a.PRICE from ADD_PICK a join SPARE_PART s on "
                                                           "s.ID_SPP = a.ID_SPP where a.ADDPICK = 'A' and s.ID_SPPTP = ?"),
                                         {biggestType}).size());
                         }});
    }
});
