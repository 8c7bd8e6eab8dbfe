// The tests' support itself: a window a test did not expect (a message box past Messages, a
// dialog left modal) fails that test at once with the window's text, instead of holding it until
// ctest's timeout; a window the test answers does not.

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

class TestSupport : public QObject {
    Q_OBJECT

private slots:
    void unexpectedWindowFailsAtOnce_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("told");
        QTest::newRow("Qt's own warning box") << "messageBoxOfQt" << true
                                              << "unexpected message box: Prova | Una scatola che nessuno aspetta";
        QTest::newRow("a box left open") << "messageBoxShown" << true
                                         << "unexpected message box: Prova | Una scatola lasciata aperta";
        QTest::newRow("a dialog left modal") << "dialogLeftModal" << true
                                             << "window left modal without an answer (QDialog): Prova | Nessuno risponde";
        QTest::newRow("a dialog the test closes") << "dialogAnswered" << false << QString();
        QTest::newRow("a dialog typed into slowly") << "dialogTypedSlowly" << false << QString();
    }
    void unexpectedWindowFailsAtOnce()
    {
        QFETCH(QString, function);
        QFETCH(bool, fails);
        QFETCH(QString, told);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        child.start(QStringLiteral(CMMS_UNEXPECTED_WINDOWS), {function});
        // Far below ctest's timeout: a window that held its test would hold it there.
        const bool ended = child.waitForFinished(60000);
        if (!ended)
            child.kill();
        const QString output = QString::fromUtf8(child.readAll());
        QVERIFY2(ended, qPrintable(function + QStringLiteral(" did not end:\n") + output));
        qInfo("%s ended in %lld ms", qPrintable(function), clock.elapsed());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2((child.exitCode() != 0) == fails, qPrintable(output));
        if (fails)
            QVERIFY2(output.contains(QStringLiteral("FAIL!  : UnexpectedWindows::") + function + QStringLiteral("() ") + told),
                     qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestSupport)
#include "tst_support.moc"
