// Several desks on one database: what each sees of the other's work, and collisions on one row.
// Runs on an embedded file (two attachments in one process) and, when the test script has
// started one, on the local Firebird server.

#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <memory>

class TestMultiDesk : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<TDataModule1> deskA, deskB;

    static int insertSkill(TDataModule1 &dm, const QString &code)
    {
        RecordSet *s = dm.ZQuery_SKILL;
        if (!s->isActive())
            s->open();
        s->insert();
        s->setValue(QStringLiteral("code"), code);
        s->setValue(QStringLiteral("name"), QStringLiteral("Nome ") + code);
        s->post();
        return s->asInt(QStringLiteral("ID_SK"));
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }

    void initTestCase_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("embedded") << false;
        QTest::newRow("server") << true;
    }
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        if (server) {
            const auto s = TestDatabase::freshOnServer(QStringLiteral("multidesk"));
            if (!s)
                QSKIP("no local Firebird server (scripts/firebird-server start sets CMMS_TEST_SERVER)");
            settings = *s;
        } else {
            settings = TestDatabase::fresh();
        }
        deskA = std::make_unique<TDataModule1>();
        deskA->connectTo(settings);
        deskB = std::make_unique<TDataModule1>();
        deskB->connectTo(settings);
    }
    void cleanup()
    {
        deskA.reset();
        deskB.reset();
        if (settings.isRemote())
            TestDatabase::dropOnServer(settings);
    }

    void uncommittedRowsStayPrivate()
    {
        insertSkill(*deskA, QStringLiteral("MEC"));
        deskB->ZQuery_SKILL->open();
        QCOMPARE(deskB->ZQuery_SKILL->recordCount(), 0);
        deskA->commit();
        // Still the rows read before, until B reads again.
        QCOMPARE(deskB->ZQuery_SKILL->recordCount(), 0);
        deskB->ZQuery_SKILL->open();
        QCOMPARE(deskB->ZQuery_SKILL->recordCount(), 1);
        // B's long-open transaction sees A's later commits too (read committed).
        insertSkill(*deskA, QStringLiteral("ELE"));
        deskA->commit();
        deskB->ZQuery_SKILL->refresh();
        QCOMPARE(deskB->ZQuery_SKILL->recordCount(), 2);
    }

    void sameRowCollidesAtOnce()
    {
        const int id = insertSkill(*deskA, QStringLiteral("MEC"));
        deskA->commit();
        for (TDataModule1 *d : {deskA.get(), deskB.get()}) {
            d->ZQuery_SKILL->open();
            QVERIFY(d->ZQuery_SKILL->locate(QStringLiteral("ID_SK"), id));
            d->ZQuery_SKILL->edit();
        }
        deskA->ZQuery_SKILL->setValue(QStringLiteral("name"), QStringLiteral("Desk A"));
        deskA->ZQuery_SKILL->post();
        deskB->ZQuery_SKILL->setValue(QStringLiteral("name"), QStringLiteral("Desk B"));
        QElapsedTimer clock;
        clock.start();
        try {
            deskB->ZQuery_SKILL->post();
            QFAIL("the second desk overwrote an uncommitted change");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QLatin1String("conflict"), Qt::CaseInsensitive)
                         || e.text().contains(QLatin1String("concurrent"), Qt::CaseInsensitive),
                     qPrintable(e.text()));
        }
        QVERIFY(clock.elapsed() < 30000);   // no endless wait (a hang would time the test out)
        // Nothing is lost: B keeps its typed value in edit state, A's change commits.
        QCOMPARE(deskB->ZQuery_SKILL->state(), RecordSet::Edit);
        QCOMPARE(deskB->ZQuery_SKILL->asString(QStringLiteral("name")), QStringLiteral("Desk B"));
        deskA->commit();
        Connection check;
        check.open(settings);
        Query q(check, QStringLiteral("select \"name\" from SKILL where ID_SK = :ID"));
        q.bind(QStringLiteral("ID"), id);
        QCOMPARE(q.scalar().toString(), QStringLiteral("Desk A"));
    }

    // The connection is cut under a desk (here: another attachment ends it). The next statement
    // fails with a clear message, nothing hangs, and the typed row stays in the record set.
    void lostConnectionKeepsTheTypedRow()
    {
        deskA->ZQuery_SKILL->open();
        deskA->ZQuery_SKILL->insert();
        deskA->ZQuery_SKILL->setValue(QStringLiteral("code"), QStringLiteral("MEC"));
        deskA->ZQuery_SKILL->setValue(QStringLiteral("name"), QStringLiteral("Meccanico"));
        const QVariant own = Query(deskA->ZConnection(),
                                   QStringLiteral("select current_connection from rdb$database")).scalar();
        Query kill(deskB->ZConnection(), QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ID"));
        kill.bind(QStringLiteral("ID"), own).exec();
        deskB->commit();
        try {
            deskA->ZQuery_SKILL->post();
            QFAIL("posted on a lost connection");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("Connessione al database interrotta")), qPrintable(e.text()));
        }
        QCOMPARE(deskA->ZQuery_SKILL->state(), RecordSet::Insert);
        QCOMPARE(deskA->ZQuery_SKILL->asString(QStringLiteral("code")), QStringLiteral("MEC"));
        QVERIFY_THROWS_EXCEPTION(DbError, deskA->commit());
        QVERIFY_THROWS_EXCEPTION(DbError, deskA->rollback());
    }

    void secondProgramOnAnEmbeddedFileIsTold()
    {
        QFETCH_GLOBAL(bool, server);
        if (server)
            QSKIP("embedded only");
        deskA.reset();
        deskB.reset();
        // Another process holds the file open.
        QProcess holder;
        holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), settings.database});
        if (!holder.waitForStarted(5000))
            QSKIP("isql-fb not available");
        holder.write("select count(*) from SKILL;\n");
        QVERIFY(holder.waitForReadyRead(10000));
        Connection c;
        try {
            c.open(settings);
            QFAIL("a second process opened the embedded file");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("già aperto")), qPrintable(e.text()));
            QVERIFY(e.text().contains(QLatin1String("server")));
        }
        holder.write("quit;\n");
        holder.closeWriteChannel();
        holder.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestMultiDesk)
#include "tst_multidesk.moc"
