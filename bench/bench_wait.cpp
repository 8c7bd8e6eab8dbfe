// What watching the windows' connection costs a statement that answers at once: the same short
// statements on the watched connection (each call handed to its call thread, the answer waited
// for) and with the watcher off (the client library alone, the floor). The last column is the
// cost a statement above the floor; the target is a few hundredths of a millisecond.

#include "BenchSupport.h"

#include "app/LongWork.h"

namespace {

constexpr int Statements = 2000;
constexpr double MostAbove = 0.00003;   // seconds a statement may cost above the library's own time

// A part read by its key, Statements times, as a dialog's look-up does.
QString lookUps(Connection &c, const QVector<int> &parts)
{
    double sum = 0;
    for (int i = 0; i < Statements; ++i) {
        Query q(c, QStringLiteral("select \"quantity\" from SPARE_PART where ID_SPP = :ID"));
        q.bind(QStringLiteral("ID"), parts.at(i % parts.size()));
        sum += q.scalar().toDouble();
    }
    return QStringLiteral("%1 statements, sum %2").arg(Statements).arg(sum, 0, 'f', 4);
}

const BenchPaths waits(5, [](std::vector<Path> &paths, BenchContext &context) {
    Connection &c = context.c;
    QVector<int> parts;
    for (const auto &row : readAll(c, QStringLiteral("select first 500 ID_SPP from SPARE_PART order by ID_SPP")))
        parts << row[0].toInt();
    if (parts.isEmpty())
        return;
    Path p{QStringLiteral("%1 statements answered at once").arg(Statements), [&c, parts] { return lookUps(c, parts); }, {},
           [&c, parts] {
               Connection::Watcher *watcher = c.watcher();
               c.setWatcher(nullptr);
               const QString text = lookUps(c, parts);
               c.setWatcher(watcher);
               return text;
           }};
    p.verdict = [](double ours, double floor) {
        const double above = (ours - floor) / Statements;
        return QStringLiteral("%1 ms a statement above the library (<%2)")
                   .arg(above * 1000, 0, 'f', 4)
                   .arg(MostAbove * 1000)
            + (above < MostAbove ? QStringLiteral(" ok") : QStringLiteral(" MISS"));
    };
    paths.push_back(p);
});

} // namespace
