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
    return quantities == 0 ? 0.0 : toDouble(products / quantities);
}

} // namespace SafeSums
