#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

class Connection;
class QIODevice;

// The id of a blob (a BLOB column's value: a file's bytes) in the database. A statement takes it
// as a parameter (QVariant::fromValue) to store the blob in a row, and gives it back as the value
// of a BLOB column read; it is good within the transaction that made or read it.
struct BlobId {
    qint32 high = 0;
    quint32 low = 0;
    bool isNull() const { return high == 0 && low == 0; }
};
Q_DECLARE_METATYPE(BlobId)

// Blobs read and written in segments, so that a file of any size passes through a buffer of a
// few kilobytes: never whole in memory, never as one call that the watchdog of a server connection
// would give up on. Each segment paces the connection (Connection::pace), so long work shows its
// progress window and its "Annulla" stops the copy. Every failure raises DbError, and a blob left
// half written is dropped: nothing of it stays in the database.
namespace Blob {

constexpr int SegmentBytes = 32 * 1024;
// The code of the DbError raised when the source or the sink failed (not the database).
constexpr long DeviceFailure = -2;

// Copies what `source` gives, to its end, into a new blob in the connection's transaction
// (started if none); returns its id, for the statement that stores it. `written`, when given,
// receives the number of bytes. A source that cannot be read raises DbError (DeviceFailure).
BlobId write(Connection &connection, QIODevice &source, qint64 *written = nullptr);
BlobId write(Connection &connection, const QByteArray &bytes);

// Copies the blob into `sink`, segment by segment; returns the number of bytes. A sink that
// refuses a write raises DbError (DeviceFailure; the caller discards what the sink holds).
qint64 read(Connection &connection, const BlobId &id, QIODevice &sink);
QByteArray read(Connection &connection, const BlobId &id);

} // namespace Blob
