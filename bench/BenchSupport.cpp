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

// The described per-row method: a short-lived statement for one key, created, prepared, run and
// dropped again, as a statement made on the connection for one look-up and released after use.
// Returns, for each row found, the values of `columns` (dates and doubles only).
Rows shortLived(Connection &c, const QByteArray &sql, int key, const QList<QByteArray> &columns)
{
    ISC_STATUS_ARRAY status;
    auto *db = static_cast<isc_db_handle *>(c.databaseHandle());
    auto *tr = static_cast<isc_tr_handle *>(c.transactionHandle());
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
    auto *out = reinterpret_cast<XSQLDA *>(outMemory.data());
    out->version = SQLDA_VERSION1;
    out->sqln = 40;
    if (isc_dsql_prepare(status, tr, &stmt, 0, sql.constData(), SQL_DIALECT_V6, out))
        fail();
    std::vector<std::vector<char>> buffers(size_t(out->sqld));
    std::vector<short> nulls(size_t(out->sqld));
    std::vector<int> wanted(size_t(columns.size()), -1);
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR &v = out->sqlvar[i];
        const int at = int(columns.indexOf(QByteArray(v.sqlname, v.sqlname_length)));
        if (at >= 0)
            wanted[size_t(at)] = i;
        buffers[size_t(i)].resize(size_t(v.sqllen) + 2);
        v.sqldata = buffers[size_t(i)].data();
        v.sqlind = &nulls[size_t(i)];
        v.sqltype |= 1;
    }
    std::vector<char> inMemory(XSQLDA_LENGTH(1));
    auto *in = reinterpret_cast<XSQLDA *>(inMemory.data());
    in->version = SQLDA_VERSION1;
    in->sqln = in->sqld = 1;
    ISC_LONG value = key;
    in->sqlvar[0].sqltype = SQL_LONG;
    in->sqlvar[0].sqllen = sizeof value;
    in->sqlvar[0].sqldata = reinterpret_cast<char *>(&value);
    if (isc_dsql_execute(status, tr, &stmt, SQL_DIALECT_V6, in))
        fail();
    Rows found;
    while (isc_dsql_fetch(status, &stmt, SQL_DIALECT_V6, out) == 0) {
        std::vector<QVariant> row;
        for (int w : wanted) {
            const XSQLVAR &v = out->sqlvar[w];
            if (*v.sqlind < 0) {
                row.push_back(QVariant());
            } else if ((v.sqltype & ~1) == SQL_TYPE_DATE) {
                ISC_DATE d;
                std::memcpy(&d, v.sqldata, sizeof d);
                row.push_back(QDate::fromJulianDay(qint64(d) + 2400001));
            } else {
                double d;
                std::memcpy(&d, v.sqldata, sizeof d);
                row.push_back(d);
            }
        }
        found.push_back(std::move(row));
    }
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    return found;
}



double bestOf(int repeat, const std::function<QString()> &run, QString *check)
{
    double best = 1e300;
    *check = run();   // warms the page cache and the prepared statements
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        const QString c = run();
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
        if (c != *check)
            *check += QStringLiteral(" / DIFFERENT: ") + c;
    }
    return best;
}


QString seconds(double s) { return s < 0 ? QStringLiteral("-") : QString::number(s, 'f', 3) + QStringLiteral(" s"); }

void RowChecksum::add(long long key, double value)
{
    weighted += double(key) * value;
    sum += value;
    ++rows;
}

QString RowChecksum::text() const
{
    return QStringLiteral("%1 rows, sum %2, key-weighted %3")
        .arg(rows).arg(sum, 0, 'f', 4).arg(weighted, 0, 'f', 2);
}

std::vector<std::pair<int, PathMaker>> &benchMakers()
{
    static std::vector<std::pair<int, PathMaker>> makers;
    return makers;
}
