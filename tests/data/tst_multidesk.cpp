// Several desks on one database: what each sees of the other's work, and collisions on one row.
// Runs on an embedded file (two attachments in one process) and, when the test script has
// started one, on the local Firebird server.

#include "support/DataDesk.h"
#include "support/FreezingRelay.h"
#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSet>
#include <QUrl>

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

    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("multidesk"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        deskA = DataDesk::connect(settings);
        deskB = DataDesk::connect(settings);
    }
    void cleanup()
    {
        deskA.reset();
        deskB.reset();
        TestDatabase::dropIfOnServer(settings);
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

    // A list read in batches while another desk commits between two batches (and while this
    // desk's own commit ends its statement): a row deleted there does not come, rows added there
    // come once, a row changed there comes as it is now, and the count ends right.
    void listReadWhileAnotherDeskCommits_data()
    {
        QTest::addColumn<bool>("commitHere");
        QTest::newRow("reading on") << false;
        QTest::newRow("after a commit here") << true;
    }
    void listReadWhileAnotherDeskCommits()
    {
        QFETCH(bool, commitHere);
        QVector<int> keys;
        for (int i = 0; i < 600; ++i) {
            Query q(deskB->ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, 'N') returning ID_SK"));
            q.bind(0, QStringLiteral("S%1").arg(i));
            keys << q.scalar().toInt();
        }
        deskB->commit();
        RecordSet *list = deskA->ZQuery_SKILL;
        list->open();
        QTRY_COMPARE(list->recordCount(), 600);   // counted away from the window
        QVERIFY(list->rowsHeld() < 400);
        Query(deskB->ZConnection(), QStringLiteral("delete from SKILL where ID_SK = %1").arg(keys.at(500))).exec();
        Query(deskB->ZConnection(), QStringLiteral("update SKILL set \"name\" = 'CAMBIATO' where ID_SK = %1").arg(keys.at(400))).exec();
        const int added[2] = {insertSkill(*deskB, QStringLiteral("NEW1")), insertSkill(*deskB, QStringLiteral("NEW2"))};
        deskB->commit();
        if (commitHere)
            deskA->commit();
        list->fetchAll();
        QSet<int> seen;
        for (int r = 0; r < list->recordCount(); ++r) {
            const int key = list->value(r, QStringLiteral("ID_SK")).toInt();
            QVERIFY2(!seen.contains(key), "a row read twice");
            seen.insert(key);
            if (key == keys.at(400))
                QCOMPARE(list->value(r, QStringLiteral("name")).toString(), QStringLiteral("CAMBIATO"));
        }
        QVERIFY(!seen.contains(keys.at(500)));
        QVERIFY(seen.contains(added[0]) && seen.contains(added[1]));
        QCOMPARE(list->recordCount(), 601);
        QCOMPARE(list->rowsHeld(), 601);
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
            // One Italian sentence; the database's words only among the details.
            QCOMPARE(e.kind(), DbError::Kind::Collision);
            QVERIFY2(e.details().contains(QLatin1String("conflict"), Qt::CaseInsensitive)
                         || e.details().contains(QLatin1String("concurrent"), Qt::CaseInsensitive),
                     qPrintable(e.details()));
            QVERIFY2(!e.text().contains(QLatin1String("conflict"), Qt::CaseInsensitive), qPrintable(e.text()));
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

    // A desk that edits or deletes a row read before another desk committed a change to it must
    // not overwrite or remove that change: it is told, keeps what it typed, and writes nothing.
    void staleRowIsNotOverwritten_data()
    {
        QTest::addColumn<QString>("byOther");   // what the other desk did: "changed" or "deleted"
        QTest::addColumn<bool>("deleting");     // this desk deletes instead of posting an edit
        QTest::newRow("edit after a change") << "changed" << false;
        QTest::newRow("edit after a delete") << "deleted" << false;
        QTest::newRow("delete after a change") << "changed" << true;
        QTest::newRow("delete after a delete") << "deleted" << true;
    }
    void staleRowIsNotOverwritten()
    {
        QFETCH(QString, byOther);
        QFETCH(bool, deleting);
        const int id = insertSkill(*deskA, QStringLiteral("MEC"));
        deskA->commit();
        RecordSet *b = deskB->ZQuery_SKILL;
        b->open();
        QVERIFY(b->locate(QStringLiteral("ID_SK"), id));
        // Desk A changes (or deletes) the row and commits; B still holds the old copy.
        if (byOther == QLatin1String("changed"))
            Query(deskA->ZConnection(), QStringLiteral("update SKILL set \"name\" = 'Desk A' where ID_SK = :ID"))
                .bind(QStringLiteral("ID"), id).exec();
        else
            Query(deskA->ZConnection(), QStringLiteral("delete from SKILL where ID_SK = :ID"))
                .bind(QStringLiteral("ID"), id).exec();
        deskA->commit();
        try {
            if (deleting) {
                b->remove();
            } else {
                b->edit();
                b->setValue(QStringLiteral("name"), QStringLiteral("Desk B"));
                b->post();
            }
            QFAIL("a stale copy overwrote another desk's committed work");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("un'altra postazione")), qPrintable(e.text()));
            QVERIFY2(e.text().contains(byOther == QLatin1String("changed") ? QStringLiteral("modificato")
                                                                           : QStringLiteral("eliminato")),
                     qPrintable(e.text()));
        }
        if (!deleting) {
            QCOMPARE(b->state(), RecordSet::Edit);
            QCOMPARE(b->asString(QStringLiteral("name")), QStringLiteral("Desk B"));
        }
        deskB->commit();
        Connection check;
        check.open(settings);
        Query q(check, QStringLiteral("select \"name\" from SKILL where ID_SK = :ID"));
        q.bind(QStringLiteral("ID"), id);
        QCOMPARE(q.scalar(), byOther == QLatin1String("changed") ? QVariant(QStringLiteral("Desk A")) : QVariant());
    }

    // A fresh copy posts as before: the check only refuses stale copies.
    void freshRowPostsAndDeletes()
    {
        const int id = insertSkill(*deskA, QStringLiteral("MEC"));
        deskA->commit();
        RecordSet *b = deskB->ZQuery_SKILL;
        b->open();
        QVERIFY(b->locate(QStringLiteral("ID_SK"), id));
        b->edit();
        b->setValue(QStringLiteral("name"), QStringLiteral("Due"));
        b->post();
        b->edit();   // the row as just posted is what the database holds
        b->setValue(QStringLiteral("description"), QStringLiteral("Nota"));
        b->post();
        b->remove();
        deskB->commit();
        QCOMPARE(Query(deskA->ZConnection(), QStringLiteral("select count(*) from SKILL")).scalar().toInt(), 0);
    }

    // A desk with no work under way holds no transaction, so the oldest active transaction of
    // the database moves on while it sits idle.
    void idleDeskHoldsNoTransaction()
    {
        deskB->ZQuery_SKILL->open();
        QVERIFY(deskB->ZConnection().inTransaction());
        deskB->rollback();   // the dialog closed
        QVERIFY(!deskB->ZConnection().inTransaction());
        auto oldestActive = [this]() {
            Connection probe;
            probe.open(settings);
            return Query(probe, QStringLiteral("select MON$OLDEST_ACTIVE from MON$DATABASE")).scalar().toLongLong();
        };
        const qlonglong before = oldestActive();
        for (int i = 0; i < 3; ++i) {
            insertSkill(*deskA, QStringLiteral("S%1").arg(i));
            deskA->commit();
        }
        QVERIFY2(oldestActive() > before, "the idle desk still holds the oldest transaction");
        QVERIFY(!deskB->ZConnection().inTransaction());
        // The idle desk works again at once.
        deskB->ZQuery_SKILL->open();
        QCOMPARE(deskB->ZQuery_SKILL->recordCount(), 3);
    }

    // The server stops answering in the middle of a post: the desk is told within seconds instead
    // of hanging for as long as the server is frozen, and the typed row stays.
    void frozenServerIsReportedWithinSeconds()
    {
        QFETCH_GLOBAL(bool, server);
        if (!server)
            QSKIP("server only");
        deskA.reset();
        deskB.reset();
        FreezingRelay relay(settings);
        const ConnectionSettings relayed = relay.settings();
        TDataModule1 desk;
        desk.connectTo(relayed);
        desk.ZConnection().setSilenceLimit(2);
        RecordSet *s = desk.ZQuery_SKILL;
        s->open();
        s->insert();
        s->setValue(QStringLiteral("code"), QStringLiteral("MEC"));
        s->setValue(QStringLiteral("name"), QStringLiteral("Meccanico"));
        relay.freeze();
        QElapsedTimer clock;
        clock.start();
        try {
            s->post();
            QFAIL("posted through a frozen server");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("non ha risposto"))
                         || e.text().contains(QStringLiteral("Connessione al database interrotta")),
                     qPrintable(e.text()));
        }
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(s->state(), RecordSet::Insert);
        QCOMPARE(s->asString(QStringLiteral("code")), QStringLiteral("MEC"));
    }

    // A statement that runs longer than the silence limit on a server that answers is not cut
    // off: the server is seen to answer while it works (a fresh attachment every second or so).
    void longStatementIsNotCutOff()
    {
        QFETCH_GLOBAL(bool, server);
        if (!server)
            QSKIP("server only");
        FreezingRelay relay(settings);
        Connection desk;
        desk.setSilenceLimit(1);
        desk.open(relay.settings());
        QElapsedTimer clock;
        clock.start();
        const qlonglong rows = Query(desk, QStringLiteral("select count(*) from RDB$TYPES a, RDB$TYPES b, RDB$TYPES c, "
                                                          "(select first 3 1 x from RDB$TYPES) d"))
                                   .scalar()
                                   .toLongLong();
        const qlonglong types = Query(desk, QStringLiteral("select count(*) from RDB$TYPES")).scalar().toLongLong();
        QCOMPARE(rows, types * types * types * 3);
        QVERIFY2(clock.elapsed() > 2000, qPrintable(QString::number(clock.elapsed())));   // longer than the limit
        QVERIFY(!desk.isLost());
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
        // Every later operation keeps saying so, never "invalid transaction handle".
        for (int i = 0; i < 3; ++i) {
            try {
                if (i == 0)
                    deskA->commit();
                else if (i == 1)
                    deskA->rollback();
                else
                    Query(deskA->ZConnection(), QStringLiteral("select 1 from rdb$database")).scalar();
                QFAIL("an operation on a lost connection succeeded");
            } catch (const DbError &e) {
                QVERIFY2(e.text().contains(QStringLiteral("Connessione al database interrotta")), qPrintable(e.text()));
                QVERIFY(e.alreadyTold());   // the first failure told it
            }
        }
        // The desk attaches again with nothing lost (the post that failed wrote nothing): the typed
        // row is still there to post, and the record sets work again.
        QSignalSpy back(deskA.get(), &TDataModule1::reconnected);
        QVERIFY(deskA->reconnectIfLost());
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().first().toBool(), false);
        deskA->ZQuery_SKILL->post();
        deskA->commit();
        deskB->ZQuery_SKILL->open();
        QCOMPARE(deskB->ZQuery_SKILL->recordCount(), 1);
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
