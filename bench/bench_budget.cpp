// The budget summary's calculation over the last year of the plant: the suppliers' charges of
// the year's work orders, the year's receipts and extra costs, each list with its look-ups
// (work order day, supplier name, part name) and its total.

#include "BenchSupport.h"

#include "budget/BudgetTotals.h"

#include <memory>

namespace {

// What a calculation shows, row by row: each list's values by row key, the days and names its
// look-ups give, and the three totals.
struct Shown {
    // Each charge is weighed twice, by its work order and by its supplier, so a cost attached to
    // the wrong one of either changes the text.
    RowChecksum suppliersByOrder, suppliersBySupplier, purchases, extras;
    // Sum of the Julian days of the looked-up dates, one per supplier charge; a look-up that gives
    // another day normally shifts it.
    qint64 days = 0;
    // Total length of the looked-up names, suppliers and parts together: a cheap sign that the
    // look-ups were read and gave names of the same overall size.
    qint64 nameLetters = 0;
    double totals[3] = {0, 0, 0};

    // Both methods below fill this struct and return this text, which the main program compares as
    // a string. Fixed decimals keep small rounding differences from adding in another order out of
    // the comparison in most cases.
    QString text() const
    {
        return QStringLiteral("suppliers %1 / %2; purchases %3; extras %4; days %5, name letters %6; totals %7 %8 %9")
            .arg(suppliersByOrder.text(), suppliersBySupplier.text(), purchases.text(), extras.text())
            .arg(days)
            .arg(nameLetters)
            .arg(totals[0], 0, 'f', 2)
            .arg(totals[1], 0, 'f', 2)
            .arg(totals[2], 0, 'f', 2);
    }
};

const BenchPaths budgetPaths(70, [](std::vector<Path> &paths, BenchContext &context) {
    TDataModule1 &dm = context.dm;
    Connection &c = context.c;
    const QDate last = Query(c, QStringLiteral("select max(\"start_date\") from WORK_ORDER")).scalar().toDate();
    const QDate first = last.addYears(-1).addDays(1);
    auto totals = std::make_shared<std::unique_ptr<BudgetTotals>>();

    paths.push_back({QStringLiteral("Budget summary, one year"),
                     [&dm, totals, first, last]() {
                         if (!*totals)
                             *totals = std::make_unique<BudgetTotals>(dm);
                         BudgetTotals &b = **totals;
                         const BudgetTotals::Totals t = b.calculate(first, last);
                         Shown s;
                         RecordSet *sup = b.suppliers();
                         sup->fetchAll();   // read to the end: the count may not have come
                         for (int r = 0; r < sup->recordCount(); ++r) {
                             const double cost = sup->value(r, QStringLiteral("COST")).toDouble();
                             s.suppliersByOrder.add(sup->value(r, QStringLiteral("ID_WO")).toLongLong(), cost);
                             s.suppliersBySupplier.add(sup->value(r, QStringLiteral("ID_SUP")).toLongLong(), cost);
                             s.days += sup->value(r, QStringLiteral("Lookupdate")).toDate().toJulianDay();
                             s.nameLetters += sup->value(r, QStringLiteral("LookupSUPname")).toString().size();
                         }
                         RecordSet *buy = b.purchases();
                         buy->fetchAll();   // read to the end: the count may not have come
                         for (int r = 0; r < buy->recordCount(); ++r) {
                             s.purchases.add(buy->value(r, QStringLiteral("ID_ADDPCK")).toLongLong(),
                                             buy->value(r, QStringLiteral("cost")).toDouble());
                             s.nameLetters += buy->value(r, QStringLiteral("lookupsppname")).toString().size();
                         }
                         RecordSet *extra = b.extras();
                         extra->fetchAll();   // read to the end: the count may not have come
                         for (int r = 0; r < extra->recordCount(); ++r)
                             s.extras.add(extra->value(r, QStringLiteral("A_date")).toDate().toJulianDay(),
                                          extra->value(r, QStringLiteral("expense_value")).toDouble());
                         s.totals[0] = t.suppliers;
                         s.totals[1] = t.purchases;
                         s.totals[2] = t.extras;
                         return s.text();
                     },
                     [&c, first, last](bool) {
                         // The straightforward way: the year's work orders, then for each its
                         // supplier charges, and for each charge and receipt its name, each read
                         // by a query of its own. The rows hold integers and names, which the
                         // short-lived reference statement does not read: both figures run the
                         // per-row queries through the connection's prepared statements.
                         Shown s;
                         const QVariantList period{first, last};
                         const Rows orders = readAll(c, QStringLiteral("select ID_WO, \"start_date\" from WORK_ORDER "
                                                                       "where \"start_date\" between ? and ? order by ID_WO"),
                                                     period);
                         auto nameOf = [&c](const char *sql, const QVariant &key) {
                             Query q(c, QString::fromLatin1(sql));
                             return q.bind(0, key).scalar().toString();
                         };
                         const QByteArray supplierName = "select \"name\" from SUPPLIER where ID_SUP = ?";
                         const QByteArray partName = "select \"name\" from SPARE_PART where ID_SPP = ?";
                         for (const auto &order : orders) {
                             const int id = order[0].toInt();
                             const Rows charges = readAll(c, QStringLiteral("select ID_SUP, COST from SUPPLIER_COST "
                                                                            "where ID_WO = ? order by ID_SUP"),
                                                          {id});
                             for (const auto &charge : charges) {
                                 const double cost = charge[1].toDouble();
                                 s.suppliersByOrder.add(id, cost);
                                 s.suppliersBySupplier.add(charge[0].toLongLong(), cost);
                                 s.days += order[1].toDate().toJulianDay();
                                 s.nameLetters += nameOf(supplierName.constData(), charge[0]).size();
                                 s.totals[0] += cost;
                             }
                         }
                         for (const auto &receipt :
                              readAll(c, QStringLiteral("select ID_ADDPCK, ID_SPP, QUANTITY, PRICE from ADD_PICK where ADDPICK = 'A' "
                                                        "and \"A_date\" between ? and ? order by \"A_date\", ID_ADDPCK"),
                                      period)) {
                             const double cost = receipt[2].toDouble() * receipt[3].toDouble();
                             s.purchases.add(receipt[0].toLongLong(), cost);
                             s.nameLetters += nameOf(partName.constData(), receipt[1]).size();
                             s.totals[1] += cost;
                         }
                         for (const auto &extra :
                              readAll(c, QStringLiteral("select \"A_date\", \"expense_value\" from EXTRA_COST "
                                                        "where \"A_date\" between ? and ? order by \"A_date\", ID_EXCOST"),
                                      period)) {
                             s.extras.add(extra[0].toDate().toJulianDay(), extra[1].toDouble());
                             s.totals[2] += extra[1].toDouble();
                         }
                         return s.text();
                     },
                     [&c, first, last]() {
                         // The least any method reads: the rows of the three lists.
                         const QVariantList period{first, last};
                         const size_t sup = readAll(c, QStringLiteral("select sc.* from SUPPLIER_COST sc join WORK_ORDER w "
                                                                      "on w.ID_WO + 0 = sc.ID_WO where w.\"start_date\" between ? and ?"),
                                                    period).size();
                         const size_t buy = readAll(c, QStringLiteral("select * from ADD_PICK where ADDPICK = 'A' and "
                                                                      "\"A_date\" between ? and ?"),
                                                    period).size();
                         const size_t extra = readAll(c, QStringLiteral("select * from EXTRA_COST where \"A_date\" between ? and ?"),
                                                      period).size();
                         return QStringLiteral("%1 + %2 + %3 rows").arg(sup).arg(buy).arg(extra);
                     }});
});

} // namespace
