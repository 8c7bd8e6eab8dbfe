// The command line: help, version, and unknown options refused with the usage line.

#include <QProcess>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("stdoutHas");
        QTest::addColumn<QStringList>("stderrHas");
        QTest::newRow("help") << QStringList{"--help"} << 0
                              << QStringList{"uso: cmms", "--database PERCORSO", "--port N", "--user NOME",
                                             "--create-database PERCORSO", "--sample small|large", "--seed N",
                                             "--help", "--version"}
                              << QStringList{};
        QTest::newRow("version") << QStringList{"--version"} << 0 << QStringList{"cmms 0.1"} << QStringList{};
        QTest::newRow("unknown option") << QStringList{"--databse", "x.fdb"} << 2 << QStringList{}
                                        << QStringList{"opzione sconosciuta: --databse", "uso: cmms"};
        QTest::newRow("stray value") << QStringList{"--user", "SYSDBA", "extra"} << 2 << QStringList{}
                                     << QStringList{"opzione sconosciuta: extra"};
        QTest::newRow("unknown after create") << QStringList{"--create-database", "/nonexistent/x.fdb", "--smaple", "small"}
                                              << 2 << QStringList{} << QStringList{"opzione sconosciuta: --smaple"};
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, stdoutHas);
        QFETCH(QStringList, stderrHas);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CMMS_EXECUTABLE), arguments);
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        for (const QString &text : stdoutHas)
            QVERIFY2(out.contains(text), qPrintable(text + QStringLiteral(" not in: ") + out));
        for (const QString &text : stderrHas)
            QVERIFY2(err.contains(text), qPrintable(text + QStringLiteral(" not in: ") + err));
        if (arguments.first() == QLatin1String("--help")) {
            // One line an option.
            QCOMPARE(out.count(QStringLiteral("\n  --")), 8);
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
