/*
 * Copies bytes between a QIODevice and a blob in the connection's transaction through the Firebird
 * client calls. Both directions obtain a handle, then loop over segments inside copyThrough(),
 * which closes the handle or drops it after a failure. The QByteArray versions wrap their bytes in
 * a QBuffer and run the same loops. Connection::Call objects live only around single library
 * calls, and pace() runs between them.
 */
#include "Blob.h"

#include "Connection.h"
#include "DbError.h"

#include <QBuffer>
#include <QIODevice>

#include <ibase.h>

#include <vector>

namespace {

// Stream blobs: the bytes of a file, cut wherever a buffer ends, never split into records.
const char kStreamBlob[] = {isc_bpb_version1, isc_bpb_type, 1, isc_bpb_type_stream};

ISC_QUAD quadOf(const BlobId &id)
{
    ISC_QUAD quad;
    quad.gds_quad_high = id.high;
    quad.gds_quad_low = id.low;
    return quad;
}

// Drops a blob handle that a failure left open (its bytes with it, for a blob being written).
void dropHandle(isc_blob_handle *handle, bool writing)
{
    // Zero means no blob is open: the library clears the handle when a close succeeds.
    if (!*handle)
        return;
    // The failure that led here is already under way as an exception, so the status of this call
    // is not looked at.
    ISC_STATUS_ARRAY ignore;
    if (writing)
        isc_cancel_blob(ignore, handle);
    else
        isc_close_blob(ignore, handle);
    *handle = 0;
}

// Runs `copy` over an open blob, then closes it; a failure drops the blob's handle (and the bytes
// of a blob being written) before it goes on.
template <typename Copy>
void copyThrough(Connection &connection, isc_blob_handle *handle, bool writing, Copy copy)
{
    // The close is inside the try as well: if it fails, the handle is dropped like after a failed
    // copy.
    try {
        copy();
        ISC_STATUS_ARRAY status;
        Connection::Call call(connection);
        if (isc_close_blob(status, handle))
            connection.fail(status);
    } catch (...) {
        dropHandle(handle, writing);
        throw;
    }
}

} // namespace

BlobId Blob::write(Connection &connection, QIODevice &source, qint64 *written)
{
    auto *db = static_cast<isc_db_handle *>(connection.databaseHandle());
    auto *tr = static_cast<isc_tr_handle *>(connection.transactionHandle());
    ISC_STATUS_ARRAY status;
    isc_blob_handle handle = 0;
    // The library fills in the new blob's id when it creates it.
    ISC_QUAD quad{};
    {
        Connection::Call call(connection);
        if (isc_create_blob2(status, db, tr, &handle, &quad, short(sizeof kStreamBlob), kStreamBlob))
            connection.fail(status);
    }
    qint64 total = 0;
    std::vector<char> buffer(static_cast<size_t>(SegmentBytes));
    copyThrough(connection, &handle, true, [&] {
        for (;;) {
            connection.pace();
            // A source of 70,000 bytes that fills each read gives 32,768, 32,768 and 4,464 bytes,
            // then 0, which ends the loop. An empty source gives an empty blob, not a null id.
            const qint64 got = source.read(buffer.data(), SegmentBytes);
            if (got < 0)
                throw DbError(QStringLiteral("Lettura non riuscita: %1").arg(source.errorString()), DeviceFailure);
            if (got == 0)
                break;
            Connection::Call call(connection);
            // The cast loses nothing: a read gives at most 32,768 bytes and an unsigned short
            // holds 65,535.
            if (isc_put_segment(status, &handle, static_cast<unsigned short>(got), buffer.data()))
                connection.fail(status);
            total += got;
        }
    });
    // Set only once the blob is closed; after a failure the caller's variable keeps its old value.
    if (written)
        *written = total;
    return BlobId{quad.gds_quad_high, quad.gds_quad_low};
}

BlobId Blob::write(Connection &connection, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return write(connection, buffer);
}

qint64 Blob::read(Connection &connection, const BlobId &id, QIODevice &sink)
{
    auto *db = static_cast<isc_db_handle *>(connection.databaseHandle());
    auto *tr = static_cast<isc_tr_handle *>(connection.transactionHandle());
    ISC_STATUS_ARRAY status;
    isc_blob_handle handle = 0;
    ISC_QUAD quad = quadOf(id);
    {
        Connection::Call call(connection);
        if (isc_open_blob2(status, db, tr, &handle, &quad, 0, nullptr))
            connection.fail(status);
    }
    qint64 total = 0;
    std::vector<char> buffer(static_cast<size_t>(SegmentBytes));
    copyThrough(connection, &handle, false, [&] {
        for (;;) {
            connection.pace();
            unsigned short got = 0;
            ISC_STATUS rc;
            {
                Connection::Call call(connection);
                rc = isc_get_segment(status, &handle, &got, static_cast<unsigned short>(SegmentBytes), buffer.data());
            }
            // isc_segment: the buffer ended inside a segment, the rest comes next.
            if (rc == isc_segstr_eof)
                break;
            // The end of the blob is a nonzero status too, so it has to be sorted out before this
            // test.
            if (rc && rc != isc_segment)
                connection.fail(status);
            // A partial write counts as a failure. An empty segment writes nothing and does not
            // end the copy.
            if (got > 0 && sink.write(buffer.data(), got) != got)
                throw DbError(QStringLiteral("Scrittura non riuscita: %1").arg(sink.errorString()), DeviceFailure);
            total += got;
        }
    });
    return total;
}

QByteArray Blob::read(Connection &connection, const BlobId &id)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    read(connection, id, buffer);
    return bytes;
}
