/*
 * Runs SQL in two ways and times callables. One reader goes through the connection's Query class,
 * the other drives the Firebird C API by hand, building and dropping a statement on each call.
 * Both return plain rows of QVariants, which callers fold into check texts through RowChecksum.
 * The timing loop compares those texts between runs, so a changed result shows up beside its time.
 * The registered path makers sit in one list shared by the whole program.
 */
#include "BenchSupport.h"

#include "data/DbError.h"

#include <QElapsedTimer>

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>

QTextStream out(stdout);




// Every row of a statement, every column as a QVariant: what any reader must at least do.
Rows readAll(Connection &c, const QString &sql, const QVariantList &params)
{
    // Parameters are bound by position from 0, in the order of the list, before the statement
    // runs.
    Query q(c, sql);
    for (int i = 0; i < params.size(); ++i)
        q.bind(i, params.at(i));
    q.exec();
    Rows rows;
    const int width = q.columnCount();
    while (q.next()) {
        std::vector<QVariant> row(static_cast<size_t>(width));
        for (int i = 0; i < width; ++i)
            row[size_t(i)] = q.value(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

// A short-lived statement as the per-row method makes one: allocated, prepared, run with its
// parameters (integers, dates, texts) and dropped. Returns every row, columns of numbers as
// double, dates as QDate, times as QTime and texts as QString.
Rows shortLived(Connection &c, const QByteArray &sql, const QVariantList &params, QList<QByteArray> *names)
{
    ISC_STATUS_ARRAY status;
    // The raw handles stay the connection's own: the statement runs inside its current
    // transaction, and nothing here commits or rolls back.
    auto *db = static_cast<isc_db_handle *>(c.databaseHandle());
    auto *tr = static_cast<isc_tr_handle *>(c.transactionHandle());
    // Captures status by reference, so it reports whichever API call filled the array last.
    auto fail = [&status]() {
        char text[512];
        const ISC_STATUS *v = status;
        fb_interpret(text, sizeof text, &v);
        throw DbError(QString::fromUtf8(text));
    };
    isc_stmt_handle stmt = 0;
    if (isc_dsql_allocate_statement(status, db, &stmt))
        fail();
    std::vector<char> outMemory(XSQLDA_LENGTH(40));
    // This local descriptor hides the global text stream of the same name until the function ends.
    auto *out = reinterpret_cast<XSQLDA *>(outMemory.data());
    out->version = SQLDA_VERSION1;
    out->sqln = 40;
    if (isc_dsql_prepare(status, tr, &stmt, 0, sql.constData(), SQL_DIALECT_V6, out))
        fail();
    // The prepare sets sqld to the real column count even when it exceeds the room given: with 41
    // columns only 40 are described, and the loops over sqld would run past the array. The
    // statement is dropped before throwing.
    if (out->sqld > out->sqln) {
        isc_dsql_free_statement(status, &stmt, DSQL_drop);
        throw DbError(QStringLiteral("too many columns for a short-lived statement"));
    }
    std::vector<std::vector<char>> buffers(size_t(out->sqld));
    std::vector<short> nulls(size_t(out->sqld));
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR &v = out->sqlvar[i];
        if (names)
            names->append(QByteArray(v.sqlname, v.sqlname_length));
        // The two extra bytes hold the length prefix of a VARCHAR, which sqllen does not count: a
        // VARCHAR of 30 bytes needs 32.
        buffers[size_t(i)].resize(size_t(v.sqllen) + 2);
        v.sqldata = buffers[size_t(i)].data();
        v.sqlind = &nulls[size_t(i)];
        // The low bit marks the column as nullable, so the fetch reports NULL through sqlind.
        v.sqltype |= 1;
    }
    std::vector<char> inMemory(XSQLDA_LENGTH(params.size() + 1));
    auto *in = reinterpret_cast<XSQLDA *>(inMemory.data());
    in->version = SQLDA_VERSION1;
    in->sqln = in->sqld = short(params.size());
    // All three vectors get their full size now because sqldata keeps pointers into them until the
    // execute; growing them later would leave those pointers dangling.
    std::vector<ISC_LONG> ints(size_t(params.size()));
    std::vector<ISC_DATE> dates(size_t(params.size()));
    std::vector<QByteArray> texts(size_t(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        XSQLVAR &v = in->sqlvar[i];
        const QVariant &p = params.at(i);
        v.sqlind = nullptr;
        if (p.typeId() == QMetaType::QDate) {
            // Firebird counts days from 17 November 1858, which is Julian day 2400001. 1 January
            // 2000 is Julian day 2451545, so it is sent as 51544.
            dates[size_t(i)] = ISC_DATE(p.toDate().toJulianDay() - 2400001);
            v.sqltype = SQL_TYPE_DATE;
            v.sqllen = sizeof(ISC_DATE);
            v.sqldata = reinterpret_cast<char *>(&dates[size_t(i)]);
        } else if (p.typeId() == QMetaType::QString) {
            texts[size_t(i)] = p.toString().toUtf8();
            v.sqltype = SQL_TEXT;
            // The length is in UTF-8 bytes, not characters: "è" counts as 2.
            v.sqllen = short(texts[size_t(i)].size());
            v.sqlsubtype = 0;
            v.sqldata = texts[size_t(i)].data();
        } else {
            ints[size_t(i)] = p.toInt();
            v.sqltype = SQL_LONG;
            v.sqllen = sizeof(ISC_LONG);
            v.sqlscale = 0;
            v.sqldata = reinterpret_cast<char *>(&ints[size_t(i)]);
        }
    }
    if (isc_dsql_execute(status, tr, &stmt, SQL_DIALECT_V6, params.isEmpty() ? nullptr : in))
        fail();
    Rows found;
    while (isc_dsql_fetch(status, &stmt, SQL_DIALECT_V6, out) == 0) {
        std::vector<QVariant> row;
        for (int i = 0; i < out->sqld; ++i) {
            const XSQLVAR &v = out->sqlvar[i];
            // A negative indicator means NULL; the data buffer then holds no value for this row
            // and must not be read.
            if (*v.sqlind < 0) {
                row.push_back(QVariant());
                continue;
            }
            // Clears the nullable bit set before the execute, since the case constants are the
            // even type codes.
            switch (v.sqltype & ~1) {
            case SQL_TYPE_DATE: {
                ISC_DATE d;
                std::memcpy(&d, v.sqldata, sizeof d);
                row.push_back(QDate::fromJulianDay(qint64(d) + 2400001));
                break;
            }
            case SQL_TYPE_TIME: {
                ISC_TIME t;
                std::memcpy(&t, v.sqldata, sizeof t);
                // ISC_TIME counts ten-thousandths of a second: noon is 432000000, giving 43200000
                // ms.
                row.push_back(QTime::fromMSecsSinceStartOfDay(int(t / 10)));
                break;
            }
            case SQL_VARYING: {
                short length;
                std::memcpy(&length, v.sqldata, sizeof length);
                row.push_back(QString::fromUtf8(v.sqldata + 2, length));
                break;
            }
            case SQL_TEXT:
                // CHAR values arrive padded with blanks to the full column length; trimming also
                // removes leading blanks.
                row.push_back(QString::fromUtf8(v.sqldata, v.sqllen).trimmed());
                break;
            case SQL_LONG: {
                ISC_LONG l;
                std::memcpy(&l, v.sqldata, sizeof l);
                row.push_back(double(l));
                break;
            }
            case SQL_INT64: {
                ISC_INT64 l;
                std::memcpy(&l, v.sqldata, sizeof l);
                row.push_back(double(l));
                break;
            }
            default: {
                double d;
                std::memcpy(&d, v.sqldata, sizeof d);
                row.push_back(d);
            }
            }
        }
        found.push_back(std::move(row));
    }
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    return found;
}

// The described per-row method for one integer key, keeping only the named columns.
Rows shortLived(Connection &c, const QByteArray &sql, int key, const QList<QByteArray> &columns)
{
    QList<QByteArray> names;
    Rows found;
    for (const auto &row : shortLived(c, sql, QVariantList{key}, &names)) {
        std::vector<QVariant> picked;
        for (const QByteArray &column : columns) {
            // The match is exact, case included. A name the statement does not return yields a
            // null value, so each picked row keeps the size and order of the requested columns.
            const int at = int(names.indexOf(column));
            picked.push_back(at >= 0 ? row[size_t(at)] : QVariant());
        }
        found.push_back(std::move(picked));
    }
    return found;
}

double bestOf(int repeat, const std::function<QString()> &run, QString *check, const std::function<void()> &setup,
              const std::function<void()> &after, const std::function<double()> &clock, double *worst)
{
    // With a repeat of 0 these starting values are what the caller gets, 1e300 as best and 0 as
    // worst.
    double best = 1e300, slowest = 0;
    if (setup)
        setup();
    *check = run();   // warms the page cache and the prepared statements
    if (after)
        after();
    for (int i = 0; i < repeat; ++i) {
        if (setup)
            setup();
        QElapsedTimer t;
        t.start();
        const QString c = run();
        // The time is taken before the clean-up below, so undoing a run's writes never counts. A
        // given clock replaces the measured time entirely.
        const double time = clock ? clock() : double(t.nsecsElapsed()) / 1e9;
        if (after)
            after();
        best = std::min(best, time);
        slowest = std::max(slowest, time);
        if (c != *check)
            *check += QStringLiteral(" / DIFFERENT: ") + c;
    }
    if (worst)
        *worst = slowest;
    return best;
}

QString seconds(double s)
{
    if (s < 0)
        return QStringLiteral("-");
    // What takes less than a hundredth of a second, in milliseconds.
    return s < 0.01 ? QString::number(s * 1000, 'f', 3) + QStringLiteral(" ms") : QString::number(s, 'f', 3) + QStringLiteral(" s");
}

void RowChecksum::add(long long key, double value)
{
    // The weighting catches values on the wrong row: 10 and 20 on keys 1 and 2 weigh 50, swapped
    // they weigh 40, though the plain sum is 30 both times.
    weighted += double(key) * value;
    sum += value;
    ++rows;
}

QString RowChecksum::text() const
{
    // Fixed decimals keep tiny rounding differences, such as those from adding rows in another
    // order, from usually changing the text.
    return QStringLiteral("%1 rows, sum %2, key-weighted %3")
        .arg(rows).arg(sum, 0, 'f', 4).arg(weighted, 0, 'f', 2);
}

std::vector<std::pair<int, PathMaker>> &benchMakers()
{
    // Built on the first call, so registrars that are static objects in other source files can add
    // to it during start-up, whatever order those files are initialised in.
    static std::vector<std::pair<int, PathMaker>> makers;
    return makers;
}
