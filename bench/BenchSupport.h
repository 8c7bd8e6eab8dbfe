#pragma once

// What the benchmark paths share: reading rows, the per-row reference method, timing, and the
// list of paths. Each area adds its paths in a file of its own (bench_<area>.cpp) through a
// BenchPaths registrar; cmms_bench runs them after its own, in the order of `order`.

#include "data/Connection.h"
#include "data/DataModule.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextStream>
#include <QVariant>

#include <functional>
#include <vector>

extern QTextStream out;

using Rows = std::vector<std::vector<QVariant>>;

// Every row of a statement, every column as a QVariant: what any reader must at least do.
Rows readAll(Connection &c, const QString &sql, const QVariantList &params = {});
// The per-row reference method: a statement allocated, prepared, run with its parameters
// (integers, dates, texts) and dropped. Returns every row: numbers as double, dates as QDate,
// times as QTime, texts as QString; `names` receives the columns' names.
Rows shortLived(Connection &c, const QByteArray &sql, const QVariantList &params, QList<QByteArray> *names = nullptr);
// The same with one integer key, keeping the values of `columns` only.
Rows shortLived(Connection &c, const QByteArray &sql, int key, const QList<QByteArray> &columns);

struct Path {
    QString name;                                  // a name starting with a blank adds to the path above
    std::function<QString()> ours;                 // each returns a check text: equal texts, equal values
    std::function<QString(bool reuse)> perRow;     // empty when the path has no per-row method
    std::function<QString()> floor;
    double limit = 0;                              // seconds the user may wait, when the path has one
    std::function<void()> setup = {};              // before each run, not timed
    std::function<void()> after = {};              // after each run, not timed (undoing what it wrote)
    // When set, a run's time is what this returns after it: the part of the run the user waits
    // for (a window shown by a click whose handler goes on after it).
    std::function<double()> clock = {};
    // When set, the last column: how ours and the floor compare (overrides ratio and limit).
    std::function<QString(double ours, double floor)> verdict = {};
    // When set, the path answers for one of the user's waits and is listed again at the end
    // under this name, beside its floor and limit.
    QString target = {};
};

// The best time of `repeat` runs after a warm-up run; *check is the warm-up's check text, with
// any differing later text appended; *worst, when given, the slowest of the timed runs.
double bestOf(int repeat, const std::function<QString()> &run, QString *check,
              const std::function<void()> &setup = {}, const std::function<void()> &after = {},
              const std::function<double()> &clock = {}, double *worst = nullptr);
QString seconds(double s);

// A key-weighted checksum of values by row key: equal only when every value sits on its row.
struct RowChecksum {
    double weighted = 0;
    double sum = 0;
    long long rows = 0;
    void add(long long key, double value);
    QString text() const;
};

// The program's window of that name, as the window paths made it (nullptr before them).
class CmmsDialog;
CmmsDialog *benchWindow(const QString &name);

struct BenchContext {
    TDataModule1 &dm;
    Connection &c;
};
using PathMaker = std::function<void(std::vector<Path> &paths, BenchContext &context)>;
std::vector<std::pair<int, PathMaker>> &benchMakers();
struct BenchPaths {
    BenchPaths(int order, PathMaker maker) { benchMakers().emplace_back(order, std::move(maker)); }
};
