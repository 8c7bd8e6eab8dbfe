#include "Connection.h"
#include "Blob.h"
#include "DbError.h"
#include "DbErrorText.h"
#include "RowCounter.h"
#include "SqlText.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTime>

#include <ibase.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

const ISC_DATE kDateBase = 2400001;   // Julian day of 17 November 1858, Firebird's day 0

// fb_interpret writes one message per call and moves the pointer on until it returns 0. A copy of
// the pointer is moved, so the caller's vector can be scanned again afterwards.
QString statusText(const ISC_STATUS *status)
{
    QStringList parts;
    char buffer[1024];
    const ISC_STATUS *vector = status;
    while (fb_interpret(buffer, sizeof buffer, &vector) > 0)
        parts << QString::fromUtf8(buffer);
    return parts.join(QLatin1Char('\n'));
}

bool hasCode(const ISC_STATUS *status, ISC_STATUS code)
{
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        const ISC_STATUS value = *p++;
        if (kind == isc_arg_gds && value == code)
            return true;
        if (kind == isc_arg_cstring)
            ++p;   // length, then pointer
    }
    return false;
}

bool hasAny(const ISC_STATUS *status, std::initializer_list<ISC_STATUS> codes)
{
    for (ISC_STATUS code : codes)
        if (hasCode(status, code))
            return true;
    return false;
}

// What kind of failure the whole status tells. The first code alone does not say it: one row
// another desk is writing comes first as "deadlock" or as "lock conflict on no wait transaction",
// with "update conflicts with concurrent update" and the other desk's transaction behind. The
// order is the order of what matters to the user: a lost attachment above everything, then a
// cancelled statement, then another desk holding the rows (retrying later helps), then the keys.
DbError::Kind kindOf(const ISC_STATUS *status)
{
    using Kind = DbError::Kind;
    if (hasAny(status, {isc_shutdown, isc_conn_lost, isc_network_error, isc_net_read_err, isc_net_write_err,
                        isc_lost_db_connection, isc_att_shutdown}))
        return Kind::Lost;
    if (hasCode(status, isc_cancelled))
        return Kind::Cancelled;
    if (hasAny(status, {isc_deadlock, isc_update_conflict, isc_lock_conflict, isc_lock_timeout}))
        return Kind::Collision;
    if (hasAny(status, {isc_unique_key_violation, isc_no_dup}))
        return Kind::UniqueKey;
    if (hasAny(status, {isc_foreign_key, isc_foreign_key_target_doesnt_exist, isc_foreign_key_references_present}))
        return Kind::ForeignKey;
    return Kind::Other;
}

// True when the status tells that the attachment is gone (server down, network cut, connection
// ended by an administrator).
bool connectionLost(const ISC_STATUS *status)
{
    return kindOf(status) == DbError::Kind::Lost;
}

// Serves as the heading of the first loss error and as the whole text of the later ones. It holds
// accented letters as UTF-8 bytes, so it must be read with fromUtf8.
const char *const kLostText = "Connessione al database interrotta: l'operazione non è stata eseguita e i dati non "
                              "ancora confermati sono persi. Il programma si ricollega da solo alla prossima "
                              "operazione, appena il server risponde di nuovo: non occorre riavviarlo.";

DbError lostAndTold()
{
    return DbError(QString::fromUtf8(kLostText), DbError::Kind::Lost, DbError::AlreadyTold);
}

DbError errorFrom(const ISC_STATUS *status, const QString &context = QString())
{
    QString text = statusText(status);
    if (!context.isEmpty())
        text = context + QLatin1Char('\n') + text;
    const DbError::Kind kind = kindOf(status);
    switch (kind) {
    case DbError::Kind::Lost:
        return DbError(QString::fromUtf8(kLostText) + QStringLiteral("\n\n") + text, kind, long(status[1]));
    case DbError::Kind::Cancelled:
        return DbError(QStringLiteral("Il server del database non ha risposto in tempo: l'operazione è stata "
                                      "annullata e nulla è stato scritto. Riprovare; se il problema continua, "
                                      "controllare il server e la rete.\n\n")
                           + text,
                       kind, long(status[1]));
    case DbError::Kind::Collision:
        // One sentence for the user; the database's words stay at hand among the details. An area
        // that knows what was being written says it in its own sentence (DbError::reworded).
        return DbError(QStringLiteral("Un'altra postazione sta modificando gli stessi dati e non ha ancora "
                                      "confermato: nulla è stato scritto, i dati inseriti restano nella "
                                      "finestra e si possono confermare di nuovo tra poco."),
                       kind, long(status[1]), text);
    default:
        return DbError(DbErrorText::explained(text), kind, long(status[1]));
    }
}

// Unlike Connection::fail, this does not mark the connection as lost; it serves the paths that
// create, drop or reattach a database.
[[noreturn]] void raise(const ISC_STATUS *status, const QString &context = QString())
{
    throw errorFrom(status, context);
}

inline void check(const ISC_STATUS *status)
{
    if (status[0] == 1 && status[1] != 0)
        raise(status);
}

// Parses ":NAME" parameters into "?" outside literals, quoted identifiers and comments.
QString translateParameters(const QString &sql, QStringList *names)
{
    // The names come out one per question mark, in order, since the server knows parameters by
    // position only. For "a = :x or b = :x and c = ?" the text becomes "a = ? or b = ? and c = ?"
    // and the names X, X and an empty one.
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    int copied = 0;   // the text before this is in `out`
    SqlText::walk(sql, [&](int at, int) {
        // The walk goes on position by position through a name that has already been replaced;
        // these positions must not be looked at again.
        if (at < copied)
            return true;   // within a name just taken
        const QChar c = sql.at(at);
        // A colon counts only before a letter or an underscore, so one followed by a digit or a
        // space stays in the text as it is.
        if (c == QLatin1Char(':') && at + 1 < n && (sql.at(at + 1).isLetter() || sql.at(at + 1) == QLatin1Char('_'))) {
            int j = at + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_') || sql.at(j) == QLatin1Char('$')))
                ++j;
            // Names are stored in upper case and the bind methods raise theirs too, which makes
            // parameter names case-insensitive.
            names->append(sql.mid(at + 1, j - at - 1).toUpper());
            out += QStringView(sql).mid(copied, at - copied);
            out += QLatin1Char('?');
            copied = j;
        } else if (c == QLatin1Char('?')) {
            names->append(QString());
        }
        return true;
    });
    out += QStringView(sql).mid(copied);
    return out;
}

XSQLDA *newSqlda(int count)
{
    // The structure has room for one variable at least, even when none is needed. It is zeroed by
    // calloc, so it must be released with free, not delete. The capacity goes into sqln; the
    // server reports the number it really needs in sqld.
    const int n = count < 1 ? 1 : count;
    auto *da = static_cast<XSQLDA *>(calloc(1, XSQLDA_LENGTH(n)));
    da->version = SQLDA_VERSION1;
    da->sqln = short(n);
    return da;
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct Connection::Handles {
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // What a call made on the call thread hands back: in here, not on the caller's stack.
    ISC_STATUS_ARRAY status;
    ISC_STATUS rc = 0;
    std::optional<Connection::Failure> failure;
};

class PreparedStatement {
public:
    PreparedStatement(Connection &connection, const QString &sql);
    ~PreparedStatement();

    void bind(int index, const QVariant &value) { m_values[index] = value; }
    void execute();
    bool fetch();
    // The next `rows` rows of the open select are fetched in batches, each in one watched call.
    void readAhead(qint64 rows);
    void closeCursor();
    QVariant value(int column) const;
    int rowsAffected();

    QString sql;
    QStringList paramNames;           // per '?' in order; upper case; empty for positional
    QStringList columnNames;
    // Bound values stay until they are replaced or the statement is released, so a statement can
    // be executed again after changing just some of them.
    std::vector<QVariant> m_values;

private:
    friend class Cursor;
    void prepareOutput();
    void fetchAhead(int rows);
    void takeAhead();

    Connection &m_connection;
    isc_stmt_handle m_stmt = 0;
    XSQLDA *m_in = nullptr;
    XSQLDA *m_out = nullptr;
    std::vector<std::vector<char>> m_outBuffers;
    std::vector<short> m_outNulls;
    int m_type = 0;
    bool m_cursorOpen = false;
    bool m_firstFetch = false;   // the engine does a select's sorting and grouping at its first fetch
    bool m_singletonPending = false;
    bool m_hasSingleton = false;
    // Rows fetched ahead and not handed out yet; how a batch ended.
    struct Ahead {
        std::vector<char> bytes;
        size_t at = 0;
        int rows = 0;
        bool end = false;
        std::optional<Connection::Failure> failure;
    };
    static constexpr int MostAhead = 8192;
    Ahead m_ahead;
    qint64 m_aheadWanted = 0;
    // What a call made on the call thread hands back: in here, not on the caller's stack.
    std::optional<Connection::Failure> m_failure;
    ISC_STATUS m_rc = 0;
    char m_info[64];
};

PreparedStatement::PreparedStatement(Connection &connection, const QString &text)
    : sql(text), m_connection(connection)
{
    const QByteArray translated = translateParameters(text, &paramNames).toUtf8();
    auto *db = static_cast<isc_db_handle *>(connection.databaseHandle());
    auto *tr = static_cast<isc_tr_handle *>(connection.transactionHandle());
    m_out = newSqlda(32);
    m_in = newSqlda(paramNames.size());
    // Preparing asks the server: one watched call, whose failure is described where it happened.
    const QString first = text.trimmed().section(QLatin1Char(' '), 0, 0);
    const bool reads = first.compare(QLatin1String("select"), Qt::CaseInsensitive) == 0
        || first.compare(QLatin1String("with"), Qt::CaseInsensitive) == 0;
    // (What the call thread reads of this thread's is handed over in the call itself: by value.)
    m_connection.execute(reads ? Connection::Activity::Reading : Connection::Activity::Writing, [this, db, tr, translated] {
        ISC_STATUS_ARRAY status;
        auto failed = [&] {
            m_failure = Connection::Failure::of(status);
            return false;
        };
        auto prepare = [&] {
            if (isc_dsql_allocate_statement(status, db, &m_stmt))
                return failed();
            // A description with more columns than room is made again in a larger area.
            auto fit = [&](XSQLDA *&da, auto describe) {
                if (da->sqld <= da->sqln)
                    return true;
                const int count = da->sqld;
                free(da);
                da = newSqlda(count);
                return !describe(status, &m_stmt, SQL_DIALECT_V6, da);
            };
            if (isc_dsql_prepare(status, tr, &m_stmt, 0, translated.constData(), SQL_DIALECT_V6, m_out)
                || !fit(m_out, isc_dsql_describe))
                return failed();
            if (isc_dsql_describe_bind(status, &m_stmt, SQL_DIALECT_V6, m_in) || !fit(m_in, isc_dsql_describe_bind))
                return failed();
            static const char info[] = {isc_info_sql_stmt_type};
            char result[16];
            if (isc_dsql_sql_info(status, &m_stmt, sizeof info, info, sizeof result, result))
                return failed();
            if (result[0] == isc_info_sql_stmt_type) {
                const short len = short(isc_vax_integer(result + 1, 2));
                m_type = int(isc_vax_integer(result + 3, len));
            }
            return true;
        };
        prepare();
    });
    if (const std::optional<Connection::Failure> failure = std::exchange(m_failure, std::nullopt)) {
        if (m_stmt) {
            ISC_STATUS_ARRAY ignore;
            isc_dsql_free_statement(ignore, &m_stmt, DSQL_drop);
            m_stmt = 0;
        }
        free(m_out);
        free(m_in);
        m_out = m_in = nullptr;
        m_connection.fail(*failure);
    }
    prepareOutput();
    while (paramNames.size() < m_in->sqld)
        paramNames.append(QString());
    m_values.resize(size_t(m_in->sqld));
}

PreparedStatement::~PreparedStatement()
{
    ISC_STATUS_ARRAY status;
    if (m_stmt)
        isc_dsql_free_statement(status, &m_stmt, DSQL_drop);
    free(m_in);
    free(m_out);
}

void PreparedStatement::prepareOutput()
{
    const int count = m_out->sqld;
    m_outBuffers.assign(size_t(count), {});
    m_outNulls.assign(size_t(count), 0);
    columnNames.clear();
    for (int i = 0; i < count; ++i) {
        XSQLVAR &v = m_out->sqlvar[i];
        // The alias is used, which is the column's own name when the SQL gives no other; lookups
        // by column name go through this list.
        columnNames << QString::fromUtf8(v.aliasname, v.aliasname_length);
        // The lowest bit of sqltype says whether the column may be null and the rest is the type,
        // so it is masked out before comparing.
        const int type = v.sqltype & ~1;
        size_t size = size_t(v.sqllen);
        // A VARCHAR arrives with a two-byte length in front that sqllen leaves out. With sqllen 40
        // the data takes 42 bytes, and the buffer gets 50 with the spare ones.
        if (type == SQL_VARYING)
            size += sizeof(short);
        m_outBuffers[size_t(i)].resize(size + 8);
        v.sqldata = m_outBuffers[size_t(i)].data();
        v.sqlind = &m_outNulls[size_t(i)];
        // Setting the null bit makes the server fill in the indicator, which value reads for every
        // column.
        v.sqltype = short(type | 1);
    }
}

void PreparedStatement::execute()
{
    closeCursor();
    ISC_STATUS_ARRAY status;
    // Inputs: every parameter nullable, typed after the value given; the server converts.
    std::vector<QByteArray> texts(size_t(m_in->sqld));
    std::vector<short> nulls(size_t(m_in->sqld), 0);
    struct Scalar { ISC_INT64 i; double d; ISC_DATE date; ISC_TIME time; ISC_TIMESTAMP ts; ISC_QUAD blob; };
    std::vector<Scalar> scalars(size_t(m_in->sqld));
    for (int i = 0; i < m_in->sqld; ++i) {
        XSQLVAR &v = m_in->sqlvar[i];
        const QVariant &value = m_values[size_t(i)];
        Scalar &s = scalars[size_t(i)];
        v.sqlind = &nulls[size_t(i)];
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        if (value.isNull() || !value.isValid()) {
            nulls[size_t(i)] = -1;
            v.sqltype = short((v.sqltype & ~1) | 1);
            if ((v.sqltype & ~1) == SQL_VARYING || (v.sqltype & ~1) == SQL_TEXT) {
                v.sqltype = SQL_TEXT | 1;
                v.sqllen = 0;
                v.sqldata = texts[size_t(i)].data();
            } else {
                v.sqltype = SQL_INT64 | 1;
                v.sqllen = sizeof(ISC_INT64);
                v.sqldata = reinterpret_cast<char *>(&s.i);
            }
            continue;
        }
        if (value.metaType() == QMetaType::fromType<BlobId>()) {   // a blob written by Blob::write
            const BlobId id = value.value<BlobId>();
            s.blob.gds_quad_high = id.high;
            s.blob.gds_quad_low = id.low;
            v.sqltype = SQL_BLOB | 1;
            v.sqllen = sizeof(ISC_QUAD);
            v.sqldata = reinterpret_cast<char *>(&s.blob);
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
        case QMetaType::Long: case QMetaType::ULong:
            s.i = value.toLongLong();
            v.sqltype = SQL_INT64 | 1;
            v.sqllen = sizeof(ISC_INT64);
            v.sqldata = reinterpret_cast<char *>(&s.i);
            break;
        case QMetaType::Bool:
            s.i = value.toBool() ? 1 : 0;
            v.sqltype = SQL_INT64 | 1;
            v.sqllen = sizeof(ISC_INT64);
            v.sqldata = reinterpret_cast<char *>(&s.i);
            break;
        case QMetaType::Double: case QMetaType::Float:
            s.d = value.toDouble();
            v.sqltype = SQL_DOUBLE | 1;
            v.sqllen = sizeof(double);
            v.sqldata = reinterpret_cast<char *>(&s.d);
            break;
        case QMetaType::QDate:
            s.date = ISC_DATE(value.toDate().toJulianDay() - kDateBase);
            v.sqltype = SQL_TYPE_DATE | 1;
            v.sqllen = sizeof(ISC_DATE);
            v.sqldata = reinterpret_cast<char *>(&s.date);
            break;
        case QMetaType::QTime:
            s.time = ISC_TIME(value.toTime().msecsSinceStartOfDay() * 10);
            v.sqltype = SQL_TYPE_TIME | 1;
            v.sqllen = sizeof(ISC_TIME);
            v.sqldata = reinterpret_cast<char *>(&s.time);
            break;
        case QMetaType::QDateTime: {
            // Its own day and time of day (local or UTC alike), never converted between zones.
            const QDateTime dt = value.toDateTime();
            s.ts.timestamp_date = ISC_DATE(dt.date().toJulianDay() - kDateBase);
            s.ts.timestamp_time = ISC_TIME(dt.time().msecsSinceStartOfDay() * 10);
            v.sqltype = SQL_TIMESTAMP | 1;
            v.sqllen = sizeof(ISC_TIMESTAMP);
            v.sqldata = reinterpret_cast<char *>(&s.ts);
            break;
        }
        default:
            texts[size_t(i)] = value.toString().toUtf8();
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = short(qMin<qsizetype>(texts[size_t(i)].size(), 32765));
            v.sqldata = texts[size_t(i)].data();
            break;
        }
    }
    m_connection.pace();
    auto *tr = static_cast<isc_tr_handle *>(m_connection.transactionHandle());
    m_hasSingleton = false;
    const bool writes = m_type != isc_info_sql_stmt_select && m_type != isc_info_sql_stmt_select_for_upd;
    if (writes)
        m_connection.noteChange();
    const bool singleton = m_type == isc_info_sql_stmt_exec_procedure && m_out->sqld > 0;
    m_connection.execute(writes ? Connection::Activity::Writing : Connection::Activity::Reading, [this, tr, singleton] {
        ISC_STATUS_ARRAY status;
        const ISC_STATUS failed = singleton ? isc_dsql_execute2(status, tr, &m_stmt, SQL_DIALECT_V6, m_in, m_out)
                                            : isc_dsql_execute(status, tr, &m_stmt, SQL_DIALECT_V6, m_in);
        if (failed)
            m_failure = Connection::Failure::of(status);
    });
    if (const std::optional<Connection::Failure> failure = std::exchange(m_failure, std::nullopt))
        m_connection.fail(*failure);
    if (singleton) {
        m_singletonPending = true;
        m_hasSingleton = true;
    } else {
        m_cursorOpen = m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
        m_firstFetch = m_cursorOpen;
    }
    if (writes)
        m_connection.noteWritten();
}

void PreparedStatement::readAhead(qint64 rows)
{
    m_aheadWanted = m_cursorOpen ? rows : 0;
}

// Up to `rows` rows in one watched call, copied out of the output buffers as they come: only the
// bytes a value takes (a text's own length), each value after its null flag.
void PreparedStatement::fetchAhead(int rows)
{
    m_ahead.bytes.clear();
    m_ahead.at = 0;
    m_ahead.rows = 0;
    m_ahead.end = false;
    m_ahead.failure.reset();
    m_firstFetch = false;
    Ahead &ahead = m_ahead;
    XSQLDA *out = m_out;
    m_connection.execute(Connection::Activity::Reading, [this, out, rows, &ahead] {
        ISC_STATUS_ARRAY status;
        for (int r = 0; r < rows; ++r) {
            const ISC_STATUS rc = isc_dsql_fetch(status, &m_stmt, SQL_DIALECT_V6, out);
            if (rc == 100) {
                ahead.end = true;
                return;
            }
            if (rc) {
                ahead.failure = Connection::Failure::of(status);
                return;
            }
            for (int c = 0; c < out->sqld; ++c) {
                const XSQLVAR &v = out->sqlvar[c];
                const short null = *v.sqlind;
                const char *nullBytes = reinterpret_cast<const char *>(&null);
                ahead.bytes.insert(ahead.bytes.end(), nullBytes, nullBytes + sizeof null);
                if (null < 0)
                    continue;
                size_t length = size_t(v.sqllen);
                if ((v.sqltype & ~1) == SQL_VARYING) {
                    short text;
                    std::memcpy(&text, v.sqldata, sizeof text);
                    length = sizeof text + size_t(text);
                }
                ahead.bytes.insert(ahead.bytes.end(), v.sqldata, v.sqldata + length);
            }
            ++ahead.rows;
        }
    });
    m_aheadWanted = qMax<qint64>(0, m_aheadWanted - m_ahead.rows);
}

// The next row fetched ahead, put back where the values are read from.
void PreparedStatement::takeAhead()
{
    for (int c = 0; c < m_out->sqld; ++c) {
        XSQLVAR &v = m_out->sqlvar[c];
        std::memcpy(v.sqlind, m_ahead.bytes.data() + m_ahead.at, sizeof(short));
        m_ahead.at += sizeof(short);
        if (*v.sqlind < 0)
            continue;
        size_t length = size_t(v.sqllen);
        if ((v.sqltype & ~1) == SQL_VARYING) {
            short text;
            std::memcpy(&text, m_ahead.bytes.data() + m_ahead.at, sizeof text);
            length = sizeof text + size_t(text);
        }
        std::memcpy(v.sqldata, m_ahead.bytes.data() + m_ahead.at, length);
        m_ahead.at += length;
    }
    --m_ahead.rows;
}

bool PreparedStatement::fetch()
{
    if (m_singletonPending) {
        m_singletonPending = false;
        return true;
    }
    if (!m_cursorOpen)
        return false;
    m_connection.pace();
    if (m_ahead.rows == 0 && !m_ahead.end && !m_ahead.failure && m_aheadWanted > 0)
        fetchAhead(int(qMin<qint64>(m_aheadWanted, MostAhead)));
    if (m_ahead.rows > 0) {
        takeAhead();
        return true;
    }
    std::optional<Connection::Failure> failure;
    bool end = m_ahead.end;
    std::swap(failure, m_ahead.failure);
    if (!end && !failure) {
        ISC_STATUS rc = 0;
        if (m_firstFetch) {
            // The engine sorts and groups at a select's first fetch: a watched call.
            m_firstFetch = false;
            m_connection.execute(Connection::Activity::Reading, [this] {
                ISC_STATUS_ARRAY status;
                m_rc = isc_dsql_fetch(status, &m_stmt, SQL_DIALECT_V6, m_out);
                if (m_rc && m_rc != 100)
                    m_failure = Connection::Failure::of(status);
            });
            rc = m_rc;
            failure = std::exchange(m_failure, std::nullopt);
        } else {
            ISC_STATUS_ARRAY status;
            Connection::Call call(m_connection);
            rc = isc_dsql_fetch(status, &m_stmt, SQL_DIALECT_V6, m_out);
            if (rc && rc != 100)
                failure = Connection::Failure::of(status);
        }
        end = rc == 100;
    }
    if (end) {
        closeCursor();
        return false;
    }
    if (failure) {
        closeCursor();
        m_connection.fail(*failure);
    }
    return true;
}

void PreparedStatement::closeCursor()
{
    m_singletonPending = false;
    m_ahead = Ahead();
    m_aheadWanted = 0;
    if (!m_cursorOpen)
        return;
    m_cursorOpen = false;
    ISC_STATUS_ARRAY status;
    isc_dsql_free_statement(status, &m_stmt, DSQL_close);
}

QVariant PreparedStatement::value(int column) const
{
    if (column < 0 || column >= m_out->sqld)
        return QVariant();
    const XSQLVAR &v = m_out->sqlvar[column];
    if (*v.sqlind < 0)
        return QVariant();
    const char *data = v.sqldata;
    auto scaled = [&v](ISC_INT64 raw) -> QVariant {
        if (v.sqlscale == 0) {
            if (raw >= INT_MIN && raw <= INT_MAX)
                return QVariant(int(raw));
            return QVariant(qlonglong(raw));
        }
        double d = double(raw);
        for (int s = v.sqlscale; s < 0; ++s)
            d /= 10.0;
        return QVariant(d);
    };
    switch (v.sqltype & ~1) {
    case SQL_VARYING: {
        short len;
        std::memcpy(&len, data, sizeof len);
        return QString::fromUtf8(data + sizeof(short), len);
    }
    case SQL_TEXT: {
        int len = v.sqllen;
        while (len > 0 && data[len - 1] == ' ')
            --len;
        return QString::fromUtf8(data, len);
    }
    case SQL_SHORT: { short x; std::memcpy(&x, data, sizeof x); return scaled(x); }
    case SQL_LONG: { ISC_LONG x; std::memcpy(&x, data, sizeof x); return scaled(x); }
    case SQL_INT64: { ISC_INT64 x; std::memcpy(&x, data, sizeof x); return scaled(x); }
    case SQL_FLOAT: { float x; std::memcpy(&x, data, sizeof x); return double(x); }
    case SQL_DOUBLE: case SQL_D_FLOAT: { double x; std::memcpy(&x, data, sizeof x); return x; }
    case SQL_TYPE_DATE: {
        ISC_DATE x; std::memcpy(&x, data, sizeof x);
        return QDate::fromJulianDay(qint64(x) + kDateBase);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME x; std::memcpy(&x, data, sizeof x);
        return QTime::fromMSecsSinceStartOfDay(int(x / 10));
    }
    case SQL_TIMESTAMP: {
        // The database's day and time of day as they are, in UTC: a local time would not exist
        // on the night daylight saving starts (02:30 on 30 March in Rome) and would shift with
        // the desk's zone.
        ISC_TIMESTAMP x; std::memcpy(&x, data, sizeof x);
        return QDateTime(QDate::fromJulianDay(qint64(x.timestamp_date) + kDateBase),
                         QTime::fromMSecsSinceStartOfDay(int(x.timestamp_time / 10)), Qt::UTC);
    }
#ifdef SQL_BOOLEAN
    case SQL_BOOLEAN: return QVariant(bool(*data));
#endif
    case SQL_BLOB: {   // the id, for Blob::read
        ISC_QUAD x; std::memcpy(&x, data, sizeof x);
        return QVariant::fromValue(BlobId{x.gds_quad_high, x.gds_quad_low});
    }
    default:
        return QVariant();
    }
}

int PreparedStatement::rowsAffected()
{
    static const char info[] = {isc_info_sql_records};
    m_connection.execute(Connection::Activity::Writing, [this] {
        ISC_STATUS_ARRAY status;
        if (isc_dsql_sql_info(status, &m_stmt, sizeof info, info, sizeof m_info, m_info))
            m_failure = Connection::Failure::of(status);
    });
    if (const std::optional<Connection::Failure> failure = std::exchange(m_failure, std::nullopt))
        m_connection.fail(*failure);
    const char *result = m_info;
    if (result[0] != isc_info_sql_records)
        return -1;
    int total = 0;
    const char *p = result + 3;
    while (*p != isc_info_end) {
        const char item = *p++;
        const short len = short(isc_vax_integer(p, 2));
        p += 2;
        const int count = int(isc_vax_integer(p, len));
        p += len;
        if (item == isc_info_req_update_count || item == isc_info_req_delete_count
            || item == isc_info_req_insert_count)
            total += count;
    }
    return total;
}

// ---------------------------------------------------------------------------------------------

QString ConnectionSettings::location() const
{
    // Port 0 means that none was chosen, and the client library then uses its own default.
    if (!isRemote() || port == 0)
        return database;
    const int colon = database.indexOf(QLatin1Char(':'));
    const QString host = database.left(colon);
    if (host.contains(QLatin1Char('/')))
        return database;   // the port is already part of the location
    // The port goes between host and path: "srv:/data/a.fdb" with port 3051 becomes
    // "srv/3051:/data/a.fdb".
    return host + QLatin1Char('/') + QString::number(port) + database.mid(colon);
}

bool ConnectionSettings::isRemote() const
{
    const int colon = database.indexOf(QLatin1Char(':'));
    // Without a colon, or with one at the very start, there is no host name and the location is a
    // local file.
    if (colon <= 0)
        return false;
    const QChar first = database.at(0);
    // A path may itself contain a colon: "/data/a:b.fdb" is local because it starts like a path.
    return first != QLatin1Char('/') && first != QLatin1Char('.') && first != QLatin1Char('~');
}

Connection::Connection() : m_h(new Handles) {}

Connection::~Connection()
{
    try {
        close();
    } catch (...) {
    }
}

void Connection::prepareClientEnvironment()
{
    // A value set from outside wins. The variable must be in place before the client library first
    // opens a database, so open and createDatabase call this before they attach.
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString lock = base + QStringLiteral("/cmms/firebird-lock");
    QDir().mkpath(lock);
    // The engine's lock files of the user's databases: the user's alone.
    QFile::setPermissions(lock, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
}

void Connection::shutdownClient()
{
    // Ends the client library for the whole process, so it belongs after the last connection has
    // been closed.
    fb_shutdown(0, fb_shutrsn_app_stopped);
}

// A parameter block is a version byte followed by items, each with a tag, a one-byte length and
// the value. With forcedWrites at -1 the database keeps the setting it has; 0 and 1 change it.
static QByteArray parameterBlock(const ConnectionSettings &settings, int connectTimeout, int forcedWrites = -1)
{
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    auto add = [&dpb](char item, const QByteArray &value) {
        dpb.append(item);
        // The length has a single byte, so a longer value is cut to 255 bytes to keep the items
        // after it readable.
        dpb.append(char(qMin<qsizetype>(value.size(), 255)));
        dpb.append(value.left(255));
    };
    add(isc_dpb_user_name, settings.user.toUtf8());
    add(isc_dpb_password, settings.password.toUtf8());
    add(isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    dpb.append(char(isc_dpb_sql_dialect));
    dpb.append(char(1));
    dpb.append(char(3));
    // Numbers go as four bytes, lowest first, whatever the byte order of the machine: 10 becomes
    // 10, 0, 0, 0.
    auto addNumber = [&dpb](char item, int value) {
        dpb.append(item);
        dpb.append(char(4));
        for (int i = 0; i < 4; ++i)
            dpb.append(char((value >> (8 * i)) & 0xff));
    };
    if (settings.isRemote()) {
        addNumber(isc_dpb_connect_timeout, connectTimeout);
        addNumber(isc_dpb_dummy_packet_interval, Connection::KeepAliveSeconds);
    }
    if (forcedWrites >= 0) {
        dpb.append(char(isc_dpb_force_write));
        dpb.append(char(1));
        dpb.append(char(forcedWrites));
    }
    return dpb;
}

// Returns the text untouched when it has nothing to add; open compares the two to decide whether
// DbErrorText should explain it instead.
static QString explainAttachFailure(const ConnectionSettings &settings, const QString &text)
{
    if (!settings.isRemote() && text.contains(QLatin1String("engine instance"), Qt::CaseInsensitive))
        return QStringLiteral("Il database %1 è già aperto da un altro programma su questo computer.\n"
                              "Un file aperto senza server serve una sola postazione: per lavorare "
                              "da più postazioni usare un server Firebird (database = host:/percorso).\n\n%2")
            .arg(settings.database, text);
    return text;
}

// ---- the watchdog of a server connection ------------------------------------------------------
//
// One thread per server attachment, asleep unless a call to the client library has been out for
// more than a second. Then it checks, every second or so, that the server still answers: it makes
// a fresh attachment and drops it at once (any answer counts, a refusal too; only silence does
// not). The last answer is what silentMs() measures from. A call nobody attends to (no watcher
// waits for it: the row counter's, a closing, a tool's) is given up once the server has been
// silent for the silence limit: the attachment is dropped on this side (fb_cancel_abort), so the
// call returns with a lost connection instead of blocking for as long as the server is frozen.
// A call a watcher attends to is the watcher's to give up (abandon()).
//
// Runs on: its own thread (run(), the probes). Shared with the connection's thread: everything
// below the mutex.

namespace {

constexpr auto ProbeAfter = std::chrono::milliseconds(1000);   // a call out this long is looked after
constexpr auto ProbeEvery = std::chrono::milliseconds(1000);   // between the end of a probe and the next

// True when the status of a failed attach means that no answer came (the network or the server
// silent), not a refusal in words. A connect that timed out says "connection rejected".
bool unanswered(const ISC_STATUS *status)
{
    return connectionLost(status) || hasCode(status, isc_connect_reject) || hasCode(status, isc_network_error)
        || hasCode(status, isc_net_connect_err)
        || hasCode(status, isc_net_connect_listen_err) || hasCode(status, isc_net_read_err)
        || hasCode(status, isc_net_write_err);
}

} // namespace

struct Connection::Watchdog {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    isc_db_handle *db = nullptr;
    QByteArray path, probeBlock;   // where and how a probe attaches
    int silenceSeconds = DefaultSilenceSeconds;
    bool quit = false;
    int depth = 0;                 // calls out (one made while drawing during another is nested)
    quint64 call = 0;              // the outermost call's serial
    bool attended = false;         // a watcher waits for the outermost call
    bool gaveUp = false;
    Clock::time_point since, answered;

    bool probe()
    {
        isc_db_handle handle = 0;
        ISC_STATUS_ARRAY status;
        if (isc_attach_database(status, short(path.size()), path.constData(), &handle, short(probeBlock.size()),
                                probeBlock.constData())) {
            return !unanswered(status);
        }
        isc_detach_database(status, &handle);
        return true;
    }

    // Under the lock: for how long the server has said nothing during the call out.
    qint64 silentMs(Clock::time_point now) const
    {
        if (depth == 0)
            return 0;
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - std::max(since, answered)).count();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!quit) {
            if (depth == 0) {
                wake.wait(lock);
                continue;
            }
            const quint64 id = call;
            auto over = [this, id] { return quit || depth == 0 || call != id; };
            if (wake.wait_until(lock, since + ProbeAfter, over))
                continue;
            while (!over()) {
                lock.unlock();
                const bool alive = probe();
                lock.lock();
                if (over())
                    break;
                if (alive)
                    answered = Clock::now();
                if (!attended && silentMs(Clock::now()) >= qint64(silenceSeconds) * 1000) {
                    gaveUp = true;
                    lock.unlock();
                    ISC_STATUS_ARRAY status;
                    fb_cancel_operation(status, db, fb_cancel_abort);
                    lock.lock();
                    wake.wait(lock, over);
                    break;
                }
                wake.wait_for(lock, ProbeEvery, over);
            }
        }
    }
};

void Connection::startWatchdog(const QByteArray &path, const QByteArray &probeBlock)
{
    stopWatchdog();
    m_watchdog = std::make_unique<Watchdog>();
    m_watchdog->db = &m_h->db;
    m_watchdog->path = path;
    m_watchdog->probeBlock = probeBlock;
    m_watchdog->silenceSeconds = m_silenceLimit;
    Watchdog *w = m_watchdog.get();
    w->thread = std::thread([w] { w->run(); });
}

void Connection::stopWatchdog()
{
    if (!m_watchdog)
        return;
    {
        std::lock_guard<std::mutex> lock(m_watchdog->mutex);
        // Set under the lock, so the thread cannot check quit and then fall asleep just after
        // missing the wake-up. The join must come before the reset, since the thread works on the
        // object that is destroyed there.
        m_watchdog->quit = true;
    }
    m_watchdog->wake.notify_all();
    m_watchdog->thread.join();
    m_watchdog.reset();
}

void Connection::setSilenceLimit(int seconds)
{
    m_silenceLimit = qMax(1, seconds);
    if (m_watchdog) {
        std::lock_guard<std::mutex> lock(m_watchdog->mutex);
        m_watchdog->silenceSeconds = m_silenceLimit;
    }
}

qint64 Connection::silentMs() const
{
    if (!m_watchdog)
        return -1;
    std::lock_guard<std::mutex> lock(m_watchdog->mutex);
    return m_watchdog->silentMs(Watchdog::Clock::now());
}

Connection::Call::Call(Connection &connection, bool attended) : m_connection(connection), m_attended(attended)
{
    ++connection.m_ticks;
    Watchdog *w = connection.m_watchdog.get();
    if (!w)
        return;
    std::lock_guard<std::mutex> lock(w->mutex);
    if (w->depth++ == 0) {
        ++w->call;
        w->since = w->answered = Watchdog::Clock::now();
        w->attended = attended;
        w->wake.notify_all();
    }
}

Connection::Call::~Call()
{
    ++m_connection.m_ticks;
    Watchdog *w = m_connection.m_watchdog.get();
    if (!w)
        return;
    std::lock_guard<std::mutex> lock(w->mutex);
    if (--w->depth == 0)
        w->wake.notify_all();
}

// ---- the call thread of a watched connection ------------------------------------------------
//
// Runs the calls to the client library that the connection's own thread hands over, one at a time,
// while that thread waits for the answer and keeps its windows alive. The hand-over costs a few
// microseconds: each side looks at the state for a moment before it sleeps on its condition (this
// thread stays awake a little after a call, since the next one often follows at once).
//
// Runs on: its own thread (loop()), and the calls handed over. Shared with the connection's
// thread: the state, the call (a copy of its own) and its exception, all under the mutex; what a
// call hands back is written into the statement or the connection's handles, never on the stack
// of the thread that waits.

class Connection::CallThread {
public:
    CallThread() : m_thread([this] { loop(); }) {}
    ~CallThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state = Quit;
        }
        m_postCondition.notify_one();
        m_thread.join();
    }
    CallThread(const CallThread &) = delete;
    CallThread &operator=(const CallThread &) = delete;

    void start(const std::function<void()> &call)
    {
        bool sleeping = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_call = call;   // a copy of its own: the caller's is a temporary on its stack
            m_error = nullptr;
            m_state = Posted;
            sleeping = m_workerSleeping;
        }
        if (sleeping)
            m_postCondition.notify_one();
    }
    // Waits until the call is done or `until`; true when done.
    bool wait(std::chrono::steady_clock::time_point until)
    {
        const auto spinUntil = std::min(until, std::chrono::steady_clock::now() + OwnerSpin);
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_state != Done && std::chrono::steady_clock::now() < spinUntil) {
            lock.unlock();
            relax();
            lock.lock();
        }
        if (m_state == Done)
            return true;
        m_ownerSleeping = true;
        const bool done = m_doneCondition.wait_until(lock, until, [this] { return m_state == Done; });
        m_ownerSleeping = false;
        return done;
    }
    // After a call is done: back to idle, with what the call threw (nothing when it returned).
    std::exception_ptr finish()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = Idle;
        m_call = nullptr;
        return std::exchange(m_error, nullptr);
    }

private:
    enum State { Idle, Posted, Done, Quit };
    static constexpr auto OwnerSpin = std::chrono::microseconds(50);
    static constexpr auto WorkerSpin = std::chrono::microseconds(150);

    // A moment's pause in a spin, easier on the core it shares.
    static void relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        for (int i = 0; i < 16; ++i)
            __builtin_ia32_pause();
#endif
    }

    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Awake for a moment after a call (the next one often follows at once), then asleep.
            const auto spinUntil = std::chrono::steady_clock::now() + WorkerSpin;
            while (m_state != Posted && m_state != Quit && std::chrono::steady_clock::now() < spinUntil) {
                lock.unlock();
                relax();
                lock.lock();
            }
            if (m_state != Posted && m_state != Quit) {
                m_workerSleeping = true;
                m_postCondition.wait(lock, [this] { return m_state == Posted || m_state == Quit; });
                m_workerSleeping = false;
            }
            if (m_state == Quit)
                return;
            std::function<void()> call = m_call;
            lock.unlock();
            std::exception_ptr error;
            try {
                call();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_error = error;
            m_state = Done;
            if (m_ownerSleeping)
                m_doneCondition.notify_one();
        }
    }

    // Everything below the mutex is under it.
    std::mutex m_mutex;
    std::condition_variable m_postCondition, m_doneCondition;
    State m_state = Idle;
    bool m_workerSleeping = false, m_ownerSleeping = false;
    std::function<void()> m_call;
    std::exception_ptr m_error;
    std::thread m_thread;   // last: starts once everything above is made
};

void Connection::setWatcher(Watcher *w)
{
    m_watcher = w;
    m_watcherThread = std::this_thread::get_id();
}

void Connection::pace()
{
    if (m_watcher && std::this_thread::get_id() == m_watcherThread)
        m_watcher->pace(*this);
}

void Connection::execute(Activity activity, const std::function<void()> &call)
{
    // Unwatched, or on a thread that is not the watcher's, or made by the drawing while another
    // call is out: at once, here.
    if (!m_watcher || m_waiting || std::this_thread::get_id() != m_watcherThread) {
        const Call mark(*this);
        call();
        return;
    }
    if (!m_calls)
        m_calls = std::make_unique<CallThread>();
    const Call mark(*this, /*attended=*/true);
    m_waiting = true;
    const auto started = std::chrono::steady_clock::now();
    m_calls->start(call);
    auto until = started + std::chrono::milliseconds(LateMs);
    bool late = false;
    while (!m_calls->wait(until)) {
        late = true;
        Wait wait;
        wait.activity = activity;
        const auto now = std::chrono::steady_clock::now();
        wait.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
        wait.silentMs = silentMs();
        const int again = m_watcher->waiting(*this, wait);
        until = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(1, again));
    }
    m_waiting = false;
    // Back to idle before the watcher is told: what it does then may make calls of its own.
    const std::exception_ptr error = m_calls->finish();
    // Counts that came while the call was out go on at the event loop's next turn.
    if (m_counter)
        m_counter->release();
    if (late)
        m_watcher->answered(*this);
    if (error)
        std::rethrow_exception(error);
}

// Asks the server to break off the statement under way; the thread that runs it gets the error
// from its own call. With no attachment there is nothing to do.
void Connection::cancelOperation()
{
    if (!m_h || !m_h->db)
        return;
    ISC_STATUS_ARRAY status;
    fb_cancel_operation(status, &m_h->db, fb_cancel_raise);
}

void Connection::abandon()
{
    if (!m_h || !m_h->db)
        return;
    ISC_STATUS_ARRAY status;
    fb_cancel_operation(status, &m_h->db, fb_cancel_abort);
}

Connection::Failure Connection::Failure::of(const intptr_t *status, const QString &context)
{
    DbError error = errorFrom(status, context);
    const bool lost = error.is(DbError::Kind::Lost);
    return {std::move(error), lost};
}

void Connection::fail(const Failure &failure)
{
    if (failure.lost) {
        if (m_lost)   // found out and told by an earlier failure
            throw lostAndTold();
        markLost();
    }
    throw failure.error;
}

DbError Connection::errorOf(const intptr_t *status, const QString &context)
{
    if (connectionLost(status)) {
        if (m_lost)   // found out and told by an earlier failure
            return lostAndTold();
        markLost();
    }
    return errorFrom(status, context);
}

void Connection::markLost()
{
    m_lost = true;
    // Copied now because open clears m_dirty on reconnecting, and the question whether unconfirmed
    // changes were lost would have no answer. The two ticks bound the stretch from the last
    // transaction end to the loss.
    m_lostWork = m_dirty;
    m_lostFrom = m_transactionEnd;
    m_lostAt = ++m_ticks;
    // The handler comes last, so it finds the state complete.
    if (m_lossHandler)
        m_lossHandler();
}

bool Connection::reconnect(QString *why)
{
    // A copy is passed because open overwrites m_settings while it works.
    const ConnectionSettings settings = m_settings;
    try {
        open(settings);   // lets go of what is left of the old attachment first
    } catch (const DbError &e) {
        // open clears the flag before it attaches. After a failed attempt it is set again, so that
        // other work goes on reporting a loss and not a connection closed on purpose.
        m_lost = true;
        if (why)
            *why = e.text();
        return false;
    }
    return true;
}

DbError Connection::errorFromStatus(const intptr_t *status, const QString &context)
{
    return errorFrom(status, context);
}

QString Connection::statusMessage(const intptr_t *status)
{
    return statusText(status);
}

bool Connection::statusHas(const intptr_t *status, long code)
{
    return hasCode(status, code);
}

void Connection::fail(const intptr_t *status, const QString &context)
{
    throw errorOf(status, context);
}

void Connection::requireUsable() const
{
    if (m_lost)
        throw lostAndTold();
    if (!m_h->db)
        throw DbError(QStringLiteral("Connessione al database chiusa."));
}

void Connection::open(const ConnectionSettings &settings)
{
    close();
    prepareClientEnvironment();
    m_settings = settings;
    m_lost = false;
    m_dirty = false;
    const QByteArray path = QFile::encodeName(settings.location());
    const QByteArray dpb = parameterBlock(settings, m_connectTimeout);
    execute(Activity::Connecting, [this, path, dpb] {
        m_h->rc = isc_attach_database(m_h->status, short(path.size()), path.constData(), &m_h->db, short(dpb.size()),
                                      dpb.constData());
        if (m_h->rc)
            m_h->db = 0;
    });
    const ISC_STATUS *status = m_h->status;
    if (m_h->rc) {
        const QString said = statusText(status);
        QString text = explainAttachFailure(settings, said);
        if (text == said)
            text = DbErrorText::explained(said);
        if (hasCode(status, isc_shutdown))
            text = QStringLiteral("Il database %1 è chiuso (shutdown) e non accetta connessioni. Succede quando un "
                                  "amministratore lo chiude per manutenzione, oppure quando un ripristino o una "
                                  "creazione sono stati interrotti: allora è incompleto e va eliminato (riaprirlo con "
                                  "\"gfix -online %1\", poi eseguire \"DROP DATABASE;\" in \"isql-fb %1\") e "
                                  "creato o ripristinato di nuovo.\n\n%2")
                       .arg(settings.database, said);
        else if (settings.isRemote() && (connectionLost(status) || hasCode(status, isc_connect_reject)))
            text = QStringLiteral("Il server del database %1 non risponde o rifiuta la connessione: "
                                  "controllare che sia acceso e raggiungibile.\n\n%2")
                       .arg(settings.database, said);
        throw DbError(text, kindOf(status), status[1]);
    }
    if (settings.isRemote())
        startWatchdog(path, parameterBlock(settings, ProbeTimeoutSeconds));
}

// The setting is written into the database file by attaching with it, so it outlasts this
// connection.
void Connection::reopenWithForcedWrites(const ConnectionSettings &settings, bool on)
{
    close();
    m_settings = settings;
    m_lost = false;
    ISC_STATUS_ARRAY status;
    const QByteArray path = QFile::encodeName(settings.location());
    const QByteArray dpb = parameterBlock(settings, m_connectTimeout, on ? 1 : 0);
    if (isc_attach_database(status, short(path.size()), path.constData(), &m_h->db, short(dpb.size()),
                            dpb.constData())) {
        m_h->db = 0;
        raise(status);
    }
}

void Connection::dropDatabase()
{
    // Statements go first and the transaction next, because the database cannot be dropped while
    // this attachment still uses it. If the drop fails the handle is kept and the connection stays
    // attached.
    dropStatements();
    ISC_STATUS_ARRAY status;
    if (m_h->tr) {
        isc_rollback_transaction(status, &m_h->tr);
        m_h->tr = 0;
    }
    if (m_h->db && isc_drop_database(status, &m_h->db))
        raise(status);
    m_h->db = 0;
}

void Connection::createDatabase(const ConnectionSettings &settings)
{
    close();
    prepareClientEnvironment();
    // Checked before the settings are replaced, so a refusal keeps the former ones, though the
    // former connection is already closed.
    if (!settings.isRemote() && QFileInfo::exists(settings.database))
        throw DbError(QStringLiteral("Il file %1 esiste già: non viene sovrascritto.").arg(settings.database));
    m_settings = settings;
    // The values become literals in the SQL text, so apostrophes are doubled: a'b is written
    // 'a''b'.
    auto quoted = [](const QString &s) {
        QString q = s;
        q.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + q + QLatin1Char('\'');
    };
    const QString sql = QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 "
                                       "DEFAULT CHARACTER SET UTF8")
                            .arg(quoted(settings.location()), quoted(settings.user), quoted(settings.password));
    const QByteArray text = sql.toUtf8();
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    // CREATE DATABASE fills in the handle, so the connection is attached to the new database
    // afterwards without a call to open.
    if (isc_dsql_execute_immediate(status, &m_h->db, &tr, 0, text.constData(), SQL_DIALECT_V6, nullptr)) {
        m_h->db = 0;
        raise(status);
    }
    m_lost = false;
}

void Connection::close()
{
    m_counter.reset();
    // An attachment found lost is let go on this side first: whatever the server makes of it (one
    // that ended it may leave its calls unanswered while it answers everything else), nothing
    // below waits for it.
    if (m_lost)
        abandon();
    {
        // Under the watchdog too: a server that stopped answering must not keep the program
        // from ending.
        Call call(*this);
        dropStatements();
        ISC_STATUS_ARRAY status;
        if (m_h->tr) {
            isc_rollback_transaction(status, &m_h->tr);
            m_h->tr = 0;
        }
        if (m_h->db) {
            isc_detach_database(status, &m_h->db);
            m_h->db = 0;
        }
    }
    stopWatchdog();
}

bool Connection::isOpen() const
{
    return m_h->db != 0;
}

void Connection::startTransaction()
{
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                               isc_tpb_rec_version, isc_tpb_nowait};
    m_h->tr = 0;
    m_changesAtStart = m_changes;
    execute(Activity::Reading, [this] {
        ISC_STATUS_ARRAY status;
        if (isc_start_transaction(status, &m_h->tr, 1, &m_h->db, short(sizeof tpb), tpb)) {
            m_h->tr = 0;
            m_h->failure = Failure::of(status);
        }
    });
    if (const std::optional<Failure> failure = std::exchange(m_h->failure, std::nullopt))
        fail(*failure);
}

bool Connection::inTransaction() const
{
    return m_h->tr != 0;
}

void Connection::commit()
{
    requireUsable();
    ++m_changes;
    for (Cursor *c : std::as_const(m_cursors))
        c->interrupt();
    for (PreparedStatement *s : std::as_const(m_all))
        s->closeCursor();
    if (const std::optional<Failure> failure = endTransaction(/*commit=*/true))
        fail(*failure);
    m_h->tr = 0;
    m_dirty = false;
    m_transactionEnd = m_ticks;
}

// Commits or rolls back the open transaction, if any, as a watched call.
std::optional<Connection::Failure> Connection::endTransaction(bool commit)
{
    if (m_h->tr)
        execute(commit ? Activity::Committing : Activity::RollingBack, [this, commit] {
            ISC_STATUS_ARRAY status;
            if (commit ? isc_commit_transaction(status, &m_h->tr) : isc_rollback_transaction(status, &m_h->tr))
                m_h->failure = Failure::of(status);
        });
    return std::exchange(m_h->failure, std::nullopt);
}

void Connection::rollback()
{
    requireUsable();
    ++m_changes;
    for (Cursor *c : std::as_const(m_cursors))
        c->interrupt();
    for (PreparedStatement *s : std::as_const(m_all))
        s->closeCursor();
    m_dirty = false;
    m_transactionEnd = m_ticks;
    const std::optional<Failure> failure = endTransaction(/*commit=*/false);
    // A failed rollback: the transaction is gone with the attachment or cannot go on; the next
    // statement starts a new one if it can.
    m_h->tr = 0;
    if (failure)
        fail(*failure);
}

// Splits line by line: a statement ends only where a line ends with the terminator, so "a; b;" on
// one line stays one statement. Semicolons inside a procedure body need a SET TERM before it.
QStringList Connection::splitScript(const QString &script)
{
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        // Blank and comment lines are dropped only between statements; inside one they stay part
        // of its text.
        if (current.trimmed().isEmpty() && (line.isEmpty() || line.startsWith(QLatin1String("--"))))
            continue;
        if (current.trimmed().isEmpty() && line.startsWith(QLatin1String("SET TERM"), Qt::CaseInsensitive)) {
            // SET TERM <new> <old>
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The line "SET TERM ^ ;" has the new terminator as its third word, so from there on
            // "^" ends a statement and ";" is plain text.
            if (words.size() >= 3)
                terminator = words.at(2);
            continue;
        }
        current += rawLine + QLatin1Char('\n');
        if (line.endsWith(terminator)) {
            QString statement = current.trimmed();
            statement.chop(terminator.size());
            statement = statement.trimmed();
            if (!statement.isEmpty())
                statements << statement;
            current.clear();
        }
    }
    // The last statement may lack its terminator.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

void Connection::executeScript(const QString &script)
{
    for (const QString &statement : splitScript(script)) {
        const QByteArray text = statement.toUtf8();
        ISC_STATUS_ARRAY status;
        // Called for its effect: it checks the connection and starts the transaction that the next
        // call uses through m_h->tr.
        transactionHandle();
        if (isc_dsql_execute_immediate(status, &m_h->db, &m_h->tr, 0, text.constData(), SQL_DIALECT_V6, nullptr))
            fail(status, statement.left(200));
        // Each statement is committed by itself because a table just created can be used only
        // after its commit. When one fails, those before it remain in the database.
        commit();
    }
}

// Statements are reused by exact SQL text. One that is handed out leaves the idle list, so two
// queries with the same text open together each get their own.
PreparedStatement *Connection::acquire(const QString &sql)
{
    requireUsable();
    auto it = m_free.find(sql);
    if (it != m_free.end() && !it->isEmpty())
        return it->takeLast();
    auto *statement = new PreparedStatement(*this, sql);
    // Registered only after the constructor succeeded, so a statement that failed to prepare is
    // never in the list.
    m_all.append(statement);
    return statement;
}

void Connection::release(PreparedStatement *statement)
{
    statement->closeCursor();
    // Values are cleared so that the next user does not inherit them; a parameter it leaves
    // unbound is null.
    for (QVariant &v : statement->m_values)
        v = QVariant();
    QList<PreparedStatement *> &idle = m_free[statement->sql];
    // Up to 4 idle statements are kept per text; a fifth is deleted, and removed from m_all first
    // so that dropStatements does not delete it twice.
    if (idle.size() < 4) {
        idle.append(statement);
    } else {
        m_all.removeOne(statement);
        delete statement;
    }
}

void Connection::dropStatements()
{
    // Cursors let go of their pointers before the statements are deleted. A Query is not in this
    // list, so none may still be alive when the connection closes.
    for (Cursor *c : std::as_const(m_cursors))
        c->detach();
    qDeleteAll(m_all);
    m_all.clear();
    m_free.clear();
}

void *Connection::databaseHandle() { return &m_h->db; }
void *Connection::transactionHandle()
{
    // The transaction starts with the first statement that needs one, so that a desk with no
    // work under way holds none (an old open transaction keeps every other desk's record
    // versions alive).
    requireUsable();
    // Returns the address of the handle, as the client library wants it; the caller must not keep
    // it as proof of an open transaction, since commit zeroes it.
    if (!m_h->tr)
        startTransaction();
    return &m_h->tr;
}

// ---------------------------------------------------------------------------------------------

Query::Query(Connection &connection, const QString &sql)
    : m_connection(connection), m_statement(connection.acquire(sql))
{
}

Query::~Query()
{
    m_connection.release(m_statement);
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    const QString key = name.toUpper();
    bool found = false;
    for (int i = 0; i < m_statement->paramNames.size(); ++i) {
        // A name used several times in the SQL is bound at each of its places. A name that occurs
        // nowhere throws, which catches spelling mistakes.
        if (m_statement->paramNames.at(i) == key) {
            m_statement->bind(i, value);
            found = true;
        }
    }
    if (!found)
        throw DbError(QStringLiteral("Parametro %1 non trovato.").arg(name));
    return *this;
}

Query &Query::bind(int index, const QVariant &value)
{
    // Positions count from 0 over all parameters, named ones included.
    if (index < 0 || index >= int(m_statement->m_values.size()))
        throw DbError(QStringLiteral("Parametro %1 non trovato.").arg(index));
    m_statement->bind(index, value);
    return *this;
}

QStringList Query::parameterNames() const { return m_statement->paramNames; }

// Needs no connection, since it only scans the text. Each name appears once, in the order of first
// use, while the method above lists one entry per question mark.
QStringList Query::parameterNames(const QString &sql)
{
    QStringList all, names;
    translateParameters(sql, &all);
    for (const QString &name : std::as_const(all))
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    return names;
}
void Query::exec() { m_statement->execute(); }
bool Query::next() { return m_statement->fetch(); }
QVariant Query::value(int column) const { return m_statement->value(column); }
QVariant Query::value(const QString &column) const { return m_statement->value(columnIndex(column)); }

int Query::columnIndex(const QString &column) const
{
    int index = m_statement->columnNames.indexOf(column);
    // Unquoted names come back from the server in upper case, so the exact name is tried first and
    // then its upper-case form.
    if (index < 0)
        index = m_statement->columnNames.indexOf(column.toUpper());
    return index;
}

int Query::columnCount() const { return m_statement->columnNames.size(); }
QString Query::columnName(int column) const { return m_statement->columnNames.value(column); }
int Query::rowsAffected() const { return m_statement->rowsAffected(); }

// Gives the first column of the first row. No row and a null value look the same to the caller.
// Closing the cursor at once leaves further rows unread.
QVariant Query::scalar()
{
    exec();
    QVariant result;
    if (next())
        result = value(0);
    m_statement->closeCursor();
    return result;
}

// ---------------------------------------------------------------------------------------------

Cursor::Cursor(Connection &connection) : m_connection(connection)
{
    // Registered so that commit, rollback and close can reach cursors that are still reading.
    connection.m_cursors.append(this);
}

Cursor::~Cursor()
{
    close();
    m_connection.m_cursors.removeOne(this);
}

void Cursor::open(const QString &sql, const QVector<QPair<QString, QVariant>> &params)
{
    close();
    m_interrupted = false;
    m_statement = m_connection.acquire(sql);
    try {
        for (const auto &p : params) {
            const QString key = p.first.toUpper();
            // A name missing from the SQL is passed over here, while Query::bind throws for it;
            // one list of values can thus serve several statements.
            for (int i = 0; i < m_statement->paramNames.size(); ++i)
                if (m_statement->paramNames.at(i) == key)
                    m_statement->bind(i, p.second);
        }
        m_statement->execute();
    } catch (...) {
        // Gives the statement back before passing the error on, so a cursor that failed to open
        // holds none.
        close();
        throw;
    }
    m_open = true;
}

void Cursor::readAhead(qint64 rows)
{
    if (m_open && m_statement)
        m_statement->readAhead(rows);
}

bool Cursor::next()
{
    if (!m_open || !m_statement)
        return false;
    if (!m_statement->fetch()) {
        // The statement is kept after the last row, so column names can still be asked for until
        // close.
        m_open = false;
        return false;
    }
    return true;
}

void Cursor::close()
{
    m_open = false;
    if (m_statement) {
        m_connection.release(m_statement);
        m_statement = nullptr;
    }
}

void Cursor::interrupt()
{
    // A cursor that was read to its end is not marked as interrupted, because its reader has all
    // the rows.
    if (!m_open)
        return;
    m_open = false;
    m_interrupted = true;
}

void Cursor::detach()
{
    interrupt();
    // It must not be released here: dropStatements is about to delete it, and the idle list would
    // keep a dangling pointer.
    m_statement = nullptr;   // deleted by the connection
}

int Cursor::columnCount() const { return m_statement ? int(m_statement->columnNames.size()) : 0; }

int Cursor::columnIndex(const QString &column) const
{
    if (!m_statement)
        return -1;
    int index = int(m_statement->columnNames.indexOf(column));
    if (index < 0)
        index = int(m_statement->columnNames.indexOf(column.toUpper()));
    return index;
}

QVariant Cursor::value(int column) const
{
    return m_statement ? m_statement->value(column) : QVariant();
}

// Reads a column without building a QVariant. Text is not copied: the pointer leads into the
// statement's buffer and holds only until the next row is fetched or the cursor is closed. Null
// and an unknown column leave the default Raw.
void Cursor::raw(int column, Raw *out) const
{
    *out = Raw();
    if (!m_statement || column < 0 || column >= m_statement->m_out->sqld)
        return;
    const XSQLVAR &v = m_statement->m_out->sqlvar[column];
    if (*v.sqlind < 0)
        return;
    const char *data = v.sqldata;
    auto scaled = [&v, out](ISC_INT64 x) {
        if (v.sqlscale == 0) {
            out->kind = Raw::Integer;
            // Unlike value, this keeps integers at 64 bits whatever their size.
            out->integer = x;
            return;
        }
        double d = double(x);
        for (int s = v.sqlscale; s < 0; ++s)
            d /= 10.0;
        out->kind = Raw::Real;
        out->real = d;
    };
    switch (v.sqltype & ~1) {
    case SQL_VARYING: {
        short len;
        std::memcpy(&len, data, sizeof len);
        out->kind = Raw::Text;
        out->text = data + sizeof(short);
        out->length = len;
        return;
    }
    case SQL_TEXT: {
        int len = v.sqllen;
        while (len > 0 && data[len - 1] == ' ')
            --len;
        out->kind = Raw::Text;
        out->text = data;
        out->length = len;
        return;
    }
    case SQL_SHORT: { short x; std::memcpy(&x, data, sizeof x); scaled(x); return; }
    case SQL_LONG: { ISC_LONG x; std::memcpy(&x, data, sizeof x); scaled(x); return; }
    case SQL_INT64: { ISC_INT64 x; std::memcpy(&x, data, sizeof x); scaled(x); return; }
    case SQL_FLOAT: { float x; std::memcpy(&x, data, sizeof x); out->kind = Raw::Real; out->real = x; return; }
    case SQL_DOUBLE: case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, data, sizeof x);
        out->kind = Raw::Real;
        out->real = x;
        return;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE x;
        std::memcpy(&x, data, sizeof x);
        out->kind = Raw::Day;
        // The day is given as a Julian day, the number that QDate::fromJulianDay takes.
        out->integer = qint64(x) + kDateBase;
        return;
    }
    case SQL_TYPE_TIME: {
        ISC_TIME x;
        std::memcpy(&x, data, sizeof x);
        out->kind = Raw::Msecs;
        out->integer = qint64(x / 10);
        return;
    }
    default:
        // Timestamps end up here too; value still reads them.
        out->kind = Raw::Other;
        return;
    }
}

RowCounter *Connection::rowCounter()
{
    if (!m_counter)
        m_counter = std::make_unique<RowCounter>(m_settings, this);
    return m_counter.get();
}
