#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

class Connection;
class Query;

// Sums over number columns that cannot fail, whatever finite values the rows hold.
//
// The database raises an error ("Floating-point overflow") as soon as one step of a sum or a
// product goes beyond the largest double, and a read that fails locks every window that shows
// it. Typed numbers are kept far below that (TypedInput), but a database may already hold a
// value such as 10^308 from before; then a sum of two such values, or a quantity times a price,
// overflows. The sums below give the same result as the plain SQL for every ordinary row and an
// infinite one (never an error) when the true sum lies beyond what a double holds.
namespace SafeSums {

// "sum(EXPR / 2^62)": every term scaled down by an exact power of two, so that no partial sum can
// overflow while the rounding stays exactly that of the plain sum.
QString sum(const QString &expression);
// "A * B" that cannot fail: the product itself up to 10^308, beyond it the largest double with
// the product's sign.
QString product(const QString &a, const QString &b);
// "A + B + ..." of a row that cannot fail: the plain sum while every term is below 10^300 (the
// same value, bit for bit), beyond it the sum worked out on quarters, or the largest double with
// its sign when even that does not fit.
QString add(const QStringList &terms);
// The value of a sum() column scaled back (infinite when it lies beyond a double; 0 for NULL).
double value(const QVariant &scaledSum);

// The sums of QUANTITY × PRICE and of QUANTITY over a set of movements (the average price, the
// value of a store). Rows whose factors are both below 10^100 are added up by the database with
// the plain products; the rare others ("outliers") are read and added here in extended precision.
struct Products {
    // Three select columns: the products and the quantities of the ordinary rows, and the
    // number of outliers. `quantity` and `price` are column expressions; a NULL price adds no
    // product but its quantity, as in the plain sum(QUANTITY * PRICE), sum(QUANTITY).
    static QString columns(const QString &quantity, const QString &price);
    // The condition of an outlier row, for the statement that reads them.
    static QString outlier(const QString &quantity, const QString &price);
    // The product of an ordinary row, 0 for an outlier: summed by Money::columns() for a value
    // exact to the cent.
    static QString ordinaryProduct(const QString &quantity, const QString &price);
    // A select that gives sum(quantity × price) / sum(quantity) over the rows of `source` (a
    // table and its alias) that `condition` keeps, 0 when the quantities add up to 0, in the
    // database (to sort or find by it): exactly the plain SQL's value when every row is ordinary,
    // and never an error whatever the rows hold (the largest double for an average beyond it).
    static QString averageQuery(const QString &source, const QString &condition, const QString &quantity,
                                const QString &price);

    // Takes the three columns of columns() from `query`, starting at `first`.
    void addSums(const Query &query, int first);
    // Adds one outlier row (quantity, price; a NULL price adds the quantity only).
    void addRow(const QVariant &quantity, const QVariant &price);

    bool hasOutliers() const { return outliers > 0; }
    double productSum() const;    // sum of QUANTITY × PRICE (infinite beyond a double)
    double quantitySum() const;   // sum of QUANTITY
    // productSum / quantitySum, 0 when no quantity; a finite average even where both sums are
    // beyond a double.
    double average() const;

    long double products = 0;
    long double quantities = 0;
    long long outliers = 0;
};

// A sum of money amounts worked out on their decimal values. Each amount is taken to the
// millionth of a euro (a stored 4,025 counts as 4,025, not as the binary number nearest to it,
// 4,02499999…) and the millionths are added exactly, so that a total of exactly half a cent shows
// rounded up, as on paper, and the difference of two totals is exact. Amounts beyond 10^15 (only
// ever stored before the typed limits existed) are added in floating point, never failing.
class Money {
public:
    Money() = default;
    Money(double amount) { *this += amount; }   // one amount, as its sum

    // Two select columns that give the sum of `expression` over a query's rows to the millionth
    // (the whole euros, scaled as sum() scales them, and the millionths), never failing.
    static QString columns(const QString &expression);
    // Adds the two columns of columns() from `query`, starting at `first`.
    void addColumns(const Query &query, int first);

    Money &operator+=(double amount);
    Money &operator+=(const Money &other);
    Money &operator-=(const Money &other);
    Money operator+(const Money &other) const { return Money(*this) += other; }
    Money operator-(const Money &other) const { return Money(*this) -= other; }

    // The sum: the double nearest its exact value (infinite beyond a double).
    double value() const;

private:
    __int128 m_millionths = 0;
    long double m_beyond = 0;
};

// The exact sum of a few amounts (a work order's three costs, the three kinds of expenses).
double addAmounts(std::initializer_list<double> amounts);

// An amount to the cent as the program shows it: its shortest decimal form (the one it was typed
// or summed to) rounded half away from zero, 12,075 to 12,08, whatever binary number holds it.
double cents(double amount);

} // namespace SafeSums
