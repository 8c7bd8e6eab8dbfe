// Blobs pass through the database in segments: whatever their size (across segment edges
// included), the bytes read back are the bytes written; a sink that fails says so, and a blob
// whose writing failed leaves nothing behind.

#include "support/TestDatabase.h"

#include "data/Blob.h"
#include "data/Connection.h"
#include "data/DbError.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A device that takes `room` bytes and then refuses, as a full disk does.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        if (size > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_room -= size;
        return size;
    }

private:
    qint64 m_room;
};

// A source that fails half way, as a file on a disk that gives up does.
class BrokenSource : public QIODevice {
public:
    explicit BrokenSource(qint64 good) : m_good(good) { open(QIODevice::ReadOnly); }

protected:
    qint64 readData(char *data, qint64 size) override
    {
        if (m_good <= 0) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = qMin(size, m_good);
        memset(data, 'x', size_t(n));
        m_good -= n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_good;
};

} // namespace

class TestBlob : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<Connection> c;

private slots:
    void initTestCase()
    {
        TestDatabase::setUpEnvironment();
        settings = TestDatabase::fresh(QStringLiteral("blob"));
        c = std::make_unique<Connection>();
        c->open(settings);
        c->executeScript(QStringLiteral("create table FILES (ID integer not null primary key, "
                                        "CONTENT blob sub_type binary);"));
    }
    void cleanupTestCase() { c.reset(); }

    void roundTrip_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("a segment less one") << Blob::SegmentBytes - 1;
        QTest::newRow("a segment") << Blob::SegmentBytes;
        QTest::newRow("a segment and one") << Blob::SegmentBytes + 1;
        QTest::newRow("three megabytes and a bit") << 3 * 1024 * 1024 + 17;
    }
    void roundTrip()
    {
        QFETCH(int, size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(QRandomGenerator::global()->bounded(256));
        Query(*c, QStringLiteral("delete from FILES")).exec();
        Query insert(*c, QStringLiteral("insert into FILES (ID, CONTENT) values (1, :C)"));
        insert.bind(QStringLiteral("C"), QVariant::fromValue(Blob::write(*c, bytes))).exec();
        c->commit();
        Query read(*c, QStringLiteral("select CONTENT from FILES where ID = 1"));
        read.exec();
        QVERIFY(read.next());
        const QVariant id = read.value(0);
        QVERIFY(id.canConvert<BlobId>());
        QCOMPARE(Blob::read(*c, id.value<BlobId>()), bytes);
        // Into a device, reporting the bytes copied.
        QByteArray copied;
        QBuffer sink(&copied);
        sink.open(QIODevice::WriteOnly);
        QCOMPARE(Blob::read(*c, id.value<BlobId>(), sink), qint64(size));
        QCOMPARE(copied, bytes);
        c->rollback();
    }

    // A sink that fills up stops the copy with its own words; a source that fails stops the
    // writing, and the transaction goes on with no trace of the blob.
    void failuresAreTold()
    {
        const QByteArray bytes(5 * Blob::SegmentBytes, 'a');
        Query(*c, QStringLiteral("delete from FILES")).exec();
        Query(*c, QStringLiteral("insert into FILES (ID, CONTENT) values (2, :C)"))
            .bind(QStringLiteral("C"), QVariant::fromValue(Blob::write(*c, bytes)))
            .exec();
        const BlobId id = Query(*c, QStringLiteral("select CONTENT from FILES where ID = 2")).scalar().value<BlobId>();
        FullDevice full(Blob::SegmentBytes * 2);
        try {
            Blob::read(*c, id, full);
            QFAIL("a full sink took the whole blob");
        } catch (const DbError &e) {
            QCOMPARE(e.code(), Blob::DeviceFailure);
            QVERIFY2(e.text().contains(QStringLiteral("No space left on device")), qPrintable(e.text()));
        }
        BrokenSource broken(Blob::SegmentBytes * 3 + 5);
        try {
            Blob::write(*c, broken);
            QFAIL("a broken source was written");
        } catch (const DbError &e) {
            QCOMPARE(e.code(), Blob::DeviceFailure);
            QVERIFY2(e.text().contains(QStringLiteral("Input/output error")), qPrintable(e.text()));
        }
        // The connection and its transaction work on.
        QCOMPARE(Blob::read(*c, id), bytes);
        c->commit();
    }
};

QTEST_GUILESS_MAIN(TestBlob)
#include "tst_blob.moc"
