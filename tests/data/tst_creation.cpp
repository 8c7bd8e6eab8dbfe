// Making a plant database: it exists complete or not at all, an incomplete one is recognised, and
// only the default database is made up on a first start.

#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DatabaseCreation.h"
#include "data/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestCreation : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    ConnectionSettings local(const QString &name) const
    {
        ConnectionSettings s;
        s.database = dir.filePath(name);
        return s;
    }

private slots:
    void initTestCase()
    {
        TestDatabase::setUpEnvironment();
        QVERIFY(dir.isValid());
    }

    void createdDatabaseIsComplete()
    {
        const ConnectionSettings s = local(QStringLiteral("ok.fdb"));
        bool filled = false;
        DatabaseCreation::create(s, [&](Connection &c) {
            Query(c, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('MEC', 'Meccanico')")).exec();
            filled = true;
        }, true);
        QVERIFY(filled);
        QVERIFY(QFileInfo::exists(s.database));
        QVERIFY(!QFileInfo::exists(DatabaseCreation::temporaryPath(s.database)));
        TDataModule1 dm;
        dm.connectTo(s);
        QCOMPARE(Query(dm.ZConnection(), QStringLiteral("select count(*) from SKILL")).scalar().toInt(), 1);
        // Forced writes are on again at the end.
        QCOMPARE(Query(dm.ZConnection(), QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")).scalar().toInt(), 1);
        // An existing file is never overwritten.
        QVERIFY_THROWS_EXCEPTION(DbError, DatabaseCreation::create(s));
    }

    // A failure half way (here: the fill) leaves no file under the real name nor the temporary one.
    void failedCreationLeavesNothing()
    {
        const ConnectionSettings s = local(QStringLiteral("failed.fdb"));
        QVERIFY_THROWS_EXCEPTION(DbError, DatabaseCreation::create(s, [](Connection &c) {
            Query(c, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('MEC', 'Meccanico')")).exec();
            throw DbError(QStringLiteral("disco pieno"));
        }));
        QVERIFY(!QFileInfo::exists(s.database));
        QVERIFY(!QFileInfo::exists(DatabaseCreation::temporaryPath(s.database)));
    }

    // A database whose schema was cut short (a creation killed half way on a server, or a file
    // made by other means) is refused with a plain message, not "Table unknown" later on.
    void incompleteDatabaseIsRecognised()
    {
        const ConnectionSettings s = local(QStringLiteral("half.fdb"));
        {
            Connection c;
            c.createDatabase(s);
            const QStringList statements = Connection::splitScript(TDataModule1::schemaScript());
            for (int i = 0; i < statements.size() / 2; ++i) {
                Query(c, statements.at(i)).exec();
                c.commit();
            }
        }
        TDataModule1 dm;
        try {
            dm.connectTo(s);
            QFAIL("an incomplete database was accepted");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("incompleto")), qPrintable(e.text()));
            QVERIFY2(e.text().contains(QStringLiteral("--create-database")), qPrintable(e.text()));
        }
        QVERIFY(!dm.ZConnection().isOpen());
    }

    // A database made by an earlier version (the plant's tables only) gets the program's own
    // tables at its first open, and a second open finds them there.
    void earlierDatabaseGetsOwnTables()
    {
        const ConnectionSettings s = local(QStringLiteral("earlier.fdb"));
        {
            Connection c;
            c.createDatabase(s);
            c.executeScript(TDataModule1::schemaScript());
        }
        for (int open = 0; open < 2; ++open) {
            TDataModule1 dm;
            dm.connectTo(s);
            QVERIFY(!dm.ZConnection().inTransaction());
            Query(dm.ZConnection(), QStringLiteral("insert into FAILED_PART_HOLD (CODE_PREFIX) values ('M%1')").arg(open))
                .exec();
            dm.commit();
        }
    }

#ifdef CMMS_EXECUTABLE
    // The program killed while it creates a database leaves no file that a later start would take
    // for a database.
    void killedCreationLeavesNoDatabase()
    {
        const QString path = dir.filePath(QStringLiteral("killed.fdb"));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(CMMS_EXECUTABLE),
                {QStringLiteral("--create-database"), path, QStringLiteral("--sample"), QStringLiteral("small")});
        QVERIFY(p.waitForStarted());
        // Wait until the generation is under way (it reports its steps), then kill.
        QVERIFY(p.waitForReadyRead(30000));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(10000);
        if (QFileInfo::exists(path)) {
            // It had finished already: then it must be complete.
            TDataModule1 dm;
            dm.connectTo(local(QStringLiteral("killed.fdb")));
        }
        QVERIFY(!QFileInfo::exists(path) || QFileInfo(path).size() > 0);
        // The next creation starts afresh.
        QFile::remove(path);
        QProcess again;
        again.start(QStringLiteral(CMMS_EXECUTABLE), {QStringLiteral("--create-database"), path});
        QVERIFY(again.waitForFinished(60000));
        QCOMPARE(again.exitCode(), 0);
        TDataModule1 dm;
        dm.connectTo(local(QStringLiteral("killed.fdb")));
    }

    // A database named in the settings or on the command line that does not exist is reported,
    // never replaced by a new empty plant.
    void namedMissingDatabaseIsNotCreated()
    {
        const QString path = dir.filePath(QStringLiteral("nowhere/plant.fdb"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CMMS_EXECUTABLE), {QStringLiteral("--database"), path});
        QVERIFY(p.waitForStarted());
        // The error box waits for the user; the file must not appear meanwhile.
        QTest::qWait(3000);
        QVERIFY(!QFileInfo::exists(path));
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
    }
#endif
};

QTEST_GUILESS_MAIN(TestCreation)
#include "tst_creation.moc"
