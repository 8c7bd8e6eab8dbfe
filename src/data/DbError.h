#pragma once

#include <QString>
#include <stdexcept>

// A failed database operation. The text is the database's own message, shown to the user as is.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &text, long code = 0)
        : std::runtime_error(text.toStdString()), m_text(text), m_code(code) {}
    const QString &text() const { return m_text; }
    long code() const { return m_code; }   // Firebird's isc error code, 0 when not from the server

    // The code of a failure the user has been told about already (a connection lost earlier in
    // the same action): it stops the work like any other, and no message shows it again.
    static constexpr long AlreadyTold = -1;
    bool alreadyTold() const { return m_code == AlreadyTold; }

private:
    QString m_text;
    long m_code;
};
