// What kind of failure a database error is, decided from the database's whole status: each kind
// provoked for real on an embedded file (two attachments in one process) and, when the test script
// has started one, on the local Firebird server.

#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DbError.h"

#include <QTest>
#include <chrono>
#include <thread>

using Kind = DbError::Kind;
Q_DECLARE_METATYPE(DbError::Kind)

class TestDbError : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    Connection a, b;   // two desks
    int skill = 0;

    // The error the statement raises on `on`, or a failure of the test when it raises none.
    static DbError failureOf(Connection &on, const QString &sql)
    {
        try {
            Query q(on, sql);
            if (sql.startsWith(QLatin1String("select")))
                q.scalar();   // a select runs as its rows are fetched
            else
                q.exec();
        } catch (const DbError &e) {
            return e;
        }
        return DbError(QStringLiteral("no error from: ") + sql, Kind::Other, -100);
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("dberror"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        a.open(settings);
        b.open(settings);
        skill = Query(a, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('MEC', 'MECCANICO') returning ID_SK"))
                    .scalar()
                    .toInt();
        Query(a, QStringLiteral("insert into OPERATOR (\"first_name\", \"code\", ID_SK) values ('MARIO', 'OP1', %1)").arg(skill))
            .exec();
        a.commit();
    }
    void cleanup()
    {
        a.close();
        b.close();
        TestDatabase::dropIfOnServer(settings);
    }

    // The kind, the text the user reads and where the database's own words are: in one Italian
    // sentence's details for a collision, under the explanation for the rest.
    void kindFromTheWholeStatus_data()
    {
        QTest::addColumn<QString>("provoke");
        QTest::addColumn<DbError::Kind>("kind");
        QTest::addColumn<QString>("shown");   // a piece of the text the user reads
        QTest::newRow("unique key") << "unique" << Kind::UniqueKey << "UQ_SKILL_CODE";
        QTest::newRow("foreign key, no such parent") << "no parent" << Kind::ForeignKey << "FK_OPERATOR_ID_SK";
        QTest::newRow("foreign key, rows refer to it") << "referred" << Kind::ForeignKey << "FK_OPERATOR_ID_SK";
        QTest::newRow("row another desk is writing") << "row held" << Kind::Collision << "Un'altra postazione";
        QTest::newRow("key another desk is writing") << "key held" << Kind::UniqueKey << "UQ_SKILL_CODE";
        QTest::newRow("connection ended") << "ended" << Kind::Lost << "Connessione al database interrotta";
        QTest::newRow("statement cancelled") << "cancelled" << Kind::Cancelled << "non ha risposto in tempo";
        QTest::newRow("anything else") << "unknown table" << Kind::Other << "NO_SUCH_TABLE";
    }
    void kindFromTheWholeStatus()
    {
        QFETCH(QString, provoke);
        QFETCH(DbError::Kind, kind);
        QFETCH(QString, shown);
        DbError e(QString(), Kind::Other, -100);
        if (provoke == QLatin1String("unique")) {
            e = failureOf(b, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('MEC', 'ALTRO')"));
        } else if (provoke == QLatin1String("no parent")) {
            e = failureOf(b, QStringLiteral("insert into OPERATOR (\"first_name\", \"code\", ID_SK) values ('LUIGI', 'OP2', %1)")
                                 .arg(skill + 1000));
        } else if (provoke == QLatin1String("referred")) {
            e = failureOf(b, QStringLiteral("delete from SKILL where ID_SK = %1").arg(skill));
        } else if (provoke == QLatin1String("row held")) {
            Query(a, QStringLiteral("update SKILL set \"name\" = 'A' where ID_SK = %1").arg(skill)).exec();   // not committed
            e = failureOf(b, QStringLiteral("update SKILL set \"name\" = 'B' where ID_SK = %1").arg(skill));
        } else if (provoke == QLatin1String("key held")) {
            Query(a, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('ELE', 'A')")).exec();   // not committed
            e = failureOf(b, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('ELE', 'B')"));
        } else if (provoke == QLatin1String("ended")) {
            const QVariant own = Query(b, QStringLiteral("select current_connection from rdb$database")).scalar();
            Query(a, QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = %1").arg(own.toLongLong())).exec();
            a.commit();
            e = failureOf(b, QStringLiteral("select count(*) from SKILL"));
        } else if (provoke == QLatin1String("cancelled")) {
            // Stopped from another thread while it runs, as the watchdog stops a silent call.
            std::thread stopper([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                b.cancelOperation();
            });
            e = failureOf(b, QStringLiteral("select count(*) from RDB$TYPES x, RDB$TYPES y, RDB$TYPES z, RDB$TYPES w"));
            stopper.join();
        } else {
            e = failureOf(b, QStringLiteral("select * from NO_SUCH_TABLE"));
        }
        QVERIFY2(e.code() > 0, qPrintable(e.text()));   // from the server
        QCOMPARE(e.kind(), kind);
        QVERIFY2(e.text().contains(shown), qPrintable(e.text()));
        if (kind == Kind::Collision) {
            // One Italian sentence; the database's English only among the details.
            QCOMPARE(e.text().count(QLatin1Char('.')), 1);
            QVERIFY(!e.text().contains(QLatin1Char('\n')));
            QVERIFY2(e.details().contains(QLatin1String("conflict"), Qt::CaseInsensitive)
                         || e.details().contains(QLatin1String("deadlock"), Qt::CaseInsensitive),
                     qPrintable(e.details()));
        } else {
            QCOMPARE(e.details(), QString());
        }
        // Told in an area's own words, it stays the same kind of failure with the same details.
        const DbError told = e.reworded(QStringLiteral("Il movimento non è stato registrato."));
        QCOMPARE(told.kind(), e.kind());
        QCOMPARE(told.code(), e.code());
        QCOMPARE(told.details(), e.details());
        QCOMPARE(told.text(), QStringLiteral("Il movimento non è stato registrato."));
    }
};

QTEST_GUILESS_MAIN(TestDbError)
#include "tst_dberror.moc"
