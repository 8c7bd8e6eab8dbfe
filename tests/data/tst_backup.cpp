// Backup and restore through the engine's backup service: a generated plant goes through a backup
// and a restore under another name and comes back identical, table by table and generator by
// generator; what must never happen (an existing database overwritten, a half-restored database
// left behind, a good older backup spoilt) is tried on purpose. Each case runs on a local file and
// on the test server.

#include "data/Connection.h"
#include "data/DatabaseBackup.h"
#include "data/DatabaseCreation.h"
#include "data/DatabaseSchema.h"
#include "data/SamplePlant.h"
#include "support/TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Every row of every table of the plant (as text, sorted) and every generator's value.
struct Snapshot {
    QMap<QString, QStringList> tables;
    QMap<QString, qint64> generators;
    int rows() const
    {
        int n = 0;
        for (const QStringList &t : tables)
            n += t.size();
        return n;
    }
};

Snapshot snapshot(const ConnectionSettings &settings)
{
    Snapshot s;
    Connection c;
    c.open(settings);
    QStringList tables, generators;
    {
        Query q(c, QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                  "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"));
        q.exec();
        while (q.next())
            tables << q.value(0).toString();
    }
    {
        Query q(c, QStringLiteral("select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS "
                                  "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        q.exec();
        while (q.next())
            generators << q.value(0).toString();
    }
    for (const QString &table : tables) {
        Query q(c, QStringLiteral("select * from \"%1\"").arg(table));
        q.exec();
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columnCount(); ++i) {
                const QVariant v = q.value(i);
                cells << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
            }
            rows << cells.join(QChar(0x1f));
        }
        rows.sort();
        s.tables.insert(table, rows);
    }
    for (const QString &generator : generators) {
        Query q(c, QStringLiteral("select gen_id(\"%1\", 0) from RDB$DATABASE").arg(generator));
        s.generators.insert(generator, q.scalar().toLongLong());
    }
    c.rollback();
    return s;
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result();
}

// Whether anything is there under the name: a server database that a stopped restore left shut
// down cannot be opened, yet it is there.
bool databaseExists(const ConnectionSettings &settings)
{
    if (!settings.isRemote())
        return QFileInfo::exists(settings.database);
    try {
        Connection c;
        c.open(settings);
        return true;
    } catch (const DbError &e) {
        return !e.text().contains(QLatin1String("No such file or directory"));
    }
}

// A database name beside `source` that does not exist yet.
ConnectionSettings sibling(const ConnectionSettings &source, const QString &name)
{
    ConnectionSettings s = source;
    s.database = source.database.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/') + name + QLatin1Char('-')
        + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".fdb");
    if (s.isRemote())
        TestDatabase::dropOnServer(s);
    else
        QFile::remove(s.database);
    return s;
}

QFileDevice::Permissions others()
{
    return QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
}

void drop(const ConnectionSettings &s)
{
    if (s.isRemote())
        TestDatabase::dropOnServer(s);
    else
        QFile::remove(s.database);
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private:
    // The generated plant, once per place (local file, server).
    std::optional<ConnectionSettings> plant(bool server)
    {
        std::optional<ConnectionSettings> &made = server ? m_serverPlant : m_localPlant;
        if (made)
            return made;
        made = TestDatabase::freshFor(server, QStringLiteral("backup-plant"));
        if (!made)
            return made;
        Connection c;
        c.open(*made);
        SamplePlant::Options options;
        options.size = SamplePlant::Small;
        options.seed = 11;
        SamplePlant::generate(c, options);
        c.commit();
        // Odd texts must come back as they were.
        Query(c, QStringLiteral("update SUPPLIER set \"name\" = :N where ID_SUP = (select min(ID_SUP) from SUPPLIER)"))
            .bind(QStringLiteral("N"), QStringLiteral("Ditta \"L'Àncora\"; 50% _ sconto\nseconda riga"))
            .exec();
        c.commit();
        return made;
    }
    std::optional<ConnectionSettings> m_localPlant, m_serverPlant;
    QString backupPath(const QString &name) const
    {
        return TestDatabase::scratchFolder() + QLatin1Char('/') + name + QStringLiteral(".fbk");
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }

    void cleanupTestCase()
    {
        if (m_serverPlant)
            TestDatabase::dropOnServer(*m_serverPlant);
    }

    void roundTrip_data()
    {
        QTest::addColumn<bool>("serverSource");
        QTest::addColumn<bool>("serverTarget");
        QTest::newRow("embedded") << false << false;
        QTest::newRow("server") << true << true;
        QTest::newRow("server to embedded") << true << false;
    }
    // A backup restored under another name holds every row of every table and every generator's
    // value; the progress told reaches the whole file; the copy is a working plant database.
    void roundTrip()
    {
        QFETCH(bool, serverSource);
        QFETCH(bool, serverTarget);
        const auto source = plant(serverSource);
        if (!source)
            QSKIP(TestDatabase::NoServer);
        ConnectionSettings target = *source;
        if (serverTarget != serverSource) {
            const auto other = TestDatabase::freshFor(serverTarget, QStringLiteral("backup-where"));
            QVERIFY(other);
            drop(*other);
            target = *other;
        }
        target = sibling(target, QStringLiteral("restored"));

        const QString file = backupPath(QStringLiteral("round"));
        qint64 lastBackup = 0;
        const qint64 size = DatabaseBackup::backup(*source, file, [&](const DatabaseBackup::Progress &p) {
            lastBackup = p.bytes;
            return true;
        });
        QCOMPARE(QFileInfo(file).size(), size);
        QCOMPARE(lastBackup, size);

        qint64 lastRestore = 0, total = 0;
        DatabaseBackup::restore(file, target, [&](const DatabaseBackup::Progress &p) {
            lastRestore = p.bytes;
            total = p.total;
            return true;
        });
        QCOMPARE(total, size);
        QCOMPARE(lastRestore, size);

        const Snapshot before = snapshot(*source);
        const Snapshot after = snapshot(target);
        QVERIFY(before.rows() > 1000);
        QCOMPARE(after.tables.keys(), before.tables.keys());
        for (auto it = before.tables.cbegin(); it != before.tables.cend(); ++it)
            QVERIFY2(after.tables.value(it.key()) == it.value(), qPrintable(it.key()));
        QCOMPARE(after.generators, before.generators);

        Connection c;
        c.open(target);
        QVERIFY(DatabaseSchema::missingObjects(c).isEmpty());
        QCOMPARE(Query(c, QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")).scalar().toInt(), 1);
        c.close();
        if (!target.isRemote()) {
            QVERIFY(!QFileInfo::exists(DatabaseCreation::temporaryPath(target.database, DatabaseCreation::Restore)));
            // Every row and the password hashes: the restored file is its owner's alone.
            QCOMPARE(QFileInfo(target.database).permissions() & others(), QFileDevice::Permissions());
        }
        drop(target);
    }

    void halfMadeDatabaseUnderTheName_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QStringList>("made");   // statements run on a fresh plant database; none: an empty database
        QTest::addColumn<bool>("removed");       // the restore removes it
        const QStringList halfMade{"drop trigger MACHINE_BI", "drop trigger SKILL_BI"};
        // A local database is built under a temporary name: a file under the name itself is
        // someone's database, never opened by a restore.
        QTest::newRow("embedded: triggers missing") << false << halfMade << false;
        QTest::newRow("server: triggers missing") << true << halfMade << true;
        QTest::newRow("server: empty database") << true << QStringList{} << true;
        QTest::newRow("server: another program's")
            << true << QStringList{"drop trigger MACHINE_BI", "create table NOTES_OF_ANOTHER_PROGRAM (X integer)"} << false;
    }
    // What an interrupted restore or creation left under a name: its backup is refused, saying
    // why, and a restore to that name on a server removes it (saying so) and restores; a database
    // that holds tables of another program, and a local file, are never touched.
    void halfMadeDatabaseUnderTheName()
    {
        QFETCH(bool, server);
        QFETCH(QStringList, made);
        QFETCH(bool, removed);
        const auto source = plant(server);
        if (!source)
            QSKIP(TestDatabase::NoServer);
        const QString good = backupPath(QStringLiteral("half-good"));
        DatabaseBackup::backup(*source, good);

        ConnectionSettings half;
        {
            Connection c;
            if (made.isEmpty()) {
                half = sibling(*source, QStringLiteral("half-empty"));
                c.createDatabase(half);
            } else {
                half = *TestDatabase::freshFor(server, QStringLiteral("half"));
                c.open(half);
                for (const QString &statement : made) {
                    Query(c, statement).exec();
                    c.commit();
                }
            }
            c.close();
        }

        const QString file = backupPath(QStringLiteral("of-the-half"));
        QFile::remove(file);
        try {
            DatabaseBackup::backup(half, file);
            QFAIL("a half-made database was backed up");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("è incompleto")) && e.text().contains(QStringLiteral("non è stato scritto")),
                     qPrintable(e.text()));
        }
        QVERIFY(!QFileInfo::exists(file));

        QStringList said;
        if (removed) {
            DatabaseBackup::restore(good, half, {}, &said);
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.first().contains(QStringLiteral("era incompleto")), qPrintable(said.first()));
            QVERIFY(snapshot(half).tables == snapshot(*source).tables);
        } else {
            const QByteArray before = server ? QByteArray() : fileHash(half.database);
            try {
                DatabaseBackup::restore(good, half, {}, &said);
                QFAIL("a database that is not a leftover was overwritten");
            } catch (const DbError &e) {
                QVERIFY2(e.text().contains(QStringLiteral("esiste già")), qPrintable(e.text()));
            }
            QVERIFY(said.isEmpty());
            if (server) {
                Connection c;
                c.open(half);
                QCOMPARE(Query(c, QStringLiteral("select count(*) from NOTES_OF_ANOTHER_PROGRAM")).scalar().toInt(), 0);
            } else {
                QCOMPARE(fileHash(half.database), before);
            }
        }
        drop(half);
    }

    void refusals_data() { TestDatabase::addPlaces(); }
    // Nothing is ever overwritten or left half made: a restore onto an existing database, a file
    // that is no backup, a restore or a backup interrupted half way.
    void refusals()
    {
        QFETCH(bool, server);
        const auto source = plant(server);
        if (!source)
            QSKIP(TestDatabase::NoServer);
        const QString good = backupPath(QStringLiteral("good"));
        DatabaseBackup::backup(*source, good);
        const Snapshot original = snapshot(*source);
        const QByteArray goodHash = fileHash(good);

        // Restore onto the plant itself: refused, the plant untouched.
        try {
            DatabaseBackup::restore(good, *source);
            QFAIL("an existing database was overwritten");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("esiste già")), qPrintable(e.text()));
        }
        QVERIFY(snapshot(*source).tables == original.tables);

        // Not a backup, and a backup cut short: refused, nothing left under the name or beside it.
        const QString junk = backupPath(QStringLiteral("junk"));
        {
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(200000, 'x'));
        }
        const QString cut = backupPath(QStringLiteral("cut"));
        {
            QFile f(cut);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QFile g(good);
            QVERIFY(g.open(QIODevice::ReadOnly));
            f.write(g.read(g.size() / 2));
        }
        const ConnectionSettings target = sibling(*source, QStringLiteral("never"));
        for (const QString &file : {junk, cut, backupPath(QStringLiteral("missing"))}) {
            QVERIFY_THROWS_EXCEPTION(DbError, DatabaseBackup::restore(file, target));
            QVERIFY2(!databaseExists(target), qPrintable(file));
            if (!server)
                QVERIFY(!QFileInfo::exists(DatabaseCreation::temporaryPath(target.database, DatabaseCreation::Restore)));
        }

        // A restore stopped (Ctrl+C) while the data is read, and once it is all read and the
        // engine builds the indexes: nothing left, and a restore to the name works afterwards.
        for (const double stopAt : {1.0 / 3, 1.0}) {
            int calls = 0;
            try {
                DatabaseBackup::restore(good, target, [&](const DatabaseBackup::Progress &p) {
                    ++calls;
                    return p.bytes < p.total * stopAt;
                });
                QFAIL("the restore was not stopped");
            } catch (const DbError &e) {
                QVERIFY2(e.text().contains(QStringLiteral("interrotta")), qPrintable(e.text()));
            }
            QVERIFY(calls > 1);
            QVERIFY2(!databaseExists(target), qPrintable(QString::number(stopAt)));
            if (!server)
                QVERIFY(!QFileInfo::exists(DatabaseCreation::temporaryPath(target.database, DatabaseCreation::Restore)));
        }
        DatabaseBackup::restore(good, target);
        QVERIFY(snapshot(target).tables == original.tables);
        drop(target);

        // A backup stopped half way keeps the older backup of the same name as it was.
        try {
            DatabaseBackup::backup(*source, good, [](const DatabaseBackup::Progress &p) { return p.bytes < 100000; });
            QFAIL("the backup was not stopped");
        } catch (const DbError &) {
        }
        QCOMPARE(fileHash(good), goodHash);
        const QStringList left = QDir(TestDatabase::scratchFolder()).entryList({QStringLiteral("good.fbk*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{QStringLiteral("good.fbk")});

        // A backup named as the database file itself is refused before anything is written.
        if (!server) {
            const QByteArray plantHash = fileHash(source->database);
            QVERIFY_THROWS_EXCEPTION(DbError, DatabaseBackup::backup(*source, source->database));
            QCOMPARE(fileHash(source->database), plantHash);
        }
    }

    // A restore on the server stopped while the server still holds what it made for a moment
    // (here another attachment holds it for two seconds, as the engine's service does while it
    // tears down a large restore): the restore waits, drops it, and leaves nothing behind.
    void stoppedRestoreLeavesNothingOnTheServer()
    {
        const auto source = plant(true);
        if (!source)
            QSKIP(TestDatabase::NoServer);
        const QString good = backupPath(QStringLiteral("held"));
        DatabaseBackup::backup(*source, good);
        const ConnectionSettings target = sibling(*source, QStringLiteral("held"));
        std::unique_ptr<Connection> holder;
        std::thread release;
        try {
            DatabaseBackup::restore(good, target, [&](const DatabaseBackup::Progress &p) {
                if (p.bytes < p.total / 2)
                    return true;
                if (!holder) {
                    try {
                        auto c = std::make_unique<Connection>();
                        c->open(target);
                        holder = std::move(c);
                    } catch (const DbError &) {
                        return true;   // not open to others yet: a little later
                    }
                    release = std::thread([&holder] {
                        std::this_thread::sleep_for(std::chrono::seconds(2));
                        holder->close();
                    });
                }
                return false;
            });
            QFAIL("the restore was not stopped");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("nessun database è stato creato")), qPrintable(e.text()));
        }
        if (release.joinable())
            release.join();
        QVERIFY(holder);
        QVERIFY(!databaseExists(target));
    }

    // A backup holds every row and the users' password hashes: its file is its owner's alone, also
    // when it replaces a file that others could read.
    void backupIsTheOwnersAlone()
    {
        const auto source = plant(false);
        const QString file = backupPath(QStringLiteral("private"));
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ReadGroup | QFileDevice::ReadOther));
            DatabaseBackup::backup(*source, file);
            QCOMPARE(QFileInfo(file).permissions() & others(), QFileDevice::Permissions());
        }
    }

    // A backup onto a disk that fills up says that the disk is full, keeps the older backup of the
    // same name and leaves no temporary file. The full disk is a small memory file system mounted
    // for the test (root only).
    void fullDiskIsTold()
    {
        const QString folder = TestDatabase::scratchFolder() + QStringLiteral("/full");
        QDir().mkpath(folder);
        if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=160k") != 0)
            QSKIP("a small file system cannot be mounted here (root only)");
        struct Unmount {
            QString path;
            ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
        } unmount{folder};
        const auto source = plant(false);
        const QString file = folder + QStringLiteral("/plant.fbk");
        {
            QFile older(file);
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("last night's");
        }
        try {
            DatabaseBackup::backup(*source, file);
            QFAIL("a backup larger than the disk was written");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("disco pieno")), qPrintable(e.text()));
            QVERIFY2(!e.text().contains(QStringLiteral("Unknown error")), qPrintable(e.text()));
        }
        QFile older(file);
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("last night's"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plant.fbk")});
    }

    void whileDesksWork_data() { refusals_data(); }
    // A backup taken while another desk writes is the picture of one moment: what the desk
    // commits after the backup began is not in it, and the desk is never held up.
    void whileDesksWork()
    {
        QFETCH(bool, server);
        const auto source = plant(server);
        if (!source)
            QSKIP(TestDatabase::NoServer);
        Connection desk;
        desk.open(*source);
        const int id = Query(desk, QStringLiteral("select max(ID_SK) + 1000 from SKILL")).scalar().toInt();
        desk.rollback();
        bool written = false;
        const QString file = backupPath(QStringLiteral("moment"));
        DatabaseBackup::backup(*source, file, [&](const DatabaseBackup::Progress &) {
            if (!written) {
                Query(desk, QStringLiteral("insert into SKILL (ID_SK, \"code\", \"name\") values (:ID, 'DURANTE', 'x')"))
                    .bind(QStringLiteral("ID"), id)
                    .exec();
                desk.commit();
                written = true;
            }
            return true;
        });
        QVERIFY(written);
        const ConnectionSettings copy = sibling(*source, QStringLiteral("moment"));
        DatabaseBackup::restore(file, copy);
        auto count = [id](const ConnectionSettings &where) {
            Connection c;
            c.open(where);
            return Query(c, QStringLiteral("select count(*) from SKILL where ID_SK = :ID"))
                .bind(QStringLiteral("ID"), id)
                .scalar()
                .toInt();
        };
        QCOMPARE(count(copy), 0);
        QCOMPARE(count(*source), 1);
        drop(copy);
        Query(desk, QStringLiteral("delete from SKILL where ID_SK = :ID")).bind(QStringLiteral("ID"), id).exec();
        desk.commit();
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
