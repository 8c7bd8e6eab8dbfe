#include "SafeSums.h"

#include "Connection.h"

#include <cmath>
#include <limits>

// A product of two doubles and the sums of many of them must fit: true of the x86-64 and ARM
// extended formats this program is built for.
static_assert(std::numeric_limits<long double>::max_exponent10 > 1000, "long double too narrow for the sums");

namespace SafeSums {

namespace {

// 2^62: a whole number the database holds exactly, so dividing by it is exact.
const char *const Scale = "4611686018427387904";
const long double ScaleValue = 4611686018427387904.0L;
// The largest double, and a little less than it divided by 2^62.
const char *const Largest = "1.7976931348623157e308";
const char *const LargestScaledDown = "3.89e289";

// Below this a factor is ordinary: a product stays below 10^200, and no count of rows the
// database can hold adds such products up to an overflow.
const char *const Ordinary = "1e100";

double toDouble(long double v)
{
    if (v > std::numeric_limits<double>::max())
        return std::numeric_limits<double>::infinity();
    if (v < -std::numeric_limits<double>::max())
        return -std::numeric_limits<double>::infinity();
    return double(v);
}

QString ordinary(const QString &quantity, const QString &price)
{
    return QStringLiteral("abs(%1) < %3 and (%2 is null or abs(%2) < %3)")
        .arg(quantity, price, QLatin1String(Ordinary));
}

} // namespace

QString sum(const QString &expression)
{
    return QStringLiteral("sum((%1) / %2)").arg(expression, QLatin1String(Scale));
}

QString product(const QString &a, const QString &b)
{
    return QStringLiteral("case when abs(%1) <= 1 or abs(%2) < 1e308 / abs(%1) then %1 * %2 "
                          "else sign(%1) * sign(%2) * %3 end")
        .arg(a, b, QLatin1String(Largest));
}

QString add(const QStringList &terms)
{
    QStringList small, quarters;
    for (const QString &t : terms) {
        small << QStringLiteral("abs(%1) < 1e300").arg(t);
        quarters << QStringLiteral("(%1) / 4").arg(t);
    }
    const QString quarter = quarters.join(QLatin1String(" + "));
    return QStringLiteral("case when %1 then %2 when abs(%3) < %4 / 4 then (%3) * 4 else sign(%3) * %4 end")
        .arg(small.join(QLatin1String(" and ")), terms.join(QLatin1String(" + ")), quarter, QLatin1String(Largest));
}

double value(const QVariant &scaledSum)
{
    if (scaledSum.isNull())
        return 0;
    return toDouble(static_cast<long double>(scaledSum.toDouble()) * ScaleValue);
}

QString Products::columns(const QString &quantity, const QString &price)
{
    const QString c = ordinary(quantity, price);
    return QStringLiteral("sum(iif(%1, %2 * %3, 0)), sum(iif(%1, %2, 0)), sum(iif(%1, 0, 1))").arg(c, quantity, price);
}

QString Products::outlier(const QString &quantity, const QString &price)
{
    return QStringLiteral("not (%1)").arg(ordinary(quantity, price));
}

QString Products::averageQuery(const QString &source, const QString &condition, const QString &quantity,
                               const QString &price)
{
    const QString c = ordinary(quantity, price);
    // With an outlier, every quantity is divided by the largest one and every price by 2^62:
    // no product nor sum can overflow, and the quotient is scaled back only when it fits.
    const QString scaled =
        QStringLiteral("select case when t.D is null or t.D = 0 then 0 "
                       "when abs(t.NS) >= %1 * abs(t.D) then sign(t.NS) * sign(t.D) * %2 "
                       "else t.NS / t.D * %3 end "
                       "from (select sum(%4 / m.MQ * (%5 / %3)) NS, sum(%4 / m.MQ) D "
                       "from %6 cross join (select nullif(max(abs(%4)), 0) MQ from %6 where %7) m where %7) t")
            .arg(QLatin1String(LargestScaledDown), QLatin1String(Largest), QLatin1String(Scale), quantity, price,
                 source, condition);
    return QStringLiteral("select case when coalesce(sum(iif(%1, 0, 1)), 0) = 0 "
                          "then coalesce(sum(iif(%1, %2 * %3, 0)) / nullif(sum(iif(%1, %2, 0)), 0), 0) "
                          "else (%4) end from %5 where %6")
        .arg(c, quantity, price, scaled, source, condition);
}

void Products::addSums(const Query &query, int first)
{
    products += query.value(first).toDouble();
    quantities += query.value(first + 1).toDouble();
    outliers += query.value(first + 2).toLongLong();
}

void Products::addRow(const QVariant &quantity, const QVariant &price)
{
    const long double q = quantity.toDouble();
    quantities += q;
    if (!price.isNull())
        products += q * static_cast<long double>(price.toDouble());
}

double Products::productSum() const
{
    return toDouble(products);
}

double Products::quantitySum() const
{
    return toDouble(quantities);
}

double Products::average() const
{
    if (quantities == 0)
        return 0.0;
    // Sums the database gave alone are doubles: divided as doubles, as the plain SQL divides them.
    if (outliers == 0)
        return double(products) / double(quantities);
    return toDouble(products / quantities);
}

} // namespace SafeSums
