#include "StoreStatistics.h"

#include "Connection.h"
#include "SafeSums.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>

namespace StoreStatistics {

void PartData::sort()
{
    std::sort(movements.begin(), movements.end(), [](const Movement &a, const Movement &b) {
        if (a.day != b.day)
            return a.day < b.day;
        if (a.time.isNull() != b.time.isNull())
            return a.time.isNull();
        if (a.time != b.time)
            return a.time < b.time;
        return a.entry < b.entry;
    });
}

Figures compute(const PartData &part, const QDate &first, const QDate &last)
{
    Figures figures;
    figures.installed = part.installed;
    figures.criticalityMax = part.criticalityMax;
    const qint64 periodDays = first.daysTo(last);
    if (part.movements.isEmpty() || periodDays <= 0)
        return figures;

    double level = part.opening, lowest = part.opening, stockDays = 0, withdrawn = 0;
    QDate previous = first;
    for (const Movement &m : part.movements) {
        const double days = double(previous.daysTo(m.day));
        if (m.kind == QLatin1String("P")) {
            withdrawn += m.quantity;
            stockDays += days * level;
            level -= m.quantity;
            if (level < lowest)
                lowest = level;
        } else if (m.kind == QLatin1String("A")) {
            stockDays += days * level;
            level += m.quantity;
        }
        previous = m.day;
    }
    stockDays += double(previous.daysTo(last)) * level;
    const double average = stockDays / double(periodDays);
    figures.deadStock = lowest;
    figures.average = average;
    if (average != 0)
        figures.rotation = withdrawn / average;
    return figures;
}

namespace {

// The condition that restricts a statement to the parts asked for, and its binding. A few parts
// scattered over the keys are named one by one (the index on ID_SPP finds their rows); many
// parts, or parts close together, are taken as one key range read in one pass of the table.
struct PartFilter {
    QStringList conditions;                      // one statement per condition
    std::vector<std::vector<int>> chunks;        // the keys of each condition (empty: a range)
    int low = 0, high = 0;

    static constexpr int ChunkSize = 500;

    explicit PartFilter(QVector<int> ids)
    {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (ids.isEmpty())
            return;
        low = ids.first();
        high = ids.last();
        const qint64 span = qint64(high) - low + 1;
        if (ids.size() <= 2 * ChunkSize && span > 4 * qint64(ids.size())) {
            for (int from = 0; from < ids.size(); from += ChunkSize) {
                std::vector<int> chunk(ids.begin() + from, ids.begin() + std::min<int>(from + ChunkSize, ids.size()));
                QStringList names;
                for (size_t i = 0; i < chunk.size(); ++i)
                    names << QStringLiteral(":K%1").arg(i);
                conditions << QStringLiteral("%1 in (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
                chunks.push_back(std::move(chunk));
            }
        } else {
            // "+ 0" keeps the optimizer off the ID_SPP index: walking the index in key order
            // reads the same pages again and again, one pass over the table reads each once.
            conditions << QStringLiteral("%1 + 0 between :LO and :HI");
            chunks.emplace_back();
        }
    }

    // Runs `sql` (with "%1" standing for the key column in each condition) once per condition.
    void run(Connection &connection, const QString &sql, const QString &column,
             const std::function<void(Query &)> &bindMore, const std::function<void(Query &)> &eachRow) const
    {
        for (int c = 0; c < conditions.size(); ++c) {
            const QString condition = conditions.at(c).arg(column);
            Query query(connection, QString(sql).replace(QStringLiteral("$PARTS"), condition));
            const std::vector<int> &chunk = chunks[size_t(c)];
            if (chunk.empty()) {
                query.bind(QStringLiteral("LO"), low).bind(QStringLiteral("HI"), high);
            } else {
                for (size_t i = 0; i < chunk.size(); ++i)
                    query.bind(QStringLiteral("K%1").arg(i), chunk[i]);
            }
            if (bindMore)
                bindMore(query);
            query.exec();
            while (query.next())
                eachRow(query);
        }
    }
};

} // namespace

QHash<int, PartData> read(Connection &connection, const QVector<int> &ids, const QDate &first, const QDate &last)
{
    QHash<int, PartData> parts;
    const PartFilter filter(ids);
    if (filter.conditions.isEmpty())
        return parts;
    parts.reserve(ids.size());
    auto part = [&parts](const QVariant &id) -> PartData & { return parts[id.toInt()]; };

    // Installed quantities and the highest criticality, over the four installed-parts tables.
    QStringList branches;
    for (const char *table : {"SPP_MCHN", "SPP_LV1", "SPP_LV2", "SPP_LV3"})
        branches << QStringLiteral("select ID_SPP, \"quantity\", \"criticality\" from %1 where $PARTS")
                        .arg(QLatin1String(table));
    filter.run(connection,
               QStringLiteral("select ID_SPP, ") + SafeSums::sum(QStringLiteral("\"quantity\""))
                   + QStringLiteral(", max(\"criticality\") from (")
                   + branches.join(QStringLiteral(" union all ")) + QStringLiteral(") group by ID_SPP"),
               QStringLiteral("ID_SPP"), {}, [&](Query &q) {
                   PartData &p = part(q.value(0));
                   p.installed = SafeSums::value(q.value(1));
                   const QVariant highest = q.value(2);
                   p.criticalityMax = highest.isNull() ? 0.0 : std::max(0.0, highest.toDouble());
               });

    // The opening stock: receipts minus withdrawals before the first day. The rows are added up
    // here: a grouped statement would have the database sort every movement of the past first,
    // which costs more than reading them.
    QHash<int, std::pair<double, double>> before;   // receipts, withdrawals
    before.reserve(ids.size());
    filter.run(connection,
               QStringLiteral("select ID_SPP, ADDPICK, QUANTITY from ADD_PICK where \"A_date\" < :FIRST_DAY and $PARTS"),
               QStringLiteral("ID_SPP"), [&first](Query &q) { q.bind(QStringLiteral("FIRST_DAY"), first); },
               [&](Query &q) {
                   const QString kind = q.value(1).toString();
                   auto &sums = before[q.value(0).toInt()];
                   if (kind == QLatin1String("A"))
                       sums.first += q.value(2).toDouble();
                   else if (kind == QLatin1String("P"))
                       sums.second += q.value(2).toDouble();
               });
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        parts[it.key()].opening = it.value().first - it.value().second;

    // The movements of the period, walked in memory part by part.
    filter.run(connection,
               QStringLiteral("select ID_SPP, \"A_date\", \"time\", QUANTITY, ADDPICK, ID_ADDPCK from ADD_PICK "
                              "where \"A_date\" between :FIRST_DAY and :LAST_DAY and $PARTS"),
               QStringLiteral("ID_SPP"),
               [&](Query &q) { q.bind(QStringLiteral("FIRST_DAY"), first).bind(QStringLiteral("LAST_DAY"), last); },
               [&](Query &q) {
                   Movement m;
                   m.day = q.value(1).toDate();
                   m.time = q.value(2).toTime();
                   m.quantity = q.value(3).toDouble();
                   m.kind = q.value(4).toString();
                   m.entry = q.value(5).toInt();
                   part(q.value(0)).movements.append(std::move(m));
               });
    for (PartData &p : parts)
        p.sort();

    // Parts asked for but found nowhere keep an empty entry; others (a key range holds more
    // parts than were asked for) are dropped.
    QHash<int, PartData> asked;
    asked.reserve(ids.size());
    for (int id : ids)
        asked.insert(id, parts.value(id));
    return asked;
}

namespace {

// The value of the receipts a statement selects, never failing on a huge stored quantity or price.
// `from` is the statement's "from ... where ..." part; outlier rows are read on their own.
double receiptsValue(Connection &connection, const QString &from, const std::function<void(Query &)> &bindType)
{
    const QString quantity = QStringLiteral("a.QUANTITY"), price = QStringLiteral("a.PRICE");
    Query query(connection, QStringLiteral("select ") + SafeSums::Products::columns(quantity, price) + QStringLiteral(", ")
                                + SafeSums::Money::columns(SafeSums::Products::ordinaryProduct(quantity, price)) + from);
    bindType(query);
    query.exec();
    SafeSums::Products sums;
    SafeSums::Money exact;   // the ordinary rows' value to the cent
    if (query.next()) {
        sums.addSums(query, 0);
        exact.addColumns(query, 3);
    }
    if (!sums.hasOutliers())
        return exact.value();
    Query rows(connection, QStringLiteral("select a.QUANTITY, a.PRICE") + from + QStringLiteral(" and ")
                               + SafeSums::Products::outlier(quantity, price));
    bindType(rows);
    rows.exec();
    while (rows.next())
        sums.addRow(rows.value(0), rows.value(1));
    return sums.productSum();
}

} // namespace

double storeValue(Connection &connection)
{
    return receiptsValue(connection, QStringLiteral(" from ADD_PICK a where a.ADDPICK = 'A'"), [](Query &) {});
}

double typeValue(Connection &connection, const QVariant &typeId)
{
    // The parts of the type first (by their type's index), then each one's movements (by the
    // part's index): "+ 0" keeps the optimizer from scanning every movement of the store instead.
    return receiptsValue(connection,
                         QStringLiteral(" from SPARE_PART s join ADD_PICK a on a.ID_SPP = s.ID_SPP + 0 "
                                        "where s.ID_SPPTP = :ID_SPPTP and a.ADDPICK = 'A'"),
                         [&typeId](Query &q) { q.bind(QStringLiteral("ID_SPPTP"), typeId); });
}

QString formatAmount(double value)
{
    // Eight significant digits: from a million upwards the last places are rounded away.
    if (value != 0 && std::isfinite(value)) {
        const int digits = int(std::floor(std::log10(std::fabs(value)))) + 1;
        if (digits > 6) {
            const double unit = std::pow(10.0, digits - 8);
            value = std::round(value / unit) * unit;
        }
    }
    const QLocale locale;
    return locale.toCurrencyString(SafeSums::cents(value), locale.currencySymbol(), 2);
}

} // namespace StoreStatistics
