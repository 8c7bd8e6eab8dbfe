// The overviews on two desks: each reads what the other has committed, never what it has not,
// and reading leaves the other desk's work alone. Runs on an embedded file and, when the test
// script has started one, on the local Firebird server.

#include "support/DataDesk.h"
#include "support/SeedRows.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/FailureTrend.h"

#include <QTest>
#include <memory>

class TestOverviewMultiDesk : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<TDataModule1> deskA, deskB;
    int op = 0, partId = 0;

    // The first column of what the statement returns, on the desk's connection.
    static QVariant exec(TDataModule1 &dm, const QString &sql, const QVariantList &params = {})
    {
        return Sql::scalar(dm.ZConnection(), sql, params);
    }
    void openOrder(TDataModule1 &dm, const QString &code, const QString &machineStatus, const QDate &day)
    {
        exec(dm, QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                "\"short_descr\", STATUS, MACHINE_STATUS, PRIORITY) values (?, ?, ?, '08:00', 'Guasto', "
                                "'O', ?, 'H')"),
             {op, code, day, machineStatus});
    }
    void receipt(TDataModule1 &dm, const QDate &day, double quantity)
    {
        exec(dm, QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", \"time\", QUANTITY, ADDPICK, PRICE) "
                                "values (?, ?, ?, '09:00', ?, 'A', 1)"),
             {partId, op, day, quantity});
    }
    static QString status(TDataModule1 &dm, const QString &code)
    {
        RecordSet *m = dm.ZQueryMMM;
        m->close();
        m->open();
        return m->locate(QStringLiteral("code"), code) ? m->asString(QStringLiteral("status")) : QString();
    }
    // The average stock of the part over 1 to 11 March, as desk `dm` reads it (null: no movement).
    QVariant average(TDataModule1 &dm)
    {
        dm.SetStatisticsPeriod(QDate(2005, 3, 1), QDate(2005, 3, 11));
        RecordSet *s = dm.ZQuerySPPstat;
        s->close();
        s->open();
        return s->locate(QStringLiteral("ID_SPP"), partId) ? s->value(QStringLiteral("SPPaveragestor")) : QVariant(-1);
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("overview"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        deskA = DataDesk::connect(settings);
        deskB = DataDesk::connect(settings);
        const int skill = SeedRows::skill(deskA->ZConnection(), QStringLiteral("MEC"), QStringLiteral("Meccanico"));
        op = exec(*deskA, QStringLiteral("insert into OPERATOR (\"first_name\", \"code\", ID_SK) values ('Mario', 'OP1', ?) "
                                         "returning ID_OP"), {skill}).toInt();
        exec(*deskA, QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M1', 'Pressa', 2)"));
        const int type = exec(*deskA, QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('T', 'Tipo') "
                                                     "returning ID_SPPTP")).toInt();
        partId = exec(*deskA, QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", ELETMECC) "
                                             "values (?, 'P1', 'Ricambio', 0, 'M') returning ID_SPP"), {type}).toInt();
        receipt(*deskA, QDate(2005, 2, 1), 10);
        deskA->commit();
    }
    void cleanup()
    {
        deskA.reset();
        deskB.reset();
        TestDatabase::dropIfOnServer(settings);
    }

    // The board, the trend and the statistics of desk B follow desk A's commits, not its
    // pending work; desk A's pending work survives B's reading and commits whole.
    void eachDeskReadsTheOthersCommits()
    {
        openOrder(*deskA, QStringLiteral("M1/A"), QStringLiteral("N"), QDate(2005, 3, 5));
        receipt(*deskA, QDate(2005, 3, 6), 5);
        QCOMPARE(status(*deskB, QStringLiteral("M1")), QStringLiteral("FUNZIONANTE"));
        QVERIFY(FailureTrend::countPerDay(deskB->ZConnection(), QDate(2005, 3, 1), QDate(2005, 3, 31)).isEmpty());
        QVERIFY(average(*deskB).isNull());
        // Desk A sees its own pending work.
        QCOMPARE(status(*deskA, QStringLiteral("M1")), QStringLiteral("NON FUNZIONANTE"));
        QCOMPARE(average(*deskA).toDouble(), 12.5);

        deskA->commit();
        QCOMPARE(status(*deskB, QStringLiteral("M1")), QStringLiteral("NON FUNZIONANTE"));
        const auto days = FailureTrend::countPerDay(deskB->ZConnection(), QDate(2005, 3, 1), QDate(2005, 3, 31), QStringLiteral("M1"));
        QCOMPARE(days.size(), 1);
        QCOMPARE(days.first().count, 1);
        QCOMPARE(average(*deskB).toDouble(), 12.5);

        // Both desks open a work order at once: B's board counts both once committed.
        openOrder(*deskA, QStringLiteral("M1"), QStringLiteral("Y"), QDate(2005, 3, 7));
        openOrder(*deskB, QStringLiteral("M1/B"), QStringLiteral("H"), QDate(2005, 3, 7));
        deskA->commit();
        deskB->commit();
        RecordSet *m = deskA->ZQueryMMM;
        m->close();
        m->open();
        QVERIFY(m->locate(QStringLiteral("code"), QStringLiteral("M1")));
        QCOMPARE(m->asInt(QStringLiteral("wonum")), 3);
        QCOMPARE(m->asInt(QStringLiteral("crit")), 18);
    }
};

QTEST_MAIN(TestOverviewMultiDesk)
#include "tst_overview_multidesk.moc"
