#pragma once

#include <QString>
#include <stdexcept>

// A failed database operation. The text is what the user reads: the database's own message with
// its Italian explanation, or the program's own sentence. What kind of failure it is comes from the
// database's whole status (set once, where the error is built in src/data), so that no area needs
// the database's codes or English words to decide what to tell.
class DbError : public std::runtime_error {
public:
    enum class Kind {
        Other,        // any other failure, and every refusal the program words itself
        Lost,         // the attachment is gone: server down, network cut, ended by an administrator
        Cancelled,    // the server did not answer in time and the statement was cancelled
        Collision,    // another desk holds the rows: lock conflict, update conflict, deadlock
        UniqueKey,    // a primary or unique key, or a unique index, already holds the value
        ForeignKey    // a foreign key refuses the row (no such parent, or rows still refer to it)
    };

    explicit DbError(const QString &text, long code = 0) : DbError(text, Kind::Other, code) {}
    DbError(const QString &text, Kind kind, long code, const QString &details = QString())
        : std::runtime_error(text.toStdString()), m_text(text), m_details(details), m_kind(kind), m_code(code)
    {
    }

    const QString &text() const { return m_text; }
    // The database's own words when the text leaves them out (a collision is told in one Italian
    // sentence): the message box shows them among its details. Empty otherwise.
    const QString &details() const { return m_details; }
    Kind kind() const { return m_kind; }
    bool is(Kind kind) const { return m_kind == kind; }
    long code() const { return m_code; }   // Firebird's first isc error code, 0 when not from the server
    // False for a refusal in the program's own words (no server code, no kind of its own).
    bool fromDatabase() const { return m_code > 0 || m_kind != Kind::Other; }

    // The same failure told in an area's own words: kind, code and details stay.
    DbError reworded(const QString &text) const { return DbError(text, m_kind, m_code, m_details); }

    // The code of a failure the user has been told about already (a connection lost earlier in
    // the same action): it stops the work like any other, and no message shows it again.
    static constexpr long AlreadyTold = -1;
    bool alreadyTold() const { return m_code == AlreadyTold; }

private:
    QString m_text;
    QString m_details;
    Kind m_kind;
    long m_code;
};
