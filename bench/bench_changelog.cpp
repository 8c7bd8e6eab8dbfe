// The change log on the large plant with ten years of it (written once into the database the
// benchmark uses, a few million changes): what it adds to a receipt, a withdrawal, a booking and
// a closure (each posted as its window posts it, with the log, with the log's triggers doing
// nothing, and with them switched off; limit: 1 ms more than without), what it costs on disk,
// the history of a record and the change log's first screenful as their windows open them, and
// twenty desks posting at once on the local server (the 95th percentile of a post, limit 50 ms).
// Every post is undone by rolling back to a savepoint taken before it.

#include "BenchSupport.h"

#include "changelog/TChangeHistoryDlg.h"
#include "changelog/TChangeLogDlg.h"
#include "changelog/TDeletedRecordsDlg.h"
#include "app/DatePicker.h"
#include "app/RecordGrid.h"
#include "data/ChangeLogSample.h"
#include "data/Clock.h"
#include "data/ChangeLogSchema.h"
#include "data/DatabaseCreation.h"
#include "data/RecordSet.h"
#include "data/SamplePlant.h"
#include "stores/StockMovement.h"
#include "workorders/WorkOrderBooking.h"
#include "workorders/WorkOrderClosure.h"

#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr double HistoryLimit = 0.1;
constexpr double FirstScreen = 0.3;
constexpr double PostMargin = 0.001;     // what the log may add to a post
constexpr double DeskPercentile = 0.05;  // the 95th percentile of a post, twenty desks at once
constexpr int EnoughChanges = 2000000;

enum class Post { Receipt, Withdrawal, Booking, Closure };
const char *const kPostNames[] = {"receipt", "withdrawal", "booking", "closure"};

// What the posts work on: a part in stock, an operator, an open work order with a booking, the
// part not booked on it.
struct Targets {
    int part = 0, op = 0, workOrder = 0, unbooked = 0;
};

Targets pickTargets(Connection &c)
{
    Targets t;
    t.part = Query(c, QStringLiteral("select first 1 ID_SPP from SPARE_PART order by \"quantity\" desc")).scalar().toInt();
    t.op = Query(c, QStringLiteral("select min(ID_OP) from OPERATOR")).scalar().toInt();
    t.workOrder = Query(c, QStringLiteral("select first 1 w.ID_WO from WORK_ORDER w where w.STATUS = 'O' and exists "
                                          "(select 1 from SPARE_PART_COST p where p.ID_WO = w.ID_WO) order by w.ID_WO desc"))
                      .scalar()
                      .toInt();
    Query free(c, QStringLiteral("select first 1 s.ID_SPP from SPARE_PART s where s.\"unit_cost\" is not null and not exists "
                                 "(select 1 from SPARE_PART_COST p where p.ID_SPP = s.ID_SPP and p.ID_WO = :W)"));
    free.bind(QStringLiteral("W"), t.workOrder);
    t.unbooked = free.scalar().toInt();
    return t;
}

// One post as its window posts it, on a plain connection (the desks' threads have no record
// sets): the store's movement with its row, the booking after holding the work order, the
// closure with its totals, used parts and row. Returns a check text.
QString postOn(Connection &c, Post kind, const Targets &t, const QDate &day)
{
    switch (kind) {
    case Post::Receipt:
    case Post::Withdrawal: {
        const bool receipt = kind == Post::Receipt;
        const auto outcome = StockMovement::apply(
            c, receipt ? StockMovement::Receipt : StockMovement::Withdrawal, t.part, 1.0, 12.5, [&] {
                Query row(c, QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", \"time\", QUANTITY, ADDPICK, "
                                            "PRICE) values (:P, :O, :D, '10:30', 1, :K, :PRICE)"));
                row.bind(QStringLiteral("P"), t.part).bind(QStringLiteral("O"), t.op).bind(QStringLiteral("D"), day);
                row.bind(QStringLiteral("K"), receipt ? QStringLiteral("A") : QStringLiteral("P"));
                row.bind(QStringLiteral("PRICE"), receipt ? QVariant(12.5) : QVariant()).exec();
            });
        return outcome == StockMovement::Posted ? QStringLiteral("posted") : QStringLiteral("refused");
    }
    case Post::Booking: {
        if (WorkOrderBooking::isBooked(c, WorkOrderBooking::SparePart, t.workOrder, t.unbooked))
            return QStringLiteral("refused");
        WorkOrderBooking::holdOpenWorkOrder(c, t.workOrder);
        Query row(c, QStringLiteral("insert into SPARE_PART_COST (ID_SPP, ID_WO, QUANTITY, COST) values (:P, :W, 2, 25)"));
        row.bind(QStringLiteral("P"), t.unbooked).bind(QStringLiteral("W"), t.workOrder).exec();
        return QStringLiteral("booked");
    }
    case Post::Closure: {
        WorkOrderClosure closing(c);
        const WorkOrderClosure::Totals totals = closing.close(t.workOrder, [&] {
            Query row(c, QStringLiteral("insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\") "
                                        "values (:W, :D, '12:00', 'RIPARATO')"));
            row.bind(QStringLiteral("W"), t.workOrder).bind(QStringLiteral("D"), day).exec();
        });
        return QStringLiteral("totals %1").arg(totals.spareParts + totals.labour + totals.suppliers, 0, 'f', 2);
    }
    }
    return QString();
}

// The same, undone at once, with the log paused when asked (the triggers fire and write nothing).
QString postUndone(Connection &c, Post kind, const Targets &t, bool paused)
{
    Query(c, QStringLiteral("SAVEPOINT LOG_BENCH")).exec();
    if (paused)
        ChangeLogSchema::pauseForOwner(c);
    const QString text = postOn(c, kind, t, Clock::today());
    if (paused)
        ChangeLogSchema::resume(c);
    Query(c, QStringLiteral("ROLLBACK TO SAVEPOINT LOG_BENCH")).exec();
    return text;
}

void switchTriggers(Connection &c, bool active)
{
    c.rollback();
    for (const TableDef &t : ChangeLogSchema::loggedTables())
        Query(c, QStringLiteral("alter trigger %1 %2").arg(ChangeLogSchema::triggerName(t.name),
                                                            active ? QStringLiteral("active") : QStringLiteral("inactive")))
            .exec();
    c.commit();
}

double best(int runs, const std::function<void()> &run)
{
    double least = 1e300;
    run();   // warms the statements and the pages
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        least = std::min(least, double(timer.nsecsElapsed()) / 1e9);
    }
    return least;
}

QString ms(double s) { return QString::number(s * 1000.0, 'f', 3) + QStringLiteral(" ms"); }

qint64 fileSize(Connection &c)
{
    const QString database = c.settings().database;
    return c.settings().isRemote() ? -1 : QFileInfo(database).size();
}

// Ten years of the plant's log, written once (the plant's own four months replaced); what the
// log costs on disk, by the growth of the database's file.
void tenYearsOfLog(Connection &c)
{
    const qint64 changes = Query(c, QStringLiteral("select count(*) from CHANGE_LOG")).scalar().toLongLong();
    if (changes >= EnoughChanges) {
        out << "Change log: " << changes << " changes\n";
        return;
    }
    out << "Change log: writing ten years of the large plant's log (once)...\n";
    out.flush();
    QElapsedTimer timer;
    timer.start();
    for (const char *table : {"CHANGE_LOG_TEXT", "CHANGE_LOG_FIELD", "CHANGE_LOG"})
        Query(c, QStringLiteral("delete from %1").arg(QLatin1String(table))).exec();
    c.commit();
    Query(c, QStringLiteral("select count(*) from CHANGE_LOG")).scalar();   // the garbage collected
    c.commit();
    const qint64 before = fileSize(c);
    Query range(c, QStringLiteral("select min(\"start_date\"), max(\"start_date\") from WORK_ORDER"));
    range.exec();
    range.next();
    const QDate first = range.value(0).toDate(), last = range.value(1).toDate();
    const int written = ChangeLogSample::write(c, last, int(first.daysTo(last)) + 1, 1, [](const QString &line) {
        if (line.endsWith(QLatin1String("01/...")) || line.contains(QLatin1String(": 01/")))
            out << "  " << line << "\n";
        out.flush();
    });
    c.commit();
    const qint64 fields = Query(c, QStringLiteral("select count(*) from CHANGE_LOG_FIELD")).scalar().toLongLong();
    const qint64 after = fileSize(c);
    out << "Change log: " << written << " changes and " << fields << " field rows over "
        << QString::number(first.daysTo(last) / 365.25, 'f', 1) << " years, written in "
        << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s\n";
    if (before > 0 && after > before)
        out << "Change log on disk: " << QString::number(double(after - before) / (1024.0 * 1024.0), 'f', 0)
            << " MB for ten years of the large plant, " << (after - before) / std::max(1, written)
            << " bytes a change (its fields and indexes included)\n";
    out.flush();
}

// Twenty desks posting at once on a database of their own on the local server (a small plant,
// made for the run and dropped after it): receipts, withdrawals, bookings and closures, each
// with its commit; the 95th percentile and the slowest. Each desk works on a part and a work
// order of its own, so that no two collide; a booking and a closure are undone before the
// commit, as they can be made once. With `paused` the log writes nothing (its triggers still fire).
QString twentyDesks(const QString &server, int postsEach, bool paused)
{
    constexpr int Desks = 20;
    ConnectionSettings s;
    s.database = server + QStringLiteral("/bench-log-%1.fdb").arg(QCoreApplication::applicationPid());
    s.user = qEnvironmentVariable("CMMS_TEST_SERVER_USER");
    s.password = qEnvironmentVariable("CMMS_TEST_SERVER_PASSWORD");
    DatabaseCreation::create(s, [](Connection &made) {
        SamplePlant::Options options;
        options.users = false;
        SamplePlant::generate(made, options);
        made.commit();
        // An open work order of each desk's own, with a booking.
        Query parts(made, QStringLiteral("select first %1 \"code_prefix\" from LEVEL2 order by ID_LV2").arg(Desks));
        parts.exec();
        QStringList codes;
        while (parts.next())
            codes << parts.value(0).toString();
        for (const QString &code : std::as_const(codes)) {
            Query wo(made, QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                          "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                                          "values ((select min(ID_OP) from OPERATOR), :C, current_date - 1, '08:00', "
                                          "'PROVA', 0, 0, 0, 'O', 'N', 'H')"));
            wo.bind(QStringLiteral("C"), code).exec();
        }
    });
    std::vector<double> times;
    std::mutex guard;
    std::atomic<int> refused{0};
    std::vector<std::thread> desks;
    for (int desk = 0; desk < Desks; ++desk) {
        desks.emplace_back([&, desk] {
            try {
                Connection c;
                c.open(s);
                Query(c, QStringLiteral("select rdb$set_context('USER_SESSION', 'CMMS_USER', 'DESK%1') from rdb$database")
                             .arg(desk))
                    .scalar();
                Targets t;
                auto nth = [&c](const QString &sql, int n) { return Query(c, sql.arg(n)).scalar().toInt(); };
                t.part = nth(QStringLiteral("select ID_SPP from SPARE_PART order by ID_SPP rows %1 to %1"), desk + 1);
                t.unbooked = nth(QStringLiteral("select ID_SPP from SPARE_PART order by ID_SPP rows %1 to %1"), desk + 41);
                t.op = Query(c, QStringLiteral("select min(ID_OP) from OPERATOR")).scalar().toInt();
                t.workOrder = nth(QStringLiteral("select ID_WO from WORK_ORDER where \"short_descr\" = 'PROVA' "
                                                 "order by ID_WO rows %1 to %1"), desk + 1);
                c.commit();
                std::vector<double> mine;
                for (int i = 0; i < postsEach; ++i) {
                    const Post kind = Post(i % 4);
                    QElapsedTimer timer;
                    timer.start();
                    if (paused)
                        ChangeLogSchema::pauseForOwner(c);
                    Query(c, QStringLiteral("SAVEPOINT DESK")).exec();
                    if (postOn(c, kind, t, Clock::today()) == QLatin1String("refused"))
                        ++refused;
                    if (kind == Post::Booking || kind == Post::Closure)
                        Query(c, QStringLiteral("ROLLBACK TO SAVEPOINT DESK")).exec();
                    c.commit();
                    mine.push_back(double(timer.nsecsElapsed()) / 1e9);
                }
                std::lock_guard<std::mutex> lock(guard);
                times.insert(times.end(), mine.begin(), mine.end());
            } catch (const DbError &e) {
                ++refused;
                std::lock_guard<std::mutex> lock(guard);
                QTextStream(stderr) << "desk " << desk << ": " << e.text() << "\n";
            }
        });
    }
    for (std::thread &d : desks)
        d.join();
    try {
        Connection c;
        c.open(s);
        c.dropDatabase();
    } catch (const DbError &e) {
        QTextStream(stderr) << "the desks' database " << s.database << " is left: " << e.text() << "\n";
    }
    if (times.empty())
        return QStringLiteral("no post");
    std::sort(times.begin(), times.end());
    const double p95 = times[size_t(double(times.size() - 1) * 0.95)];
    return QStringLiteral("%1 posts, 95th percentile %2, slowest %3, median %4%5 (limit %6: %7)")
        .arg(times.size())
        .arg(ms(p95), ms(times.back()), ms(times[times.size() / 2]))
        .arg(refused ? QStringLiteral(", %1 refused").arg(refused.load()) : QString())
        .arg(ms(DeskPercentile), p95 < DeskPercentile ? QStringLiteral("ok") : QStringLiteral("MISS"));
}

// Opens a window as Execute does (without its modal loop) and paints it once.
QString openAndPaint(CmmsDialog *dialog, RecordSet *set)
{
    if (!dialog->prepare())
        return QStringLiteral("not prepared");
    dialog->show();
    dialog->grab();
    return QStringLiteral("%1 rows (%2 held)").arg(set->recordCount()).arg(set->rowsHeld());
}

QString firstRows(Connection &c, RecordSet *set, int rows)
{
    Query q(c, QStringLiteral("select first %1 * from (%2)").arg(rows).arg(set->sql()));
    const QStringList names = q.parameterNames();
    for (int i = 0; i < names.size(); ++i)
        q.bind(i, set->param(names.at(i)));
    q.exec();
    int n = 0;
    while (q.next())
        ++n;
    return QStringLiteral("%1 rows").arg(n);
}

const BenchPaths changeLogPaths(90, [](std::vector<Path> &paths, BenchContext &context) {
    TDataModule1 &dm = context.dm;
    Connection &c = context.c;
    tenYearsOfLog(c);
    const Targets targets = pickTargets(c);

    // ---- the posts: with the log, with its triggers writing nothing, without them
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("change log: a post"), -30)
               .arg(QStringLiteral("with log"), 12)
               .arg(QStringLiteral("paused"), 12)
               .arg(QStringLiteral("no triggers"), 12)
               .arg(QStringLiteral("log's part (limit 1 ms)"), 26);
    for (Post kind : {Post::Receipt, Post::Withdrawal, Post::Booking, Post::Closure}) {
        const double with = best(30, [&] { postUndone(c, kind, targets, false); });
        const double paused = best(30, [&] { postUndone(c, kind, targets, true); });
        switchTriggers(c, false);
        const double without = best(30, [&] { postUndone(c, kind, targets, false); });
        switchTriggers(c, true);
        const double part = with - without;
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(QLatin1String(kPostNames[int(kind)]), -30)
                   .arg(ms(with), 12)
                   .arg(ms(paused), 12)
                   .arg(ms(without), 12)
                   .arg(ms(part) + (part <= PostMargin ? QStringLiteral(" ok") : QStringLiteral(" MISS")), 26);
        // In the table too: the post with the log, its limit the post without it plus 1 ms.
        Path p{QStringLiteral("change log: %1 posted").arg(QLatin1String(kPostNames[int(kind)])),
               [&c, kind, targets] { return postUndone(c, kind, targets, false); }, {},
               [&c, kind, targets] { return postUndone(c, kind, targets, true); }};
        p.limit = without + PostMargin;
        paths.push_back(p);
    }
    out << "\n";
    out.flush();

    // ---- the windows on ten years of log
    static TChangeHistoryDlg *history = new TChangeHistoryDlg;
    static TChangeLogDlg *log = new TChangeLogDlg;
    // The record with the longest history: the spare part moved most often.
    const QString busiest = Query(c, QStringLiteral("select first 1 ROW_KEY from CHANGE_LOG where TABLE_NAME = 'SPARE_PART' "
                                                    "group by ROW_KEY order by count(*) desc"))
                                .scalar()
                                .toString();
    const QString order = QString::number(targets.workOrder);
    auto closeBoth = [&dm] {
        history->hide();
        log->hide();
        dm.rollback();
    };
    for (const auto &[name, table, key] : {std::tuple{"history of the busiest spare part", "SPARE_PART", busiest},
                                           std::tuple{"history of a work order", "WORK_ORDER", order}}) {
        const QString t = QLatin1String(table), k = key;
        Path p{QStringLiteral("change log: %1").arg(QLatin1String(name)),
               [t, k] {
                   history->setRecord(t, k);
                   return openAndPaint(history, history->history());
               },
               {}, [&c] { return firstRows(c, history->history(), 40); }};
        p.limit = HistoryLimit;
        p.setup = closeBoth;
        paths.push_back(p);
    }
    static TDeletedRecordsDlg *deleted = new TDeletedRecordsDlg;
    for (const char *table : {"WORK_ORDER", "SPARE_PART"}) {
        const QString t = QLatin1String(table);
        Path p{QStringLiteral("change log: deleted records, %1").arg(t),
               [t] {
                   deleted->showTable(t);
                   return openAndPaint(deleted, deleted->deletions());
               },
               {}, [&c] { return firstRows(c, deleted->deletions(), 40); }};
        p.limit = FirstScreen;
        p.setup = [closeBoth] {
            closeBoth();
            deleted->hide();
        };
        paths.push_back(p);
    }
    struct Filter {
        const char *name;
        int days;
        const char *user, *kind, *record, *text;
    };
    const QByteArray busiestCode =
        Query(c, QStringLiteral("select \"code\" from SPARE_PART where ID_SPP = ?")).bind(0, busiest.toInt()).scalar().toString().toUtf8();
    static QByteArray recordCode;
    recordCode = busiestCode;
    const Filter filters[] = {{"change log: first screenful (a month)", 31, "", "", "", ""},
                              {"  the log over ten years", 3653, "", "", "", ""},
                              {"  the log of a year, one user", 366, "UTENTE", "", "", ""},
                              {"  the log of a year, the work orders", 366, "", "Moduli Guasto", "", ""},
                              {"  the log over ten years, the users' accounts", 3653, "", "Utenti", "", ""},
                              {"  the log over ten years, a user seldom seen", 3653, "LVERDI", "", "", ""},
                              {"  the log over ten years, a user's work orders", 3653, "ADMIN", "Moduli Guasto", "", ""},
                              {"  the log over ten years, without login", 3653, "Senza login (altri programmi)", "", "", ""},
                              {"  the log over ten years, one spare part", 3653, "", "Parti di ricambio",
                               recordCode.constData(), ""},
                              {"  the log of a month, a text", 31, "", "", "", "CHIUSO"}};
    const QDate last = Query(c, QStringLiteral("select max(CHANGE_DATE) from CHANGE_LOG")).scalar().toDate();
    for (const Filter &f : filters) {
        Path p{QLatin1String(f.name),
               [f, last] {
                   if (!log->prepare())
                       return QStringLiteral("not prepared");
                   log->ToDate->setDate(last);
                   log->FromDate->setDate(last.addDays(1 - f.days));
                   log->UserBox->setCurrentText(QLatin1String(f.user).isEmpty() ? QStringLiteral("(tutti)")
                                                                                : QLatin1String(f.user));
                   log->KindBox->setCurrentIndex(std::max(0, log->KindBox->findText(QLatin1String(f.kind))));
                   log->RecordEdit->setText(QString::fromUtf8(f.record));
                   log->TextEdit->setText(QLatin1String(f.text));
                   log->applyFilters();
                   log->show();
                   log->grab();
                   return QStringLiteral("%1 rows held").arg(log->log()->rowsHeld());
               },
               {}, [&c] { return firstRows(c, log->log(), 40); }};
        p.limit = FirstScreen;
        p.setup = closeBoth;
        paths.push_back(p);
    }

    // The list's own filter line over a month of changes (the texts as shown, in the database).
    {
        Path p{QStringLiteral("  the log of a month, its filter line"),
               [last] {
                   if (!log->prepare())
                       return QStringLiteral("not prepared");
                   log->ToDate->setDate(last);
                   log->FromDate->setDate(last.addDays(-30));
                   log->UserBox->setCurrentText(QStringLiteral("(tutti)"));
                   log->KindBox->setCurrentIndex(0);
                   log->RecordEdit->clear();
                   log->TextEdit->clear();
                   log->applyFilters();
                   log->Grid->setFilterText(QStringLiteral("cuscinetto"));
                   log->show();
                   log->grab();
                   const QString text = QStringLiteral("%1 rows held").arg(log->log()->rowsHeld());
                   log->Grid->clearFind();
                   return text;
               },
               {}, {}};
        p.limit = FirstScreen;
        p.setup = closeBoth;
        paths.push_back(p);
    }

    // ---- twenty desks on the local server
    const QString server = qEnvironmentVariable("CMMS_TEST_SERVER");
    if (server.isEmpty()) {
        out << "change log: twenty desks skipped (no local server: CMMS_TEST_SERVER, CMMS_TEST_SERVER_USER, "
               "CMMS_TEST_SERVER_PASSWORD)\n\n";
        return;
    }
    for (bool paused : {false, true}) {
        Path p{paused ? QStringLiteral("  twenty desks with the log paused")
                      : QStringLiteral("change log: twenty desks, 60 posts each"),
               [server, paused] { return twentyDesks(server, 60, paused); }, {}, {}};
        paths.push_back(p);
    }
});

} // namespace
