// Two desks adding files to one record at once, on an embedded file (two attachments in one
// process) and on the local Firebird server: the same file is stored once (the second desk is
// told at once, by the database's key, while the first has not confirmed, and told it is there
// once it has), different
// files are both kept, and a desk editing the record does not stop another from adding files.

#include "AttachmentFixture.h"

#include "support/Desk.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "data/DataModule.h"
#include "data/DbError.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace AttachmentFixture;

class TestAttachmentsMultiDesk : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<TDataModule1> a, b;
    std::unique_ptr<QTemporaryDir> dir;
    Records records;
    Attachments::User admin;

    int committed(const QString &sql)
    {
        Connection c;
        c.open(settings);
        return scalar(c, sql).toInt();
    }
    // Adds on a desk; the key, 0 with the refusal, or -1 with the database's text.
    int add(TDataModule1 &desk, const QString &path, QString *said)
    {
        try {
            return Attachments::add(desk.ZConnection(), records.owner(AttachmentOwner::Machine), path, admin, said);
        } catch (const DbError &e) {
            *said = e.text();
            return -1;
        }
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("files_multidesk"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        a = Desk::connect(settings, Desk::Unwatched);
        b = Desk::connect(settings, Desk::Unwatched);
        records = Records();
        records.create(a->ZConnection());
        a->commit();
        admin = Attachments::user(a->ZConnection(), records.admin, true);
        dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        a.reset();
        b.reset();
        dir.reset();
        TestDatabase::dropIfOnServer(settings);
    }

    void sameFileAtOnce_data()
    {
        QTest::addColumn<bool>("sameName");
        QTest::newRow("same file, same name") << true;
        QTest::newRow("same file, another name") << false;
    }
    void sameFileAtOnce()
    {
        QFETCH(bool, sameName);
        const QString first = makeFile(dir->path(), QStringLiteral("manuale.pdf"), 2 * 1024 * 1024);
        const QString second = sameName ? makeFile(dir->path() + QStringLiteral("/b"), QStringLiteral("manuale.pdf"), 1000)
                                        : dir->path() + QStringLiteral("/copia del manuale.pdf");
        if (!sameName)
            QVERIFY(QFile::copy(first, second));
        QString said;
        QVERIFY(add(*a, first, &said) > 0);
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(add(*b, second, &said), -1);   // A has not confirmed yet: the database's key says so
        QVERIFY2(said.startsWith(sameName ? QStringLiteral("Il record ha già un allegato con lo stesso nome (forse aggiunto "
                                                           "da un'altra postazione)")
                                          : QStringLiteral("Lo stesso file è già allegato al record (forse da un'altra "
                                                           "postazione)")),
                 qPrintable(said));
        QVERIFY(waited.elapsed() < 5000);   // told at once, not after a wait
        b->rollback();
        a->commit();
        QCOMPARE(add(*b, second, &said), 0);   // now it is there
        QVERIFY2(said.contains(sameName ? QStringLiteral("ha già un allegato di nome manuale.pdf")
                                        : QStringLiteral("Lo stesso file è già allegato al record, come manuale.pdf")),
                 qPrintable(said));
        b->commit();
        QCOMPARE(committed(QStringLiteral("select count(*) from ATTACHMENT")), 1);
    }

    // Different files on one record from two desks at once: both kept. A desk editing the machine
    // meanwhile holds its row, not its files.
    void differentFilesAtOnce()
    {
        scalar(a->ZConnection(), QStringLiteral("update MACHINE set \"name\" = 'PRESSA NUOVA' where ID_MCHN = ?"),
               {records.plant.id[QStringLiteral("M1")]});
        QString said;
        QVERIFY2(add(*b, makeFile(dir->path(), QStringLiteral("foto 1.jpg"), 300000), &said) > 0, qPrintable(said));
        QVERIFY2(add(*a, makeFile(dir->path(), QStringLiteral("foto 2.jpg"), 300000), &said) > 0, qPrintable(said));
        a->commit();
        b->commit();
        QCOMPARE(committed(QStringLiteral("select count(*) from ATTACHMENT")), 2);
        QCOMPARE(Attachments::list(a->ZConnection(), records.owner(AttachmentOwner::Machine)).size(), 2);
    }

    // A file added to a machine that another desk is deleting is refused at once.
    void recordDeletedMeanwhile()
    {
        const int m2 = scalar(a->ZConnection(), QStringLiteral("select ID_MCHN from MACHINE where \"code\" = 'M2'")).toInt();
        scalar(a->ZConnection(), QStringLiteral("delete from MACHINE where ID_MCHN = ?"), {m2});
        AttachmentOwner owner{AttachmentOwner::Machine, m2, QString()};
        QString said;
        try {
            Attachments::add(b->ZConnection(), owner, makeFile(dir->path(), QStringLiteral("x.txt"), 10), admin, &said);
            QFAIL("a file was attached to a machine being deleted");
        } catch (const DbError &e) {
            QVERIFY2(!e.text().isEmpty(), "no words");
        }
        b->rollback();
        a->commit();
        QCOMPARE(committed(QStringLiteral("select count(*) from ATTACHMENT")), 0);
    }
};

QTEST_GUILESS_MAIN(TestAttachmentsMultiDesk)
#include "tst_attachments_multidesk.moc"
