// Making a plant database: it exists complete or not at all, an incomplete one is recognised, and
// only the default database is made up on a first start.

#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DatabaseCreation.h"
#include "data/DatabaseSchema.h"
#include "data/DbError.h"
#include "data/OwnTables.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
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
        QVERIFY(!QFileInfo::exists(DatabaseCreation::temporaryPath(s.database, DatabaseCreation::Creation)));
        TDataModule1 dm;
        dm.connectTo(s);
        QCOMPARE(Query(dm.ZConnection(), QStringLiteral("select count(*) from SKILL")).scalar().toInt(), 1);
        // Forced writes are on again at the end.
        QCOMPARE(Query(dm.ZConnection(), QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")).scalar().toInt(), 1);
        // An existing file is never overwritten.
        QVERIFY_THROWS_EXCEPTION(DbError, DatabaseCreation::create(s));
    }

    // A local database holds every row and the users' password hashes: the file the program makes
    // and the folders it makes for it are their owner's alone; a folder that was there keeps its mode.
    void madeFilesAreTheOwnersAlone()
    {
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        const QFileDevice::Permissions before = QFileInfo(dir.path()).permissions();
        const ConnectionSettings s = local(QStringLiteral("new/deeper/plant.fdb"));
        DatabaseCreation::create(s);
        QCOMPARE(QFileInfo(s.database).permissions() & others, QFileDevice::Permissions());
        for (const char *folder : {"new", "new/deeper"})
            QCOMPARE(QFileInfo(dir.filePath(QLatin1String(folder))).permissions() & others, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(dir.path()).permissions(), before);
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
        QVERIFY(!QFileInfo::exists(DatabaseCreation::temporaryPath(s.database, DatabaseCreation::Creation)));
    }

    // A database whose schema was cut short (a creation killed half way on a server, or a file
    // made by other means) is refused with a plain message, not "Table unknown" later on.
    void incompleteDatabaseIsRecognised()
    {
        const ConnectionSettings s = local(QStringLiteral("half.fdb"));
        {
            Connection c;
            c.createDatabase(s);
            const QStringList statements = Connection::splitScript(DatabaseSchema::script());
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

    // On a server, what an interrupted restore leaves is a database cut short, often shut down:
    // opening it says so and how to remove it, never that the server does not answer.
    void incompleteOnTheServer()
    {
        const auto s = TestDatabase::freshOnServer(QStringLiteral("half"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
        TestDatabase::dropOnServer(*s);
        {
            Connection c;
            c.createDatabase(*s);
            const QStringList statements = Connection::splitScript(DatabaseSchema::script());
            for (int i = 0; i < statements.size() / 2; ++i) {
                Query(c, statements.at(i)).exec();
                c.commit();
            }
        }
        auto refusal = [&s] {
            TDataModule1 dm;
            try {
                dm.connectTo(*s);
            } catch (const DbError &e) {
                return e.text();
            }
            return QString();
        };
        QString text = refusal();
        QVERIFY2(text.contains(QStringLiteral("incompleto")) && text.contains(QStringLiteral("DROP DATABASE")),
                 qPrintable(text));
        if (!gfix.isEmpty()) {
            auto run = [&](const QStringList &arguments) {
                QProcess p;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("ISC_USER"), s->user);
                env.insert(QStringLiteral("ISC_PASSWORD"), s->password);
                p.setProcessEnvironment(env);
                p.start(gfix, arguments + QStringList{s->database});
                return p.waitForFinished(30000) && p.exitCode() == 0;
            };
            QVERIFY(run({QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0")}));
            text = refusal();
            QVERIFY2(text.contains(QStringLiteral("chiuso (shutdown)")) && text.contains(QStringLiteral("gfix -online"))
                         && !text.contains(QStringLiteral("non risponde")),
                     qPrintable(text));
            QVERIFY(run({QStringLiteral("-online")}));
        }
        TestDatabase::dropOnServer(*s);
    }

    // A database made by an earlier version (the plant's tables only, or with some of the
    // program's own) gets those it lacks at its first open, and a second open finds them there.
    void earlierDatabaseGetsOwnTables_data()
    {
        QTest::addColumn<bool>("withMaintenance");
        QTest::newRow("plant only") << false;
        QTest::newRow("with maintenance tables") << true;
    }
    void earlierDatabaseGetsOwnTables()
    {
        QFETCH(bool, withMaintenance);
        const ConnectionSettings s = local(QStringLiteral("earlier-%1.fdb").arg(withMaintenance));
        {
            Connection c;
            c.createDatabase(s);
            c.executeScript(DatabaseSchema::script());
            if (withMaintenance) {
                OwnTables::script();   // loads the scripts among the resources
                QFile maintenance(QStringLiteral(":/data/maintenance.sql"));
                QVERIFY(maintenance.open(QIODevice::ReadOnly));
                c.executeScript(QString::fromUtf8(maintenance.readAll()));
            }
            QCOMPARE(DatabaseSchema::missingOwnTables(c).contains(QStringLiteral("PM_PLAN")), !withMaintenance);
        }
        for (int open = 0; open < 2; ++open) {
            TDataModule1 dm;
            dm.connectTo(s);
            QVERIFY2(dm.ownTablesProblem().isEmpty(), qPrintable(dm.ownTablesProblem()));
            QVERIFY(!dm.ZConnection().inTransaction());
            QCOMPARE(DatabaseSchema::missingOwnTables(dm.ZConnection()), QStringList());
            Query(dm.ZConnection(), QStringLiteral("insert into FAILED_PART_HOLD (CODE_PREFIX) values ('M%1')").arg(open))
                .exec();
            dm.commit();
        }
    }

    // The temporary files of an interrupted creation and restore beside a database are removed by
    // the next run that finds them, and said; one that a program holds open is left alone.
    void leftoversAreRemovedUnlessHeld()
    {
        const ConnectionSettings s = local(QStringLiteral("leftover.fdb"));
        const QString creating = DatabaseCreation::temporaryPath(s.database, DatabaseCreation::Creation);
        const QString restoring = DatabaseCreation::temporaryPath(s.database, DatabaseCreation::Restore);
        for (const QString &path : {creating, restoring}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(300000, 'x'));
        }
        QFile held(restoring);
        QVERIFY(held.open(QIODevice::ReadOnly));
        QStringList said = DatabaseCreation::removeLeftovers(s);
        QCOMPARE(said.size(), 2);
        QVERIFY2(said.at(0).startsWith(QStringLiteral("Rimosso il file ") + creating) && said.at(0).contains("creazione"),
                 qPrintable(said.at(0)));
        QVERIFY2(said.at(1).contains(QStringLiteral("in uso")), qPrintable(said.at(1)));
        QVERIFY(!QFileInfo::exists(creating));
        QVERIFY(QFileInfo::exists(restoring));
        held.close();
        said = DatabaseCreation::removeLeftovers(s);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.at(0).contains(QStringLiteral("ripristino interrotto")), qPrintable(said.at(0)));
        QVERIFY(!QFileInfo::exists(restoring));
        QCOMPARE(DatabaseCreation::removeLeftovers(s), QStringList());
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
        const bool finished = QFileInfo::exists(path);
        if (finished) {
            // It had finished already: then it must be complete.
            TDataModule1 dm;
            dm.connectTo(local(QStringLiteral("killed.fdb")));
        }
        QVERIFY(!QFileInfo::exists(path) || QFileInfo(path).size() > 0);
        // The next creation starts afresh, removing what the killed one left and saying so.
        QFile::remove(path);
        QProcess again;
        again.start(QStringLiteral(CMMS_EXECUTABLE), {QStringLiteral("--create-database"), path});
        QVERIFY(again.waitForFinished(60000));
        QCOMPARE(again.exitCode(), 0);
        if (!finished) {
            const QString said = QString::fromUtf8(again.readAllStandardError());
            QVERIFY2(said.contains(QStringLiteral("Rimosso il file ") + DatabaseCreation::temporaryPath(path, DatabaseCreation::Creation)),
                     qPrintable(said));
        }
        QVERIFY(!QFileInfo::exists(DatabaseCreation::temporaryPath(path, DatabaseCreation::Creation)));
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
