// The command line: help, version, unknown options refused with the usage line, backup and restore
// (also after a restore killed half way).

#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DatabaseBackup.h"
#include "data/DatabaseCreation.h"
#include "data/SamplePlant.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the built programs as child processes and judges them from outside, by exit code, the text
// on their two output streams and the files they leave or do not leave. Command lines that are
// refused or only print something come from data tables. The backup and restore tests make a small
// plant and then chain commands, each working on the file the one before it wrote. Children that
// touch a database get an environment whose home and settings folders lie in the test's temporary
// directory. The last test also plays the slow source of a backup, feeding a restore through a
// named pipe so that it can be killed at a known point.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the arguments, the exit code and the texts each stream must contain. The
    // codes expected are 0 for help and version and 2 for a command line that is refused; an empty
    // list asks nothing of its stream.
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("stdoutHas");
        QTest::addColumn<QStringList>("stderrHas");
        // The ten options named here match the count of ten option lines checked in options(), so
        // a new option changes both places.
        QTest::newRow("help") << QStringList{"--help"} << 0
                              << QStringList{"uso: cmms", "--database PERCORSO", "--port N", "--user NOME",
                                             "--create-database PERCORSO", "--sample small|large", "--seed N",
                                             "--backup FILE", "--restore FILE", "--help", "--version"}
                              << QStringList{};
        QTest::newRow("version") << QStringList{"--version"} << 0 << QStringList{"cmms 0.1"} << QStringList{};
        QTest::newRow("unknown option") << QStringList{"--databse", "x.fdb"} << 2 << QStringList{}
                                        << QStringList{"opzione sconosciuta: --databse", "uso: cmms"};
        // SYSDBA is taken as the value of --user, so "extra" is the first word left without an
        // option and the one the message must name.
        QTest::newRow("stray value") << QStringList{"--user", "SYSDBA", "extra"} << 2 << QStringList{}
                                     << QStringList{"opzione sconosciuta: extra"};
        // The usage line expected here is the one for restoring, with --database in it, not the
        // general one.
        QTest::newRow("restore without database") << QStringList{"--restore", "x.fbk"} << 2 << QStringList{}
                                                  << QStringList{"uso: cmms --restore FILE --database PERCORSO"};
        // Both files and the database are given, so the only ground left for refusal is the pair
        // itself.
        QTest::newRow("backup and restore together")
            << QStringList{"--backup", "a.fbk", "--restore", "b.fbk", "--database", "c.fdb"} << 2 << QStringList{}
            << QStringList{"non vanno insieme"};
        // The directory does not exist, yet the error wanted is the misspelt option with code 2,
        // not a failed creation: a typing error has to be reported whatever comes before it.
        QTest::newRow("unknown after create") << QStringList{"--create-database", "/nonexistent/x.fdb", "--smaple", "small"}
                                              << 2 << QStringList{} << QStringList{"opzione sconosciuta: --smaple"};
    }
    // Starts the program once for each row, waits for its end and only then reads both streams, so
    // the texts are complete when they are searched.
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, stdoutHas);
        QFETCH(QStringList, stderrHas);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CMMS_EXECUTABLE), arguments);
        // A program that opened its window instead of ending would run into this limit of 30
        // seconds and fail the row.
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        for (const QString &text : stdoutHas)
            QVERIFY2(out.contains(text), qPrintable(text + QStringLiteral(" not in: ") + out));
        for (const QString &text : stderrHas)
            QVERIFY2(err.contains(text), qPrintable(text + QStringLiteral(" not in: ") + err));
        // Reading the first argument relies on each row having at least one.
        if (arguments.first() == QLatin1String("--help")) {
            // One line an option.
            QCOMPARE(out.count(QStringLiteral("\n  --")), 10);
        }
    }

    // A file that is no backup is refused with exit code 1 every time: the program waits for the
    // engine's restore to end before it lets the client library go (it used to crash now and
    // then on its way out).
    void restoreOfANonBackupEndsCleanly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString junk = dir.filePath(QStringLiteral("junk.fbk"));
        {
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a backup\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home, settings and cache go to the temporary directory, so the user's own settings
        // neither influence the run nor get changed by it.
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        // A crash that comes only now and then could miss a single run, hence twelve in a row on
        // the same file and target.
        for (int run = 0; run < 12; ++run) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(CMMS_EXECUTABLE), {"--restore", junk, "--database", dir.filePath(QStringLiteral("x.fdb"))});
            QVERIFY(p.waitForFinished(60000));
            const QString err = QString::fromUtf8(p.readAllStandardError());
            // Checked before the exit code, which means nothing after a crash.
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 1);
            QVERIFY2(err.contains(QStringLiteral("non riuscito")), qPrintable(err));
            // Neither the target nor the hidden working name beside it may remain. The runs share
            // the directory, so a leftover would also change what the next run meets.
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x.fdb"))));
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral(".x.fdb.in-ripristino"))));
        }
    }

#ifdef CMMS_BENCH_EXECUTABLE
    // The benchmark program gives its usage line on --help and refuses what it does not know,
    // without generating or timing anything.
    void benchUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "usage: cmms_bench";
        QTest::newRow("unknown option") << QStringList{"--repaet", "2"} << 2 << "unknown option: --repaet";
        // --repeat takes the 2, which leaves the 3 as the word to refuse.
        QTest::newRow("stray value") << QStringList{"--repeat", "2", "3"} << 2 << "unknown option: 3";
    }
    void benchUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString plant = dir.filePath(QStringLiteral("never.fdb"));
        QProcess p;
        // A valid --database follows the row's arguments, so the refusal cannot come from a
        // missing plant, and the file's absence afterwards shows that nothing was generated.
        p.start(QStringLiteral(CMMS_BENCH_EXECUTABLE), arguments + QStringList{"--database", plant});
        QVERIFY(p.waitForFinished(30000));
        // The streams are joined because this test asks what was said, not on which stream.
        const QString shown = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        QVERIFY2(shown.contains(said) && shown.contains(QStringLiteral("usage: cmms_bench [--database PATH]")),
                 qPrintable(shown));
        QVERIFY(!QFileInfo::exists(plant));
    }

    // The catalogue's averages on the small plant (200 parts, exactly one first batch of the
    // list) count the parts the window counts, as the per-row method does.
    void benchCountsTheCatalogueAsTheWindow()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString plant = dir.filePath(QStringLiteral("small.fdb"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        QProcess create;
        create.setProcessEnvironment(env);
        create.start(QStringLiteral(CMMS_EXECUTABLE), {"--create-database", plant, "--sample", "small"});
        QVERIFY(create.waitForFinished(120000));
        QCOMPARE(create.exitCode(), 0);
        QProcess bench;
        bench.setProcessEnvironment(env);
        // One query and one repetition are enough, since the counts are compared here and not the
        // times.
        bench.start(QStringLiteral(CMMS_BENCH_EXECUTABLE), {"--database", plant, "--only", "ZQuery_SPARE_PART", "--repeat", "1"});
        QVERIFY(bench.waitForFinished(120000));
        const QString shown = QString::fromUtf8(bench.readAllStandardOutput());
        QCOMPARE(bench.exitCode(), 0);
        // Both ways of counting must report 200 rows, and the program's own comparison of their
        // values must not have found a difference.
        QVERIFY2(shown.contains(QStringLiteral("ours: averages [200 rows")) && shown.contains(QStringLiteral("per row: averages [200 rows"))
                     && !shown.contains(QStringLiteral("VALUES DIFFER")),
                 qPrintable(shown));
    }
#endif

    // A plant saved and made again under another name by the program itself, with its messages
    // and exit codes; a second restore onto the same name is refused and changes nothing.
    void backupAndRestore()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString plant = dir.filePath(QStringLiteral("plant.fdb"));
        const QString file = dir.filePath(QStringLiteral("plant.fbk"));
        const QString copy = dir.filePath(QStringLiteral("copy.fdb"));
        // Runs the program to its end and returns its exit code, or -1 after two minutes, a value
        // no caller expects. After a timeout the two texts keep what the previous run left in
        // them.
        auto run = [&](const QStringList &arguments, QString *out, QString *err) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), dir.path());
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(CMMS_EXECUTABLE), arguments);
            if (!p.waitForFinished(120000))
                return -1;
            *out = QString::fromUtf8(p.readAllStandardOutput());
            *err = QString::fromUtf8(p.readAllStandardError());
            return p.exitCode();
        };
        QString out, err;
        QCOMPARE(run({"--create-database", plant, "--sample", "small"}, &out, &err), 0);
        QCOMPARE(run({"--backup", file, "--database", plant}, &out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("Backup completato")), qPrintable(out + err));
        // A file that does not exist has size 0, so this covers its existence too.
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(run({"--restore", file, "--database", copy}, &out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("Ripristino completato")), qPrintable(out + err));
        QVERIFY(QFileInfo::exists(copy));
        // Taken before the refused restore and compared after it, to show that the existing copy
        // was not written again.
        const QDateTime written = QFileInfo(copy).lastModified();
        QCOMPARE(run({"--restore", file, "--database", copy}, &out, &err), 1);
        QVERIFY2(err.contains(QStringLiteral("esiste già")), qPrintable(err));
        QCOMPARE(QFileInfo(copy).lastModified(), written);
        // Backing up a database that does not exist ends with 1 and must not leave an empty backup
        // file behind.
        QCOMPARE(run({"--backup", dir.filePath(QStringLiteral("x.fbk")), "--database", dir.filePath(QStringLiteral("none.fdb"))},
                     &out, &err),
                 1);
        QVERIFY2(err.contains(QStringLiteral("non esiste")), qPrintable(err));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x.fbk"))));
    }

    void killedRestoreLeavesItsNameFree_data() { TestDatabase::addPlaces(); }
    // A restore killed half way (kill -9, a power cut) cannot clean up after itself: what it left
    // neither passes for a database (its backup is refused, saying why) nor blocks the name (the
    // next restore removes it, says so, and restores). The backup comes through a pipe that stops
    // half way, so the program is killed while the engine waits for the rest.
    void killedRestoreLeavesItsNameFree()
    {
        QFETCH(bool, server);
        TestDatabase::setUpEnvironment();
        // Nothing comes back when the row asks for a server and none is available; the row is then
        // skipped rather than failed.
        const auto plant = TestDatabase::freshFor(server, QStringLiteral("killed-plant"));
        if (!plant)
            QSKIP(TestDatabase::NoServer);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        {
            // The block ends the connection's life after the commit, before the backup below reads
            // the plant.
            Connection c;
            c.open(*plant);
            SamplePlant::Options options;
            options.size = SamplePlant::Small;
            options.users = false;
            SamplePlant::generate(c, options);
            c.commit();
        }
        const QString good = dir.filePath(QStringLiteral("good.fbk"));
        DatabaseBackup::backup(*plant, good);
        ConnectionSettings target = *plant;
        // On a server the target sits beside the plant, in a directory the server is known to use:
        // "/data/a.fdb" loses its last piece and becomes "/data/killed-restore-4711.fdb" for
        // process 4711. The process number keeps runs going on at the same time apart.
        target.database = server ? plant->database.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/killed-restore-")
                + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".fdb")
                                 : dir.filePath(QStringLiteral("killed.fdb"));
        // Process numbers come round again, so an earlier run may have left a database of this
        // name.
        if (server)
            TestDatabase::dropOnServer(target);
        // A failed check returns from the function at once; the guard still drops the server's
        // databases then. Local files go with the temporary directory.
        auto cleanUp = qScopeGuard([&] {
            if (server) {
                TestDatabase::dropOnServer(target);
                TestDatabase::dropOnServer(*plant);
            }
        });

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        // The password travels in the environment; the arguments shared by all the commands carry
        // only the path and the user.
        env.insert(QStringLiteral("CMMS_DB_PASSWORD"), target.password);
        const QStringList where{QStringLiteral("--database"), target.database, QStringLiteral("--user"), target.user};
        auto run = [&](const QStringList &arguments, QString *out, QString *err) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(CMMS_EXECUTABLE), arguments + where);
            if (!p.waitForFinished(120000))
                return -1;
            *out = QString::fromUtf8(p.readAllStandardOutput());
            *err = QString::fromUtf8(p.readAllStandardError());
            return p.exitCode();
        };

        const QString pipe = dir.filePath(QStringLiteral("slow.fbk"));
        // To the program the pipe is a file name like any other, but its reads wait as long as a
        // writer holds it open and sends nothing.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QProcess restore;
        restore.setProcessEnvironment(env);
        restore.start(QStringLiteral(CMMS_EXECUTABLE), QStringList{QStringLiteral("--restore"), pipe} + where);
        QVERIFY(restore.waitForStarted());
        {
            QFile backup(good);
            QVERIFY(backup.open(QIODevice::ReadOnly));
            const QByteArray half = backup.read(backup.size() / 2);
            // The pipe opens for writing once the program opens it for reading.
            ::signal(SIGPIPE, SIG_IGN);
            int writer = -1;
            for (int tries = 0; writer < 0 && tries < 600; ++tries) {
                // Without O_NONBLOCK this open would hang until a reader came, even if the program
                // had already died. With it the call fails while nobody reads, and the loop tries
                // again every 50 ms, 600 times, about 30 seconds.
                writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (writer < 0)
                    QTest::qWait(50);
            }
            QVERIFY2(writer >= 0, "the program never read the backup");
            ::fcntl(writer, F_SETFL, ::fcntl(writer, F_GETFL) & ~O_NONBLOCK);
            // The pipe is blocking again by now, so a half larger than its buffer is written whole
            // as the program reads it. With SIGPIPE ignored, a reader that has gone makes the
            // write return an error here instead of ending the test.
            QCOMPARE(::write(writer, half.constData(), size_t(half.size())), ssize_t(half.size()));
            // The writing end stays open until the program is dead: closing it earlier would
            // signal the end of the file, and the restore would fail by itself instead of being
            // killed while waiting.
            QTest::qWait(1500);   // the engine has taken it in and waits for more
            ::kill(pid_t(restore.processId()), SIGKILL);
            QVERIFY(restore.waitForFinished(10000));
            ::close(writer);
        }
        if (server) {
            // The server's restore ends on its own once it finds its client gone.
            QElapsedTimer waited;
            // Opening the target is tried every 250 ms for up to a minute; success shows that the
            // server has let go of it, and the trial connection ends with its block.
            waited.start();
            bool released = false;
            while (!released && waited.elapsed() < 60000) {
                try {
                    Connection c;
                    c.open(target);
                    released = true;
                } catch (const DbError &e) {
                    // A missing file would leave the checks below without an unfinished database
                    // to meet, so it fails at once instead of being retried.
                    QVERIFY2(!e.text().contains(QLatin1String("No such file")), "the killed restore left nothing");
                    QTest::qWait(250);
                }
            }
            QVERIFY(released);
        }

        QString out, err;
        const QString copy = dir.filePath(QStringLiteral("copy.fbk"));
        // The same refusal has two reasons: on a server the half-made database bears the final
        // name and is recognised as incomplete, while locally the final name was never created.
        QCOMPARE(run({QStringLiteral("--backup"), copy}, &out, &err), 1);
        // A local restore builds under a temporary name, which the next run removes.
        QVERIFY2(err.contains(server ? QStringLiteral("è incompleto") : QStringLiteral("non esiste")), qPrintable(err));
        QVERIFY2(server || err.contains(QStringLiteral("Rimosso il file ") + DatabaseCreation::temporaryPath(target.database, DatabaseCreation::Restore)),
                 qPrintable(err));
        QVERIFY(!QFileInfo::exists(copy));

        // The same name again, this time from the whole backup. On a server the incomplete
        // database is still there, and the message about it is required below.
        QCOMPARE(run({QStringLiteral("--restore"), good}, &out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("Ripristino completato")), qPrintable(out + err));
        QVERIFY2(!server || err.contains(QStringLiteral("era incompleto")), qPrintable(err));
        // The command refused above now succeeds on the same name. Its file may differ from the
        // first backup by less than a twentieth: under 50,000 bytes for one of 1,000,000.
        QCOMPARE(run({QStringLiteral("--backup"), copy}, &out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("Backup completato")), qPrintable(out + err));
        // Restored whole: the copy's backup is as large as the original's.
        QVERIFY(qAbs(QFileInfo(copy).size() - QFileInfo(good).size()) < QFileInfo(good).size() / 20);
    }
};

// No GUI application is created for the test itself; the core one is enough for the child
// processes, the timed waits and the process number.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
