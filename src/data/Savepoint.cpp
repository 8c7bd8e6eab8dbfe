#include "Savepoint.h"

#include "Connection.h"
#include "DbError.h"

#include <map>
#include <mutex>
#include <set>

namespace {

// The numbers of the savepoints open on each connection. A guard takes the lowest one free, so
// that the names of the guards open at once differ while one after another reuse the same few:
// the connection keeps its prepared statements by their text, and a new name for every guard
// would prepare and keep three statements each time.
std::mutex numbersLock;
std::map<const Connection *, std::set<int>> numbersInUse;

int takeNumber(const Connection &connection)
{
    const std::lock_guard<std::mutex> lock(numbersLock);
    std::set<int> &used = numbersInUse[&connection];
    int number = 0;
    while (used.count(number))
        ++number;
    used.insert(number);
    return number;
}

void giveBack(const Connection &connection, int number)
{
    const std::lock_guard<std::mutex> lock(numbersLock);
    auto it = numbersInUse.find(&connection);
    if (it == numbersInUse.end())
        return;
    it->second.erase(number);
    if (it->second.empty())
        numbersInUse.erase(it);
}

} // namespace

Savepoint::Savepoint(Connection &connection)
    : m_connection(connection), m_number(takeNumber(connection)),
      m_name(QStringLiteral("CMMS_SAVEPOINT_%1").arg(m_number))
{
    try {
        Query(m_connection, QStringLiteral("SAVEPOINT ") + m_name).exec();
    } catch (...) {
        giveBack(m_connection, m_number);
        throw;
    }
}

Savepoint::~Savepoint()
{
    if (!m_open)
        return;
    // With no transaction there is no savepoint left to go back to (the connection was lost, or
    // the work ended the transaction); a statement now would only start a new one.
    if (m_connection.inTransaction()) {
        try {
            rollback();
            return;
        } catch (const DbError &) {
            // The connection itself failed: the error that brought the guard down already tells it.
        }
    }
    end();
}

void Savepoint::release()
{
    Query(m_connection, QStringLiteral("RELEASE SAVEPOINT %1 ONLY").arg(m_name)).exec();
    end();
}

void Savepoint::rollback()
{
    // Going back keeps the savepoint itself (and drops those made after it): released then.
    Query(m_connection, QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name).exec();
    release();
}

void Savepoint::end()
{
    if (!m_open)
        return;
    m_open = false;
    giveBack(m_connection, m_number);
}
