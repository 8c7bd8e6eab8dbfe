#pragma once

#include <QString>

class Connection;

// Statements that stand or fall together inside the open transaction: a savepoint opened at
// construction and, unless release() was called, rolled back to when the guard goes away (an
// exception, an early return), so a failure leaves the transaction open with only the work done
// before the guard. Guards nest: each opens a savepoint of its own name.
//
// A savepoint is released with RELEASE SAVEPOINT name ONLY. Without ONLY, Firebird releases with
// it every savepoint made after it, and a guard opened later and still alive (one not confined to
// this guard's block) would find its savepoint gone: its rollback would fail and keep its work.
// ONLY touches this guard's savepoint alone, and its work joins the savepoint or transaction
// around it.
class Savepoint {
public:
    explicit Savepoint(Connection &connection);   // throws DbError when the savepoint cannot be made
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    // Keeps the work done under the savepoint. Throws DbError when the database refuses.
    void release();
    // Undoes it now, leaving the transaction open.
    void rollback();

    const QString &name() const { return m_name; }

private:
    void end();

    Connection &m_connection;
    int m_number;
    QString m_name;
    bool m_open = true;
};
