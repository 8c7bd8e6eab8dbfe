// The store's paths: posting one receipt and one withdrawal as the movements dialog posts them
// (the part changed by the database and the row through ZQueryADD_PICK, under a savepoint), and
// moving the current row of the movements list (the catalogue brought up to date and the parts
// of one type read again). Each post is undone at the end of its run by rolling back to a
// savepoint taken before it (outside the timing's interest: no commit or rollback of the whole
// transaction, whose disk write would swamp the figure), so every run starts from the same plant.

#include "BenchSupport.h"

#include "stores/PartLists.h"
#include "stores/StockMovement.h"

namespace {

struct Target {
    int part = 0;
    int type = 0;
    int op = 0;
};

Target pickTarget(Connection &c)
{
    Target t;
    Query q(c, QStringLiteral("select first 1 ID_SPP, ID_SPPTP from SPARE_PART order by \"quantity\" desc"));
    q.exec();
    if (q.next()) {
        t.part = q.value(0).toInt();
        t.type = q.value(1).toInt();
    }
    t.op = Query(c, QStringLiteral("select min(ID_OP) from OPERATOR")).scalar().toInt();
    return t;
}

QString stockText(Connection &c, int part)
{
    Query q(c, QStringLiteral("select \"quantity\", \"unit_cost\" from SPARE_PART where ID_SPP = :ID"));
    q.bind(QStringLiteral("ID"), part).exec();
    q.next();
    return QStringLiteral("stock %1, price %2").arg(q.value(0).toDouble(), 0, 'f', 4).arg(q.value(1).toDouble(), 0, 'f', 4);
}

// One movement as the dialog posts it; the check text is the part's stock and price after it.
QString post(TDataModule1 &dm, const Target &t, StockMovement::Kind kind)
{
    Query(dm.ZConnection(), QStringLiteral("SAVEPOINT BENCH_RUN")).exec();
    RecordSet *set = dm.ZQueryADD_PICK;
    if (!set->isActive())
        set->open();
    set->insert();
    set->setValue(QStringLiteral("ID_SPP"), t.part);
    set->setValue(QStringLiteral("ID_OP"), t.op);
    set->setValue(QStringLiteral("A_date"), QDate::currentDate());
    set->setValue(QStringLiteral("time"), QTime(10, 30));
    set->setValue(QStringLiteral("QUANTITY"), 1.0);
    set->setValue(QStringLiteral("ADDPICK"), kind == StockMovement::Receipt ? QStringLiteral("A") : QStringLiteral("P"));
    if (kind == StockMovement::Receipt)
        set->setValue(QStringLiteral("PRICE"), 12.5);
    const StockMovement::Outcome outcome =
        StockMovement::apply(dm.ZConnection(), kind, t.part, 1.0, 12.5, [set] { set->post(); });
    if (outcome != StockMovement::Posted) {
        set->cancel();
        return QStringLiteral("not posted");
    }
    const QString text = stockText(dm.ZConnection(), t.part);
    Query(dm.ZConnection(), QStringLiteral("ROLLBACK TO SAVEPOINT BENCH_RUN")).exec();
    return text;
}

// The least a post must do: the part's update and the row's insert, plain statements.
QString plainPost(Connection &c, const Target &t, StockMovement::Kind kind)
{
    Query(c, QStringLiteral("SAVEPOINT BENCH_RUN")).exec();
    Query update(c, kind == StockMovement::Receipt
                        ? QStringLiteral("update SPARE_PART set \"quantity\" = \"quantity\" + 1, \"unit_cost\" = 12.5 where ID_SPP = :ID")
                        : QStringLiteral("update SPARE_PART set \"quantity\" = \"quantity\" - 1 where ID_SPP = :ID"));
    update.bind(QStringLiteral("ID"), t.part).exec();
    Query insert(c, QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", \"time\", QUANTITY, ADDPICK, PRICE) "
                                   "values (:ID, :OP, current_date, '10:30', 1, :KIND, :PRICE) returning ID_ADDPCK"));
    insert.bind(QStringLiteral("ID"), t.part)
        .bind(QStringLiteral("OP"), t.op)
        .bind(QStringLiteral("KIND"), kind == StockMovement::Receipt ? QStringLiteral("A") : QStringLiteral("P"))
        .bind(QStringLiteral("PRICE"), kind == StockMovement::Receipt ? QVariant(12.5) : QVariant())
        .exec();
    const QString text = stockText(c, t.part);
    Query(c, QStringLiteral("ROLLBACK TO SAVEPOINT BENCH_RUN")).exec();
    return text;
}

// What a move shows: every part's stock, price and average, and the parts of the type.
QString partsChecksum(TDataModule1 &dm)
{
    RowChecksum sum;
    RecordSet *parts = dm.ZQuery_SPARE_PART;
    parts->fetchAll();   // the count is exact only once the list is read to its end
    const int id = parts->fieldIndex(QStringLiteral("ID_SPP")), qty = parts->fieldIndex(QStringLiteral("quantity")),
              cost = parts->fieldIndex(QStringLiteral("unit_cost")), avg = parts->fieldIndex(QStringLiteral("average_cost"));
    for (int r = 0; r < parts->recordCount(); ++r) {
        const long long key = parts->value(r, id).toLongLong();
        sum.add(key, parts->value(r, qty).toDouble() + 3 * parts->value(r, cost).toDouble()
                         + 7 * parts->value(r, avg).toDouble());
    }
    RecordSet *ofType = dm.ZQuery_SPP_P;
    ofType->fetchAll();
    for (int r = 0; r < ofType->recordCount(); ++r)
        sum.add(ofType->value(r, QStringLiteral("ID_SPP")).toLongLong(), ofType->value(r, QStringLiteral("quantity")).toDouble());
    return sum.text();
}

const BenchPaths stores(50, [](std::vector<Path> &paths, BenchContext &context) {
    TDataModule1 &dm = context.dm;
    Connection &c = context.c;
    const Target t = pickTarget(c);
    auto lists = std::make_shared<PartLists>(dm);

    paths.push_back({QStringLiteral("stock receipt posted"),
                     [&dm, t]() { return post(dm, t, StockMovement::Receipt); }, {},
                     [&c, t]() { return plainPost(c, t, StockMovement::Receipt); }});
    paths.push_back({QStringLiteral("stock withdrawal posted"),
                     [&dm, t]() { return post(dm, t, StockMovement::Withdrawal); }, {},
                     [&c, t]() { return plainPost(c, t, StockMovement::Withdrawal); }});
    // The straightforward move: the catalogue and the parts of the type read again.
    const std::function<QString()> fullReread = [&dm, t]() {
        dm.ZQuery_SPARE_PART->refresh();
        RecordSet *ofType = dm.ZQuery_SPP_P;
        ofType->close();
        ofType->setParam(QStringLiteral("spp_tp"), t.type);
        ofType->open();
        return partsChecksum(dm);
    };
    // A move with nothing changed since the catalogue was read: the versions of the parts are
    // compared and only the parts of the type are read. Its floor: the catalogue and the type
    // read again as the straightforward move does.
    paths.push_back({QStringLiteral("movements list: move"),
                     [&dm, t, lists]() {
                         lists->refreshCatalogue();
                         lists->readPartsOf(t.type);
                         return partsChecksum(dm);
                     },
                     {},
                     fullReread});
    // A move right after a post of this desk (or another desk's commit): the part that changed
    // is read again with its average price; the floor reads the whole catalogue again.
    paths.push_back({QStringLiteral("  move after a part changed"),
                     [&dm, t, lists]() {
                         lists->changed(t.part);
                         lists->refreshCatalogue();
                         lists->readPartsOf(t.type);
                         return partsChecksum(dm);
                     },
                     {},
                     fullReread});
});

} // namespace
