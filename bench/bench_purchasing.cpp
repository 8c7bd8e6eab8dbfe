// The reorder list opened on the large plant: the window's record set (one statement, the
// suggestion and amount computed per row), against the per-row method (the parts at or below
// their level, then for each its suppliers, one statement a part) and the floor: a plain read of
// those parts and of every supply row they have.

#include "BenchSupport.h"

#include "purchasing/ReorderList.h"

#include <memory>

namespace {

// Per part: the quantity suggested, the latest price and the supplier, weighted by the key.
struct ReorderCheck {
    RowChecksum suggested, price, supplier;
    void add(int id, double quantity, const QVariant &lastPrice, const QVariant &supplierId)
    {
        suggested.add(id, quantity);
        if (!lastPrice.isNull())
            price.add(id, lastPrice.toDouble());
        if (!supplierId.isNull())
            supplier.add(id, supplierId.toDouble());
    }
    QString text() const
    {
        return QStringLiteral("%1 parts, suggested %2, price %3, supplier %4")
            .arg(suggested.rows).arg(suggested.text(), price.text(), supplier.text());
    }
};

// The parts at or below their level; `part` is the alias of SPARE_PART ("p.") or empty.
QString belowLevel(const QString &part = QString())
{
    return QStringLiteral("%1\"reorder_point\" > 0 and %1\"quantity\" <= %1\"reorder_point\"").arg(part);
}

} // namespace

static BenchPaths purchasingPaths(70, [](std::vector<Path> &paths, BenchContext &context) {
    Connection &c = context.c;
    auto list = std::shared_ptr<RecordSet>(ReorderList::createRecordSet(c));
    paths.push_back(
        {QStringLiteral("reorder list: open"),
         [list]() {
             list->close();
             list->open();
             ReorderCheck check;
             const int id = list->fieldIndex(QStringLiteral("ID_SPP")), suggested = list->fieldIndex(QStringLiteral("SUGGESTED")),
                       price = list->fieldIndex(QStringLiteral("LAST_PRICE")), sup = list->fieldIndex(QStringLiteral("ID_SUP"));
             list->fetchAll();   // read to the end: the count may not have come
             for (int r = 0; r < list->recordCount(); ++r)
                 check.add(list->value(r, id).toInt(), list->value(r, suggested).toDouble(), list->value(r, price),
                           list->value(r, sup));
             return check.text();
         },
         [&c](bool reuse) {
             ReorderCheck check;
             const Rows parts = readAll(c, QStringLiteral("select ID_SPP, \"quantity\", \"reorder_point\", \"min_reorder\", "
                                                          "\"unit_cost\" from SPARE_PART where ") + belowLevel());
             const QByteArray suppliers = "select s.ID_SUP from PART_SUPPLY p join SUPPLIER s on s.ID_SUP = p.ID_SUP "
                                          "where p.ID_SPP = ? order by s.\"name\", s.ID_SUP";
             for (const auto &part : parts) {
                 const int id = part[0].toInt();
                 const Rows s = reuse ? readAll(c, QString::fromLatin1(suppliers), {id}) : shortLived(c, suppliers, {id});
                 check.add(id, ReorderList::suggestedQuantity(part[1].toDouble(), part[2].toDouble(), part[3].toDouble()),
                           part[4], s.empty() ? QVariant() : s.front()[0]);
             }
             return check.text();
         },
         [&c]() {
             const size_t parts = readAll(c, QStringLiteral("select * from SPARE_PART where ") + belowLevel()).size();
             const size_t supplies =
                 readAll(c, QStringLiteral("select s.ID_SUP, s.\"name\", ps.\"code\" from SPARE_PART p join PART_SUPPLY ps "
                                           "on ps.ID_SPP = p.ID_SPP join SUPPLIER s on s.ID_SUP = ps.ID_SUP where ")
                                + belowLevel(QStringLiteral("p.")))
                     .size();
             return QStringLiteral("%1 parts, %2 supplies").arg(parts).arg(supplies);
         }});
});
