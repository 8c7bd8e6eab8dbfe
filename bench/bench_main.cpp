// cmms_bench: times the heavy paths of the program on a large generated plant.
//
// For every path it prints, each the best of a few runs:
//   ours      the program's own code (a data-module record set opened with its derived fields);
//   per row   the straightforward method written here as the reference: for every row a
//             short-lived statement, prepared, run and dropped;
//   (reused)  the same per-row method with one prepared statement reused for every row;
//   floor     a plain select of the same rows, every column read into QVariants;
// and the ratios per row / ours (target: at least 20) and ours / floor (target: at most 2).
// A path the user waits for (a window showing its first rows, a filter answering) has a limit
// in seconds instead, shown in the last column. An indented line adds a figure to the path above.
//
// The large plant is generated once (a minute or two) and reused on later runs; delete the file
// to generate it again.
//
// --plant small generates the small demo plant instead (a post timed on both plants). The paths
// that answer for a target of the user's wait are listed again at the end, each with its figure,
// its floor and its limit.
//
//   cmms_bench [--database PATH] [--plant small|large] [--repeat N] [--seed N] [--only TEXT|TEXT...]
//              (--help: this line)

#include "BenchSupport.h"

#include "app/LongWork.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DatabaseCreation.h"
#include "data/DbError.h"
#include "data/SamplePlant.h"
#include "data/Settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const char *const kUsage = "usage: cmms_bench [--database PATH] [--plant small|large] [--repeat N] [--seed N] [--only TEXT|TEXT...] "
                           "[--ours-only] | cmms_bench --help";

// The first argument that is not one of the options (each takes a value, but for the flags), or
// a null string.
QString unknownArgument(const QStringList &arguments)
{
    static const QStringList withValue{QStringLiteral("database"), QStringLiteral("plant"), QStringLiteral("repeat"),
                                       QStringLiteral("seed"), QStringLiteral("only")};
    static const QStringList flags{QStringLiteral("--ours-only")};
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (flags.contains(a))
            continue;
        if (!a.startsWith(QLatin1String("--")) || !withValue.contains(a.mid(2).section(QLatin1Char('='), 0, 0)))
            return a;
        if (!a.contains(QLatin1Char('=')))
            ++i;   // its value
    }
    return QString();
}

bool createPlant(const ConnectionSettings &settings, SamplePlant::Size size, quint32 seed)
{
    out << "Creating the " << (size == SamplePlant::Large ? "large" : "small") << " plant in " << settings.database
        << " (seed " << seed << ")...\n";
    out.flush();
    QElapsedTimer t;
    t.start();
    QStringList report;
    DatabaseCreation::create(
        settings,
        [&](Connection &c) {
            const SamplePlant::Summary summary = SamplePlant::generate(c, size, seed, [](const QString &line) {
                out << "  " << line << "\n";
                out.flush();
            });
            report = summary.report();
        },
        /*bulk=*/true);
    for (const QString &line : report)
        out << line << "\n";
    out << "Plant written and committed in " << QString::number(t.elapsed() / 1000.0, 'f', 1) << " s\n\n";
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The windows are timed as they open and paint, on a screen of their own.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help"))) {
        out << kUsage << "\n";
        return 0;
    }
    if (const QString unknown = unknownArgument(args); !unknown.isNull()) {
        QTextStream(stderr) << "cmms_bench: unknown option: " << unknown << "\n" << kUsage << "\n";
        return 2;
    }
    ConnectionSettings settings;
    settings.database = Settings::option(args, QStringLiteral("database"));
    if (settings.database.isEmpty())
        settings.database = QDir::tempPath() + QStringLiteral("/cmms-bench/large.fdb");
    settings.password = qEnvironmentVariableIsSet("CMMS_DB_PASSWORD") ? qEnvironmentVariable("CMMS_DB_PASSWORD")
                                                                       : QString::fromLatin1(Settings::DefaultPassword);
    const QString repeatText = Settings::option(args, QStringLiteral("repeat"));
    const int repeat = repeatText.isNull() ? 3 : qMax(1, repeatText.toInt());
    const QString seedText = Settings::option(args, QStringLiteral("seed"));
    const quint32 seed = seedText.isNull() ? 1u : seedText.toUInt();
    const QString only = Settings::option(args, QStringLiteral("only"));
    const QStringList onlyAny = only.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // --ours-only: our paths alone, without the per-row methods and the floors (a quick look
    // while working on one path).
    const bool oursOnly = args.contains(QStringLiteral("--ours-only"));
    SamplePlant::Size size = SamplePlant::Large;
    if (const QString plant = Settings::option(args, QStringLiteral("plant")); !plant.isNull() && !SamplePlant::parseSize(plant, &size)) {
        QTextStream(stderr) << "cmms_bench: --plant is small or large, not " << plant << "\n" << kUsage << "\n";
        return 2;
    }

    int rc = 0;
    try {
        if (!settings.isRemote() && !QFileInfo::exists(settings.database))
            createPlant(settings, size, seed);

        TDataModule1 dm;
        dm.connectTo(settings);
        Connection &c = dm.ZConnection();
        // Watched as the program's windows watch it: every path goes through the same hand-over.
        LongWork::watch(c);
        out << "Plant: " << settings.database << ", "
            << Query(c, QStringLiteral("select count(*) from WORK_ORDER")).scalar().toInt() << " work orders, "
            << Query(c, QStringLiteral("select count(*) from SPARE_PART")).scalar().toInt() << " spare parts, "
            << Query(c, QStringLiteral("select count(*) from ADD_PICK")).scalar().toInt() << " stock movements; best of "
            << repeat << " runs\n\n";

        std::vector<Path> paths;

        // ---- the work order register over the whole history ----------------------------------
        {
            Query range(c, QStringLiteral("select min(\"start_date\"), max(\"start_date\") from WORK_ORDER"));
            range.exec();
            range.next();
            const QDate from = range.value(0).toDate(), to = range.value(1).toDate();
            const QString sql = QStringLiteral("select * from WORK_ORDER where \"start_date\" between :FROM_DAY and :TO_DAY "
                                               "order by \"start_date\"");
            const QVariantList params = {from, to};
            // Every derived value weighed by its row's key: equal texts mean equal values on the
            // same rows.
            struct Sums {
                RowChecksum days, totals, status;
                void add(long long key, const QVariant &end, double total, const QString &statusText)
                {
                    days.add(key, end.isNull() ? 0.0 : double(end.toDate().toJulianDay()));
                    totals.add(key, total);
                    status.add(key, statusText == QLatin1String("APERTO") ? 1.0 : statusText == QLatin1String("CHIUSO") ? 2.0 : 0.0);
                }
                QString text() const
                {
                    return QStringLiteral("closing days [%1]; totals [%2]; status [%3]")
                        .arg(days.text(), totals.text(), status.text());
                }
            };
            paths.push_back({QStringLiteral("ZQuery_WORK_ORDER, %1 years").arg(qRound(from.daysTo(to) / 365.25)),
                             [&dm, sql, from, to]() {
                                 RecordSet *wo = dm.ZQuery_WORK_ORDER;
                                 wo->close();
                                 wo->setSql(sql);
                                 wo->setParam(QStringLiteral("FROM_DAY"), from);
                                 wo->setParam(QStringLiteral("TO_DAY"), to);
                                 wo->open();
                                 const int end = wo->fieldIndex(QStringLiteral("LookupDATEEND"));
                                 const int total = wo->fieldIndex(QStringLiteral("calcTOTAL"));
                                 const int status = wo->fieldIndex(QStringLiteral("Lookupstatus"));
                                 const int id = wo->fieldIndex(QStringLiteral("ID_WO"));
                                 Sums sums;
                                 wo->fetchAll();   // read to the end: the count may not have come
                                 for (int r = 0; r < wo->recordCount(); ++r)
                                     sums.add(wo->value(r, id).toLongLong(), wo->value(r, end), wo->value(r, total).toDouble(),
                                              wo->value(r, status).toString());
                                 return sums.text();
                             },
                             [&c, sql, params](bool reuse) {
                                 // For each row: status in words, total, and its closure read by a
                                 // query of its own.
                                 const Rows rows = readAll(c, sql, params);
                                 Query first(c, sql);
                                 const int id = first.columnIndex(QStringLiteral("ID_WO"));
                                 const int sup = first.columnIndex(QStringLiteral("SUPCOST"));
                                 const int spp = first.columnIndex(QStringLiteral("SPPCOST"));
                                 const int ope = first.columnIndex(QStringLiteral("OPECOST"));
                                 const int status = first.columnIndex(QStringLiteral("STATUS"));
                                 const QString closureSql = QStringLiteral("select * from WO_CLOSURE where ID_WO = :ID_WO");
                                 Sums sums;
                                 for (const auto &row : rows) {
                                     const QString text = TDataModule1::statusText(row[size_t(status)]);
                                     const double total = row[size_t(sup)].toDouble() + row[size_t(spp)].toDouble()
                                         + row[size_t(ope)].toDouble();
                                     QVariant end;
                                     if (reuse) {
                                         Query closure(c, closureSql);
                                         closure.bind(QStringLiteral("ID_WO"), row[size_t(id)]).exec();
                                         if (closure.next())
                                             end = closure.value(QStringLiteral("end_date"));
                                     } else {
                                         for (const auto &closure : shortLived(c, "select * from WO_CLOSURE where ID_WO = ?",
                                                                               row[size_t(id)].toInt(), {"end_date"}))
                                             end = closure[0];
                                     }
                                     sums.add(row[size_t(id)].toLongLong(), end, total, text);
                                 }
                                 return sums.text();
                             },
                             [&c, sql, params]() { return QStringLiteral("%1 rows").arg(readAll(c, sql, params).size()); }});
            // The least the derived fields need: the work orders and their closing days.
            paths.push_back({QStringLiteral("  floor with the closing days"), {}, {},
                             [&c, params]() {
                                 const Rows rows = readAll(c, QStringLiteral("select w.*, c.\"end_date\" from WORK_ORDER w "
                                                                             "left join WO_CLOSURE c on c.ID_WO = w.ID_WO "
                                                                             "where w.\"start_date\" between :FROM_DAY and :TO_DAY "
                                                                             "order by w.\"start_date\""),
                                                           params);
                                 return QStringLiteral("%1 rows").arg(rows.size());
                             }});
        }

        // ---- the spare-part catalogue with its average prices ---------------------------------
        {
            const QString sql = QStringLiteral("select * from SPARE_PART order by \"code\"");
            paths.push_back({QStringLiteral("ZQuery_SPARE_PART"),
                             [&dm]() {
                                 RecordSet *sp = dm.ZQuery_SPARE_PART;
                                 sp->close();
                                 sp->open();
                                 // Every part: a list not yet read to its end counts the rows
                                 // read and one more until its count comes.
                                 sp->fetchAll();
                                 const int f = sp->fieldIndex(QStringLiteral("average_cost"));
                                 const int id = sp->fieldIndex(QStringLiteral("ID_SPP"));
                                 RowChecksum averages;
                                 for (int r = 0; r < sp->recordCount(); ++r)
                                     averages.add(sp->value(r, id).toLongLong(), sp->value(r, f).toDouble());
                                 return QStringLiteral("averages [%1]").arg(averages.text());
                             },
                             [&c, sql](bool reuse) {
                                 // For each part: its receipts read by a query of their own, summed.
                                 const Rows rows = readAll(c, sql);
                                 Query first(c, sql);
                                 const int id = first.columnIndex(QStringLiteral("ID_SPP"));
                                 const QString receiptsSql = QStringLiteral("select * from ADD_PICK where ADDPICK = 'A' and ID_SPP = :ID_SPP");
                                 RowChecksum averages;
                                 for (const auto &row : rows) {
                                     double v = 0, q = 0;
                                     bool any = false;
                                     if (reuse) {
                                         Query receipts(c, receiptsSql);
                                         receipts.bind(QStringLiteral("ID_SPP"), row[size_t(id)]).exec();
                                         const int qc = receipts.columnIndex(QStringLiteral("QUANTITY"));
                                         const int pc = receipts.columnIndex(QStringLiteral("PRICE"));
                                         while (receipts.next()) {
                                             any = true;
                                             v += receipts.value(qc).toDouble() * receipts.value(pc).toDouble();
                                             q += receipts.value(qc).toDouble();
                                         }
                                     } else {
                                         for (const auto &receipt : shortLived(c, "select * from ADD_PICK where ADDPICK = 'A' and ID_SPP = ?",
                                                                               row[size_t(id)].toInt(), {"QUANTITY", "PRICE"})) {
                                             any = true;
                                             v += receipt[0].toDouble() * receipt[1].toDouble();
                                             q += receipt[0].toDouble();
                                         }
                                     }
                                     averages.add(row[size_t(id)].toLongLong(), any && q != 0 ? v / q : 0.0);
                                 }
                                 return QStringLiteral("averages [%1]").arg(averages.text());
                             },
                             [&c, sql]() { return QStringLiteral("%1 rows").arg(readAll(c, sql).size()); }});
            // The least any method must read: the parts, and the quantity and price of every receipt.
            paths.push_back({QStringLiteral("  floor with the receipts"), {}, {},
                             [&c, sql]() {
                                 const size_t parts = readAll(c, sql).size();
                                 const size_t receipts = readAll(c, QStringLiteral("select ID_SPP, QUANTITY, PRICE from ADD_PICK "
                                                                                   "where ADDPICK = 'A'")).size();
                                 return QStringLiteral("%1 rows, %2 receipts").arg(parts).arg(receipts);
                             }});
        }

        // ---- the stock movements ------------------------------------------------------------
        {
            const QString sql = QStringLiteral("select * from ADD_PICK order by \"A_date\"");
            // The record sets that its lookups read stay open, as in the movements dialog.
            dm.ZQuerySPP_TYPE->open();
            dm.ZQuery_OPERATOR->open();
            dm.ZQuery_SPARE_PART->open();
            paths.push_back({QStringLiteral("ZQueryADD_PICK"),
                             [&dm]() {
                                 RecordSet *ap = dm.ZQueryADD_PICK;
                                 ap->close();
                                 ap->open();
                                 return QStringLiteral("%1 rows").arg(ap->recordCount());
                             },
                             {},
                             [&c, sql]() { return QStringLiteral("%1 rows").arg(readAll(c, sql).size()); }});
            paths.push_back({QStringLiteral("  and every lookup of every row read"),
                             [&dm]() {
                                 RecordSet *ap = dm.ZQueryADD_PICK;
                                 ap->close();
                                 ap->open();
                                 std::vector<int> fields;
                                 for (int f = 0; f < ap->fieldCount(); ++f)
                                     if (ap->field(f).kind != FieldKind::Data)
                                         fields.push_back(f);
                                 qint64 filled = 0;
                                 ap->fetchAll();   // read to the end: the count may not have come
                                 for (int r = 0; r < ap->recordCount(); ++r)
                                     for (int f : fields)
                                         filled += ap->value(r, f).isNull() ? 0 : 1;
                                 return QStringLiteral("%1 rows, %2 derived values").arg(ap->recordCount()).arg(filled);
                             },
                             {}, {}});
        }

        {
            auto makers = benchMakers();
            std::stable_sort(makers.begin(), makers.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            BenchContext context{dm, c};
            for (const auto &maker : makers)
                maker.second(paths, context);
        }

        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(QStringLiteral("path"), -38).arg(QStringLiteral("ours"), 9).arg(QStringLiteral("per row"), 9)
                   .arg(QStringLiteral("(reused)"), 9).arg(QStringLiteral("floor"), 9)
                   .arg(QStringLiteral("per row/ours"), 13).arg(QStringLiteral("ours/floor|limit"), 11);
        double previousOurs = -1;   // an indented line is read against the path above it
        struct Met {
            QString target;
            double ours, floor, limit, worst;
        };
        std::vector<Met> targets;
        for (const Path &p : paths) {
            // --only "a|b": the paths whose name holds one of the texts.
            if (!only.isEmpty()
                && std::none_of(onlyAny.begin(), onlyAny.end(),
                                [&p](const QString &t) { return p.name.contains(t, Qt::CaseInsensitive); }))
                continue;
            QString check, perRowCheck, reusedCheck, floorCheck;
            const bool sub = p.name.startsWith(QLatin1Char(' '));
            double worst = -1;
            const double ours = p.ours ? bestOf(repeat, p.ours, &check, p.setup, p.after, p.clock, &worst) : -1;
            const double perRow = p.perRow && !oursOnly ? bestOf(repeat, [&p]() { return p.perRow(false); }, &perRowCheck) : -1;
            const double reused = p.perRow && !oursOnly ? bestOf(repeat, [&p]() { return p.perRow(true); }, &reusedCheck) : -1;
            const double floor = p.floor && !oursOnly ? bestOf(repeat, p.floor, &floorCheck) : -1;
            auto ratio = [](double a, double b, bool good) {
                return QString::number(a / b, 'f', a / b < 10 ? 2 : 1) + (good ? QStringLiteral(" ok") : QStringLiteral(" MISS"));
            };
            QString speedup = QStringLiteral("-"), overhead = QStringLiteral("-");
            if (ours > 0 && perRow > 0)
                speedup = ratio(perRow, ours, perRow / ours >= 20);
            const double against = ours > 0 ? ours : sub ? previousOurs : -1;
            if (p.verdict && ours >= 0)
                overhead = p.verdict(ours, floor);
            else if (p.limit > 0 && ours >= 0)
                overhead = QStringLiteral("<%1 s").arg(p.limit) + (ours < p.limit ? QStringLiteral(" ok") : QStringLiteral(" MISS"));
            else if (against > 0 && floor > 0)
                overhead = ratio(against, floor, against / floor <= 2);
            // What the user waits for: the slowest run too, not only the best.
            if ((p.limit > 0 || p.verdict) && worst >= 0 && repeat > 1)
                overhead += QStringLiteral(" (worst %1)").arg(seconds(worst));
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                       .arg(p.name, -38).arg(seconds(ours), 9).arg(seconds(perRow), 9).arg(seconds(reused), 9)
                       .arg(seconds(floor), 9).arg(speedup, 13).arg(overhead, 11);
            for (const auto &[label, text] : {std::pair{"ours", check}, std::pair{"per row", perRowCheck},
                                              std::pair{"reused", reusedCheck}}) {
                if (text.isEmpty())
                    continue;
                out << "      " << label << ": " << text;
                if (text != check)
                    out << "  <- VALUES DIFFER";
                out << "\n";
            }
            if (!floorCheck.isEmpty() && !floorCheck.contains(QLatin1String("DIFFERENT")) && p.limit > 0)
                out << "      floor: " << floorCheck << "\n";   // what the plain read read
            out.flush();
            if (!sub)
                previousOurs = ours;
            if (!p.target.isEmpty() && ours >= 0)
                targets.push_back({p.target, ours, floor, p.limit, worst});
        }
        if (!targets.empty()) {
            out << "\n" << QStringLiteral("%1 %2 %3 %4 %5\n")
                                .arg(QStringLiteral("target (what the user waits for)"), -52).arg(QStringLiteral("ours"), 9)
                                .arg(QStringLiteral("floor"), 9).arg(QStringLiteral("limit"), 9).arg(QStringLiteral("worst"), 9);
            for (const Met &m : targets)
                out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                           .arg(m.target, -52).arg(seconds(m.ours), 9).arg(seconds(m.floor), 9)
                           .arg(QStringLiteral("<") + seconds(m.limit), 9).arg(seconds(m.worst), 9)
                           .arg(m.ours < m.limit ? QStringLiteral("met") : QStringLiteral("MISSED"));
        }
    } catch (const DbError &e) {
        QTextStream(stderr) << "cmms_bench: " << e.text() << "\n";
        rc = 1;
    }
    Connection::shutdownClient();
    return rc;
}
