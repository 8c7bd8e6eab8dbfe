#include "SafeSums.h"

#include "Connection.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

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

QString Products::ordinaryProduct(const QString &quantity, const QString &price)
{
    return QStringLiteral("iif(%1, %2 * %3, 0)").arg(ordinary(quantity, price), quantity, price);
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

namespace {

// Amounts below this are split exactly into whole euros and a fraction (2^53: every whole number
// below it is a double).
const double Splittable = 9007199254740992.0;
const long double Million = 1000000.0L;

} // namespace

QString Money::columns(const QString &expression)
{
    // The whole part scaled as sum() scales it: exact as long as the whole euros add up to less
    // than 2^53. The fraction is exact in binary (the whole part taken off), and its millionths
    // are whole numbers that no count of rows can make overflow.
    return QStringLiteral("sum(trunc(%1) / %2), sum(cast(((%1) - trunc(%1)) * 1000000 as bigint))")
        .arg(expression, QLatin1String(Scale));
}

void Money::addColumns(const Query &query, int first)
{
    const double whole = SafeSums::value(query.value(first));
    if (std::fabs(whole) < Splittable)
        m_millionths += static_cast<__int128>(static_cast<long long>(whole)) * 1000000;
    else
        m_beyond += whole;
    m_millionths += query.value(first + 1).toLongLong();
}

Money &Money::operator+=(double amount)
{
    if (!(std::fabs(amount) < Splittable)) {
        m_beyond += amount;
        return *this;
    }
    const double whole = std::trunc(amount);
    m_millionths += static_cast<__int128>(static_cast<long long>(whole)) * 1000000 + std::llround((amount - whole) * 1e6);
    return *this;
}

Money &Money::operator+=(const Money &other)
{
    m_millionths += other.m_millionths;
    m_beyond += other.m_beyond;
    return *this;
}

Money &Money::operator-=(const Money &other)
{
    m_millionths -= other.m_millionths;
    m_beyond -= other.m_beyond;
    return *this;
}

double Money::value() const
{
    if (m_beyond != 0)
        return toDouble(m_beyond + static_cast<long double>(m_millionths) / Million);
    const __int128 exactInDouble = __int128(1) << 53;
    if (m_millionths > -exactInDouble && m_millionths < exactInDouble)
        return double(static_cast<long long>(m_millionths)) / 1e6;   // both exact: one rounding, the nearest
    const __int128 whole = m_millionths / 1000000, rest = m_millionths % 1000000;
    return toDouble(static_cast<long double>(whole) + static_cast<long double>(rest) / Million);
}

double addAmounts(std::initializer_list<double> amounts)
{
    Money sum;
    for (const double a : amounts)
        sum += a;
    return sum.value();
}

double cents(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15)
        return amount;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(amount), std::chars_format::fixed);
    if (written.ec != std::errc())
        return amount;
    const std::string_view digits(text, size_t(written.ptr - text));
    const size_t point = digits.find('.');
    long long hundredths = 0;
    for (const char c : digits.substr(0, point))
        hundredths = hundredths * 10 + (c - '0');
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    for (size_t i = 0; i < 2; ++i)
        hundredths = hundredths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    if (fraction.size() > 2 && fraction[2] >= '5')
        ++hundredths;
    const double rounded = double(hundredths) / 100.0;
    return amount < 0 ? -rounded : rounded;
}

} // namespace SafeSums
