#pragma once

#include "ConnectionSettings.h"
#include "DbError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QPair>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class Cursor;
class PreparedStatement;
class RowCounter;

// One attachment to a Firebird database with its one open transaction.
//
// The transaction is read committed with record versions and no wait, so that each statement sees
// what other desks have committed, and two desks writing the same row collide at once with the
// database's own error instead of waiting. It starts with the first statement that needs it;
// commit() and rollback() end it, and the next statement starts the next one. A desk with no
// work under way holds no transaction.
//
// Once the attachment is lost, the failure that finds it out says so; every later operation
// fails with the same text, marked as already told (DbError::alreadyTold), until reconnect()
// attaches again with the same settings (the data module does so at the user's next action).
//
// Every failure raises DbError carrying the database's full message.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void open(const ConnectionSettings &settings);
    // Connections to a server give up after this many seconds when the server does not answer,
    // and send keep-alive packets every so often so that a dead peer is noticed.
    static constexpr int ConnectTimeoutSeconds = 10;
    static constexpr int KeepAliveSeconds = 10;
    // For the attachments that open() and reconnect() make from now on.
    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }
    // How long a server may leave a call unanswered, and answer nothing else either, before the
    // desk stops waiting for it. While a call to a server is out for more than a second, the
    // connection checks every second or so that the server still answers (a fresh attachment made
    // and dropped); a server that answers is working, and its statement is never cut off however
    // long it runs. Once the server has not answered at all for this long, a watched call asks the
    // watcher (the windows let the user wait on or give up), and an unwatched one is given up: its
    // attachment is dropped and the call fails as a lost connection.
    static constexpr int DefaultSilenceSeconds = 10;
    void setSilenceLimit(int seconds);
    int silenceLimit() const { return m_silenceLimit; }

    // What a call to the database is doing, for whoever waits for it.
    enum class Activity { Connecting, Reading, Writing, Committing, RollingBack };
    // A watched call that is late: what it does, for how long it has been out, and for how long
    // the server has not answered at all (-1 on a local database, which has no server to lose).
    struct Wait {
        Activity activity = Activity::Reading;
        qint64 elapsedMs = 0;
        qint64 silentMs = -1;
    };
    // A call is late once it has been out this long: the watcher is asked from then on.
    static constexpr int LateMs = 50;

    // Marks one blocking call to the client library (internal): the watchdog of a server
    // connection looks at the calls under way. A call `attended` by a watcher is left to it to
    // give up; any other is given up by the watchdog once the server has been silent too long.
    class Call {
    public:
        explicit Call(Connection &connection, bool attended = false);
        ~Call();
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

    private:
        Connection &m_connection;
        bool m_attended;
    };
    // The windows watch the connection they use, so that the program keeps drawing while the
    // database works, shows that it waits and for what once an answer is late, and lets the user
    // stop long work or give up on a server that does not answer. A watcher belongs to one
    // connection and is consulted only on the thread that set it (the thread of the windows):
    // a call made on any other thread runs unwatched.
    // - pace() is called before each statement runs and before each row is fetched; it may throw
    //   DbError to stop the work there;
    // - the calls that may wait on the database (attaching, starting and ending transactions,
    //   preparing and running statements, a select's first rows, the batches of rows a record set
    //   reads) are handed to the connection's call thread, a thread of its own that runs them one
    //   at a time, while the watcher's thread waits for the answer; a call that comes back at once
    //   costs that thread a hand-over of a few microseconds and nothing else. While one is late,
    //   waiting() is called: it may draw the windows (a call made meanwhile on this connection,
    //   by the drawing, runs at once on the watcher's thread), stop the call with cancelOperation()
    //   or give it up with abandon(), and returns the milliseconds after which it wants to be
    //   asked again. It never throws: the work ends with the call's own failure;
    // - answered() is called once a call that was late has come back.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void pace(Connection &connection) = 0;
        virtual int waiting(Connection &connection, const Wait &wait) = 0;
        virtual void answered(Connection &connection) = 0;
    };
    void setWatcher(Watcher *watcher);   // nullptr: unwatched
    Watcher *watcher() const { return m_watcher; }
    void pace();
    // Runs one call to the client library, handed to the call thread when the connection is
    // watched on this thread (internal).
    void execute(Activity activity, const std::function<void()> &call);
    // Asks the server to stop the statement this attachment is running; safe from any thread.
    // The statement then fails with the engine's "operation was cancelled".
    void cancelOperation();
    // Gives up the call under way on a server that does not answer: the attachment is dropped at
    // once, so the call fails as a lost connection and the next action attaches again. Safe from
    // any thread.
    void abandon();
    // For how long the server has not answered at all during the call under way (0 when no call
    // is out, -1 on a local database). On the connection's own thread (the watcher's).
    qint64 silentMs() const;

    void close();
    bool isOpen() const;
    const ConnectionSettings &settings() const { return m_settings; }

    void commit();
    void rollback();
    bool inTransaction() const;
    // Counts the statements that may have changed data (anything but a select) and the ends of
    // transactions: what was read while it stayed the same is still what this desk sees.
    quint64 changeCount() const { return m_changes; }
    void noteChange() { ++m_changes; }
    void noteWritten() { m_dirty = true; }   // a statement of the open transaction wrote
    // True when the open transaction has run a statement that may have changed data: what other
    // attachments see is not what this desk sees.
    bool wroteInTransaction() const { return inTransaction() && m_changes != m_changesAtStart; }
    // Counts rows of long lists on an attachment and a thread of its own (made on first use).
    RowCounter *rowCounter();
    // True while this thread waits for a call handed over to the call thread (the windows are
    // being drawn meanwhile): nothing that uses this connection may start from the drawing.
    bool isWaiting() const { return m_waiting; }
    bool isLost() const { return m_lost; }
    // Attaches again after a lost connection, dropping what is left of the old attachment; false
    // (and why) when the server does not answer yet. The transaction that was lost is gone.
    bool reconnect(QString *why = nullptr);
    // True when the transaction lost with the connection had written something (work that was
    // not committed and is gone).
    bool lostWork() const { return m_lostWork; }
    // Called once when the connection is found lost.
    void setLossHandler(std::function<void()> handler) { m_lossHandler = std::move(handler); }
    // Counts the calls to the client library (each start and end): `lostFrom()` is the count at
    // the end of the last transaction before the one that was lost and `lostAt()` the count just
    // after the loss, so whatever happened at a count from the first and below the second belongs
    // to the work that the loss cut short.
    quint64 callTicks() const { return m_ticks; }
    quint64 lostFrom() const { return m_lostFrom; }
    quint64 lostAt() const { return m_lostAt; }

    // Creates a new database (UTF8, page size 8192) and leaves this connection open on it.
    // Refuses an existing local file.
    void createDatabase(const ConnectionSettings &settings);
    // Runs a DDL script: statements end with ';', or with the terminator set by "SET TERM x ;".
    // Each statement is committed on its own.
    void executeScript(const QString &script);
    static QStringList splitScript(const QString &script);
    // Detaches and attaches again with forced writes on or off: a setting of the database file
    // itself, kept until changed (off only while a large generated fill is written).
    void reopenWithForcedWrites(const ConnectionSettings &settings, bool on);
    // Drops the open database (a creation that failed half way on a server).
    void dropDatabase();

    // Statements prepared once and reused by SQL text (internal to Query).
    PreparedStatement *acquire(const QString &sql);
    void release(PreparedStatement *statement);

    // Handles for the client library (internal).
    void *databaseHandle();
    void *transactionHandle();

    // Embedded mode needs a lock folder the user can write; call before the first attach.
    static void prepareClientEnvironment();
    // Releases the client library's threads; call once before the program exits.
    static void shutdownClient();

    // Failures of the client library (internal): the error with the database's text, noting a
    // lost attachment.
    DbError errorOf(const intptr_t *status, const QString &context = QString());
    [[noreturn]] void fail(const intptr_t *status, const QString &context = QString());
    // The same for a call made on the call thread: its failure is described there, at once (the
    // client library's texts are not kept), and raised here.
    struct Failure {
        DbError error;
        bool lost = false;
        static Failure of(const intptr_t *status, const QString &context = QString());
    };
    [[noreturn]] void fail(const Failure &failure);
    // The same for a failure outside any connection (the services API): the database's text,
    // explained in Italian first where it tells of a lost or refused server.
    static DbError errorFromStatus(const intptr_t *status, const QString &context = QString());
    // The database's own text of a status, nothing added.
    static QString statusMessage(const intptr_t *status);
    // True when the status carries the error code.
    static bool statusHas(const intptr_t *status, long code);

private:
    void requireUsable() const;
    void startTransaction();
    std::optional<Failure> endTransaction(bool commit);
    void dropStatements();
    void markLost();

    struct Handles;
    std::unique_ptr<Handles> m_h;
    ConnectionSettings m_settings;
    bool m_lost = false;
    bool m_dirty = false;      // the open transaction has written something
    bool m_lostWork = false;
    quint64 m_ticks = 0, m_transactionEnd = 0, m_lostFrom = 0, m_lostAt = 0;
    std::function<void()> m_lossHandler;
    quint64 m_changes = 0;
    quint64 m_changesAtStart = 0;
    std::unique_ptr<RowCounter> m_counter;
    int m_silenceLimit = DefaultSilenceSeconds;
    int m_connectTimeout = ConnectTimeoutSeconds;
    struct Watchdog;
    std::unique_ptr<Watchdog> m_watchdog;
    static constexpr int ProbeTimeoutSeconds = 2;   // a probe's attach gives up after this long
    void startWatchdog(const QByteArray &path, const QByteArray &probeBlock);
    void stopWatchdog();
    Watcher *m_watcher = nullptr;
    std::thread::id m_watcherThread;   // the only thread on which m_watcher is consulted
    bool m_waiting = false;            // that thread waits for a call handed over
    class CallThread;
    std::unique_ptr<CallThread> m_calls;
    QHash<QString, QList<PreparedStatement *>> m_free;   // idle prepared statements by SQL
    QList<PreparedStatement *> m_all;
    friend class Cursor;
    QList<Cursor *> m_cursors;   // open record-set cursors, ended with the transaction
};

// A statement on the connection with named (":NAME") or positional ("?") parameters.
// Parameter names are case-insensitive; every parameter is nullable, so a null reaches the
// database as NULL whatever the target column. Values map to QVariant: integers (int or
// qlonglong), double, QString (UTF-8), QDate, QTime, QDateTime, a BLOB's id (BlobId, see Blob.h);
// NULL is an invalid QVariant.
// A DATE is a day (never a date-time), a TIME a time of day; a TIMESTAMP is read as a QDateTime
// in UTC holding the stored day and time as they are, and a QDateTime is written as its own day
// and time: no value moves with the desk's time zone or daylight saving.
class Query {
public:
    Query(Connection &connection, const QString &sql);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(const QString &name, const QVariant &value);
    Query &bind(int index, const QVariant &value);
    QStringList parameterNames() const;
    // The ":NAME" parameters of a statement in order of appearance, upper case, without repeats.
    static QStringList parameterNames(const QString &sql);

    // Runs the statement. A select opens its cursor (read it with next()); INSERT ... RETURNING
    // makes its one result row current at once.
    void exec();
    bool next();
    QVariant value(int column) const;
    QVariant value(const QString &column) const;   // exact (case-sensitive) name, or its upper case
    int columnIndex(const QString &column) const;   // -1 when absent
    int columnCount() const;
    QString columnName(int column) const;
    int rowsAffected() const;

    // Runs it and returns the first column of the first row (null when there is none).
    QVariant scalar();

private:
    Connection &m_connection;
    PreparedStatement *m_statement;
};

// A select kept open while its rows are read a few at a time, between other statements of the
// connection (what a record set reads as the user scrolls). It lives in the connection's
// transaction: commit(), rollback() and closing the connection end it, and then interrupted()
// tells that rows were left unread (the reader runs it again if it wants them).
class Cursor {
public:
    explicit Cursor(Connection &connection);
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    // Runs `sql` with its named parameters (name without ':', any letter case).
    void open(const QString &sql, const QVector<QPair<QString, QVariant>> &params);
    // The next row; false at the end (or when interrupted). Throws DbError.
    bool next();
    // The next `rows` rows are fetched in batches, each in one call that a watched connection
    // hands to its call thread (the rows are then handed out by next()).
    void readAhead(qint64 rows);
    void close();
    bool isOpen() const { return m_open; }
    bool interrupted() const { return m_interrupted; }

    int columnCount() const;
    int columnIndex(const QString &column) const;   // exact name, or its upper case; -1 when absent

    // A value of the current row as the database sent it, without a QVariant.
    struct Raw {
        enum Kind { Null, Integer, Real, Day, Msecs, Text, Other } kind = Null;
        qint64 integer = 0;   // Integer; Day (Julian day); Msecs (time of day)
        double real = 0;      // Real (and integers with a scale)
        const char *text = nullptr;   // Text: UTF-8, `length` bytes, trailing blanks of CHAR cut
        int length = 0;
    };
    void raw(int column, Raw *value) const;
    QVariant value(int column) const;

private:
    friend class Connection;
    void interrupt();   // the transaction ended
    void detach();      // the connection dropped its statements

    Connection &m_connection;
    PreparedStatement *m_statement = nullptr;
    bool m_open = false;
    bool m_interrupted = false;
};
