#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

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

} // namespace SafeSums
