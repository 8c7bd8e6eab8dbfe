// The store's paths: posting one receipt and one withdrawal as the movements dialog posts them
// (the part changed by the database and the row through ZQueryADD_PICK, under a savepoint), and
// moving the current row of the movements list (the catalogue brought up to date and the parts
// of one type read again). Each post is undone at the end of its run by rolling back to a
// savepoint taken before it (outside the timing's interest: no commit or rollback of the whole
// transaction, whose disk write would swamp the figure), so every run starts from the same plant.

#include "BenchSupport.h"

#include "data/Clock.h"

#include "app/CheckedEdit.h"
#include "app/Navigator.h"
#include "stores/KeyLookupBox.h"
#include "stores/PartLists.h"
#include "stores/TADD_PICKDlg.h"

#include <QLocale>
#include <QRadioButton>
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
    set->setValue(QStringLiteral("A_date"), Clock::today());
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

// The movements window posting a movement as the user does: "Ins", the type, the part, the kind,
// the quantity (and price), the operator typed or chosen (not timed), then "Post" (timed: the
// window's checks, the stock, the row, the lists brought up to date after it). Each run is undone
// afterwards to a savepoint, outside the timing.
struct DialogPost {
    TADD_PICKDlg *dialog = nullptr;
    QString typeName, operatorName;
    bool undo = false;

    void setup(TDataModule1 &dm, StockMovement::Kind kind, int part)
    {
        if (!dialog)
            dialog = qobject_cast<TADD_PICKDlg *>(benchWindow(QStringLiteral("TADD_PICKDlg")));
        if (!dialog->isVisible()) {
            dialog->prepare();
            dialog->show();
            dialog->grab();
        }
        Query(dm.ZConnection(), QStringLiteral("SAVEPOINT BENCH_RUN")).exec();
        undo = true;
        dialog->navigator()->click(Navigator::Insert);
        dialog->Tipologia->choose(typeName);
        // The target part itself (names repeat within a type): its row in the part box.
        RecordSet *ofType = dm.ZQuery_SPP_P;
        ofType->fetchAll();   // read to the end: the count may not have come
        for (int r = 0; r < ofType->recordCount(); ++r) {
            if (ofType->value(r, QStringLiteral("ID_SPP")).toInt() == part) {
                dialog->Modello->setCurrentIndex(r);
                emit dialog->Modello->activated(r);
                break;
            }
        }
        dialog->DBRG1->button(kind == StockMovement::Receipt ? 1 : 0)->click();
        // As typed: an edit of the user's (not a text set by the program).
        dialog->Quantity->selectAll();
        dialog->Quantity->insert(QStringLiteral("1"));
        if (kind == StockMovement::Receipt) {
            dialog->Price->selectAll();
            dialog->Price->insert(QLocale().toString(12.5));
        }
        dialog->Operator->choose(operatorName);
    }
    QString post(TDataModule1 &dm, const Target &t)
    {
        dialog->navigator()->click(Navigator::Post);
        if (dialog->recordSet()->state() != RecordSet::Browse)
            return QStringLiteral("not posted");
        return stockText(dm.ZConnection(), t.part);
    }
    void after(TDataModule1 &dm)
    {
        if (dialog->recordSet()->isEditing())
            dialog->navigator()->click(Navigator::Cancel);
        if (undo) {
            Query(dm.ZConnection(), QStringLiteral("ROLLBACK TO SAVEPOINT BENCH_RUN")).exec();
            Query(dm.ZConnection(), QStringLiteral("RELEASE SAVEPOINT BENCH_RUN ONLY")).exec();
            undo = false;
        }
    }
};

const BenchPaths stores(50, [](std::vector<Path> &paths, BenchContext &context) {
    TDataModule1 &dm = context.dm;
    Connection &c = context.c;
    const Target t = pickTarget(c);
    // Made at the first move: another PartLists alive while the window posts would make the
    // window's own read the whole catalogue again at every post (each sees the other's reading
    // as news), which no desk does.
    auto made = std::make_shared<std::unique_ptr<PartLists>>();
    auto lists = [&dm, made]() -> PartLists * {
        if (!*made)
            *made = std::make_unique<PartLists>(dm);
        return made->get();
    };

    auto through = std::make_shared<DialogPost>();
    {
        Query names(c, QStringLiteral("select p.\"name\", y.\"name\" from SPARE_PART p join SPP_TYPE y on y.ID_SPPTP = p.ID_SPPTP "
                                      "where p.ID_SPP = :ID"));
        names.bind(QStringLiteral("ID"), t.part).exec();
        if (names.next()) {
            through->typeName = names.value(1).toString();
        }
        through->operatorName = TDataModule1::fullName(
            Query(c, QStringLiteral("select \"first_name\" from OPERATOR where ID_OP = :ID")).bind(QStringLiteral("ID"), t.op).scalar(),
            Query(c, QStringLiteral("select \"second_name\" from OPERATOR where ID_OP = :ID")).bind(QStringLiteral("ID"), t.op).scalar());
    }
    for (const StockMovement::Kind kind : {StockMovement::Receipt, StockMovement::Withdrawal}) {
        Path p{kind == StockMovement::Receipt ? QStringLiteral("receipt posted through its window")
                                              : QStringLiteral("withdrawal posted through its window"),
               [&dm, t, through] { return through->post(dm, t); }, {},
               [&c, t, kind]() { return plainPost(c, t, kind); }};
        p.limit = 0.003;
        p.target = kind == StockMovement::Receipt ? QStringLiteral("a receipt posts through its window")
                                                  : QStringLiteral("a withdrawal posts through its window");
        p.setup = [&dm, through, kind, t] { through->setup(dm, kind, t.part); };
        p.after = [&dm, through] { through->after(dm); };
        paths.push_back(p);
    }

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
                         lists()->refreshCatalogue();
                         lists()->readPartsOf(t.type);
                         return partsChecksum(dm);
                     },
                     {},
                     fullReread});
    // A move right after a post of this desk (or another desk's commit): the part that changed
    // is read again with its average price; the floor reads the whole catalogue again.
    paths.push_back({QStringLiteral("  move after a part changed"),
                     [&dm, t, lists]() {
                         lists()->changed(t.part);
                         lists()->refreshCatalogue();
                         lists()->readPartsOf(t.type);
                         return partsChecksum(dm);
                     },
                     {},
                     fullReread});
});

} // namespace
