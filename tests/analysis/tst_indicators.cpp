// The indicators of machines and functional parts: the figures of hand-made cases, and every row
// of the four lists of a generated plant against a plain per-row computation written here.

#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include "data/AssetRule.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/Indicators.h"
#include "data/SamplePlant.h"

#include <QtTest>
#include <memory>

namespace {

// One work order of a case: "CODE yyyy-MM-dd hh:mm STATUS [yyyy-MM-dd hh:mm] [costs=SUP,OPE,SPP]",
// a cost written "-" is empty.
struct WorkOrder {
    QString code;
    QDate date;
    QTime time;
    QString status;
    // Stays invalid when the text names no closing moment, which is how addWorkOrder knows to
    // write no closure row, even for status "C".
    QDate endDate;
    QTime endTime;
    // Variants and not doubles, so that a cost can be bound as null. Without a "costs=" piece all
    // three are 0, not null.
    QVariant sup = 0.0, ope = 0.0, spp = 0.0;
};

// The first four pieces are required and read by position; the closing moment and the costs may
// follow in either order. "M1 2005-03-05 08:00 C costs=1,-,3" gives a closed work order with no
// closing date, a supplier cost of 1, no operator cost and a spare part cost of 3.
WorkOrder parse(const QString &text)
{
    const QStringList p = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    WorkOrder w;
    w.code = p.at(0);
    w.date = QDate::fromString(p.at(1), Qt::ISODate);
    w.time = QTime::fromString(p.at(2), QStringLiteral("hh:mm"));
    w.status = p.at(3);
    for (int i = 4; i < p.size(); ++i) {
        if (p.at(i).startsWith(QLatin1String("costs="))) {
            // The 6 is the length of "costs=". All three costs must be written, since they are
            // taken by position.
            const QStringList c = p.at(i).mid(6).split(QLatin1Char(','));
            auto cost = [](const QString &t) { return t == QLatin1String("-") ? QVariant() : QVariant(t.toDouble()); };
            w.sup = cost(c.at(0));
            w.ope = cost(c.at(1));
            w.spp = cost(c.at(2));
        } else {
            w.endDate = QDate::fromString(p.at(i), Qt::ISODate);
            // The extra step consumes the time piece together with its date, so the loop does not
            // take the time for another date.
            w.endTime = QTime::fromString(p.at(++i), QStringLiteral("hh:mm"));
        }
    }
    return w;
}

// The statement must end in a "returning" clause: its first column is read straight after exec,
// without next(), and is the new row's key. The names in the values are written without the colon.
QVariant insertReturning(Connection &c, const QString &sql, const QList<QPair<QString, QVariant>> &values)
{
    Query q(c, sql);
    for (const auto &v : values)
        q.bind(v.first, v.second);
    q.exec();
    return q.value(0);
}

// The plain method: the work orders of the asset in the period, each closure read on its own.
Indicators::Values perRow(Connection &c, const QString &code, int shifts, const QDate &s, const QDate &e)
{
    // Fetches the work orders of all assets in the period, both end days included, and picks the
    // asset's own in the loop, so the choice by code is made here in plain C++ and not by the
    // database.
    Query wos(c, QStringLiteral("select ID_WO, \"code_prefix\", \"start_date\", \"start_time\", STATUS, SUPCOST, "
                                "OPECOST, SPPCOST from WORK_ORDER where \"start_date\" between :S and :E"));
    wos.bind(QStringLiteral("S"), s).bind(QStringLiteral("E"), e).exec();
    int n = 0, m = 0;
    double hours = 0, sup = 0, ope = 0, spp = 0;
    while (wos.next()) {
        const QString prefix = wos.value(1).toString();
        // The slash is what keeps neighbours apart: for "M1" it lets "M1/A" in and leaves "M10"
        // and "M10/A" out.
        if (!(prefix == code || prefix.startsWith(code + QLatin1Char('/'))))
            continue;
        // Open work orders count here and nowhere else: they lower MTBF but add neither costs nor
        // repair time.
        ++n;
        if (wos.value(4).toString() != QLatin1String("C"))
            continue;
        sup += wos.value(5).toDouble();
        ope += wos.value(6).toDouble();
        spp += wos.value(7).toDouble();
        Query cl(c, QStringLiteral("select \"end_date\", \"end_time\" from WO_CLOSURE where ID_WO = :ID"));
        cl.bind(QStringLiteral("ID"), wos.value(0)).exec();
        // A closed work order without a closure has already added its costs above, but takes no
        // part in the mean repair time, neither in the hours nor in the divisor.
        if (!cl.next())
            continue;
        ++m;
        const QTime st = wos.value(3).toTime(), et = cl.value(1).toTime();
        // Day, hour and minute differences are added with their signs and seconds are ignored.
        // From 22:00 to 02:00 the next day is 24 + (2 - 22) = 4 hours; from 08:15 to 10:45 is 2 +
        // 30/60 = 2.5.
        hours += 24.0 * wos.value(2).toDate().daysTo(cl.value(0).toDate())
                 + (et.hour() - st.hour()) + (et.minute() - st.minute()) / 60.0;
    }
    Indicators::Values v;
    // Five days in seven, 8 hours a shift: 14 days with 2 shifts give 14 * 5 / 7 * 8 * 2 = 160
    // hours. The days are the difference of the two dates, so 1 to 31 January is 30. Dividing by
    // 7.0 keeps the fraction that an integer division would drop.
    const double h = s.daysTo(e) * 5 / 7.0 * 8 * shifts;
    v.MTBF = n ? h / n : 0;
    v.MTTR = m ? hours / m : 0;
    // An MTBF of 0, from no work orders or no shifts, means 100 percent by rule. The formula would
    // give 0 divided by 0 without repairs, and 0 percent with them.
    v.AVAIBILITY = v.MTBF == 0 ? 100 : v.MTBF / (v.MTBF + v.MTTR) * 100;
    v.SUPCOST = sup;
    v.OPECOST = ope;
    v.SPPCOST = spp;
    v.TOTALCOST = sup + spp + ope;
    return v;
}

// The tolerance is relative, one part in 10^9 of the larger value, and never tighter than 1e-9, so
// figures at or near 0 can be compared too. Around 160 it allows a difference of 1.6e-7.
bool near(double a, double b)
{
    return qAbs(a - b) <= 1e-9 * qMax(1.0, qMax(qAbs(a), qAbs(b)));
}

} // namespace

// Every test function, and every data row of one, runs between init and cleanup, so it starts from
// its own data module and database and cannot see rows left by another.
class TestIndicators : public QObject {
    Q_OBJECT

    std::unique_ptr<TDataModule1> dm;
    QHash<QString, QVariant> ids;   // full code -> key
    QVariant op;

    Connection &db() { return dm->ZConnection(); }

    // Machines M1 (2 shifts), M10 (1 shift), M2 (no shifts); M1/A, M1/AB below M1; M1/A/X below M1/A.
    void plant()
    {
        // The operator needs a skill, and the work orders need the operator, so plant() has to run
        // before addWorkOrder(). Each insert leaves its key in ids under the full code, where the
        // next level down and rowOf() look up their parent.
        const QVariant sk = SeedRows::skill(db(), QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        op = insertReturning(db(), "insert into OPERATOR (\"first_name\", \"code\", ID_SK) values ('MARIO', 'OP1', :SK) returning ID_OP",
                             {{"SK", sk}});
        for (auto [code, shifts] : {std::pair<const char *, int>{"M1", 2}, {"M10", 1}, {"M2", 0}})
            ids[code] = insertReturning(db(), "insert into MACHINE (\"code\", \"name\", SHIFTS) values (:C, :N, :S) returning ID_MCHN",
                                        {{"C", code}, {"N", QString("MACCHINA ") + code}, {"S", shifts}});
        for (const char *code : {"A", "AB"})
            ids[QString("M1/") + code] = insertReturning(
                db(), "insert into LEVEL1 (\"code\", \"code_prefix\", \"name\", ID_MCHN) values (:C, :P, :C, :M) returning ID_LV1",
                {{"C", code}, {"P", QString("M1/") + code}, {"M", ids["M1"]}});
        ids["M1/A/X"] = insertReturning(
            db(), "insert into LEVEL2 (\"code\", \"code_prefix\", \"name\", ID_LV1) values ('X', 'M1/A/X', 'X', :P) returning ID_LV2",
            {{"P", ids["M1/A"]}});
    }

    // Stores status and closure independently, as the case gives them, with no check that they
    // agree. This is what allows a closed work order without a closure row.
    void addWorkOrder(const WorkOrder &w)
    {
        const QVariant id = insertReturning(
            db(),
            "insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", \"short_descr\", SUPCOST, OPECOST, "
            "SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) values (:OP, :P, :D, :T, 'GUASTO', :SUP, :OPE, :SPP, :ST, 'N', 'M') "
            "returning ID_WO",
            {{"OP", op}, {"P", w.code}, {"D", w.date}, {"T", w.time}, {"SUP", w.sup}, {"OPE", w.ope}, {"SPP", w.spp},
             {"ST", w.status}});
        if (w.endDate.isValid()) {
            Query q(db(), "insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\") values (:ID, :D, :T, 'OK')");
            q.bind("ID", id).bind("D", w.endDate).bind("T", w.endTime).exec();
        }
    }

    // Opens the list that holds the asset, with its machine current, and puts it on the asset's row.
    RecordSet *rowOf(const QString &fullCode)
    {
        // Goes down one list for each piece of the code. For "M1/A/X" it finds machine M1, opens
        // LEVEL1 under the key of "M1" and finds "M1/A", then opens LEVEL2 under the key of "M1/A"
        // and finds "M1/A/X". The parents' keys come from ids, so only codes made by plant() work,
        // with at most three levels below the machine. Null means a row was not found.
        const QStringList parts = fullCode.split('/');
        // Closing first forces a new read, so the rows take in the work orders and the period set
        // just before the call.
        dm->ZQuery_Machine->close();
        dm->ZQuery_Machine->open();
        if (!dm->ZQuery_Machine->locate("code", parts.first()))
            return nullptr;
        RecordSet *set = dm->ZQuery_Machine;
        RecordSet *levels[] = {dm->ZQuery_LEVEL1, dm->ZQuery_LEVEL2, dm->ZQuery_LEVEL3};
        for (int level = 1; level < parts.size(); ++level) {
            RecordSet *down = levels[level - 1];
            down->close();
            down->setParam("PARENT", ids.value(parts.mid(0, level).join('/')));
            down->open();
            if (!down->locate("code_prefix", parts.mid(0, level + 1).join('/')))
                return nullptr;
            set = down;
        }
        return set;
    }

    // Every machine and every part below it, list by list as the report walks them: `visit` gets
    // each row's list (standing on the row), its level and its machine's shifts.
    void walkAssets(const std::function<void(RecordSet *set, int level, int shifts)> &visit)
    {
        RecordSet *levels[] = {dm->ZQuery_LEVEL1, dm->ZQuery_LEVEL2, dm->ZQuery_LEVEL3};
        const char *keys[] = {"ID_MCHN", "ID_LV1", "ID_LV2"};
        // A std::function, because the lambda has to call itself. Each level has a record set of
        // its own, so reopening the lists below does not move the position in the list being
        // walked.
        std::function<void(RecordSet *, int, int)> walk = [&](RecordSet *set, int level, int shifts) {
            for (set->first(); !set->eof(); set->next()) {
                // Only machines have SHIFTS; the value read at level 0 is handed down unchanged to
                // all the parts below.
                const int sh = level == 0 ? set->asInt("SHIFTS") : shifts;
                visit(set, level, sh);
                // A failed QVERIFY inside visit returns from visit alone. Without this check, and
                // the one after the recursion, the walk would go on through the remaining rows
                // after a failure.
                if (QTest::currentTestFailed())
                    return;
                // levels[level] is the list one step below the current one, and keys[level] is the
                // current row's key that it hangs from: at level 0, ZQuery_LEVEL1 by ID_MCHN.
                // Level 3 has nothing below it.
                if (level < 3) {
                    RecordSet *down = levels[level];
                    down->close();
                    down->setParam("PARENT", set->value(keys[level]));
                    down->open();
                    walk(down, level + 1, sh);
                    if (QTest::currentTestFailed())
                        return;
                }
            }
        };
        dm->ZQuery_Machine->close();
        dm->ZQuery_Machine->open();
        walk(dm->ZQuery_Machine, 0, 0);
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init()
    {
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(TestDatabase::fresh());
        // The keys belong to the previous test's database and would point at wrong rows in the new
        // one.
        ids.clear();
    }
    void cleanup() { dm.reset(); }

    void arithmetic()
    {
        QCOMPARE(Indicators::periodDays(QDate(2005, 1, 1), QDate(2005, 1, 31)), 30);
        QCOMPARE(Indicators::availableHours(14, 2), 160.0);
        QCOMPARE(Indicators::repairMinutes(QDate(2005, 3, 3), QTime(22, 0), QDate(2005, 3, 4), QTime(2, 0)), 240);
        QCOMPARE(Indicators::repairMinutes(QDate(2005, 3, 3), QTime(8, 15), QDate(2005, 3, 3), QTime(10, 45)), 150);
        // Seconds are dropped from both times before subtracting: 08:15 to 08:45 is 30 minutes,
        // although the exact distance is 29 minutes and 2 seconds.
        QCOMPARE(Indicators::repairMinutes(QDate(2005, 3, 3), QTime(8, 15, 59), QDate(2005, 3, 3), QTime(8, 45, 1)), 30);
        // Three work orders share the 160 hours of 14 days with 2 shifts. With no repair time the
        // availability is 100.
        const Indicators::Values v = Indicators::compute({3, 0, 0, 0, 0, 0}, 14, 2);
        QCOMPARE(v.MTBF, 160.0 / 3);
        QCOMPARE(v.AVAIBILITY, 100.0);
    }

    // Which work orders belong to an asset, as the lists decide it in memory (runs of a list
    // sorted by code_prefix) and as the rule states it (belongs()): the same entries, and the
    // right ones beside neighbours that share the asset's first letters.
    void assetRule_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QStringList>("belonging");
        // "M1" appears twice because the list in assetRule() holds it twice, and both must be
        // found. Left out are "M10", "M1A", "M1-X", "m1" and "M1 " with its trailing space: only
        // the exact code, or the code followed by a slash, belongs.
        QTest::newRow("machine") << "M1" << QStringList{"M1", "M1", "M1/", "M1/A", "M1/A/B", "M1/AB", "M1/È"};
        QTest::newRow("part") << "M1/A" << QStringList{"M1/A", "M1/A/B"};
        QTest::newRow("sibling with a longer code") << "M1/AB" << QStringList{"M1/AB"};
        QTest::newRow("machine whose code goes on another's") << "M10" << QStringList{"M10", "M10/A"};
        QTest::newRow("code after a dash") << "M1-X" << QStringList{"M1-X"};
        // An asset that no entry names must give two empty runs, not a run at the place where it
        // would be inserted.
        QTest::newRow("no work order") << "M3" << QStringList{};
    }
    void assetRule()
    {
        QFETCH(QString, asset);
        QFETCH(QStringList, belonging);
        QStringList codes{"M10/A", "M1/A/B", "M1", "M2", "M1-X", "M1/AB", "M1/A", "M10", "M1A", "M1/", "M1",
                          "M1/È", "m1", "M1 "};
        // runsIn works on sorted codes. Space and dash sort before the slash, so "M1 " and "M1-X"
        // land between "M1" and "M1/": the asset's own entries and those below it are not
        // adjacent, which is why there are two runs.
        std::sort(codes.begin(), codes.end());
        const AssetRule::Runs runs = AssetRule::runsIn(codes.cbegin(), codes.cend(), asset,
                                                       [](const QString &code) -> const QString & { return code; });
        QStringList inRuns, byRule;
        for (qsizetype i = 0; i < codes.size(); ++i) {
            // Both runs are half-open, with the end index just past the last entry, so equal ends
            // mean an empty run.
            if ((i >= runs.ownFrom && i < runs.ownTo) || (i >= runs.belowFrom && i < runs.belowTo))
                inRuns << codes.at(i);
            if (AssetRule::belongs(codes.at(i), asset))
                byRule << codes.at(i);
        }
        // Both results were collected in sorted order, so the expected list has to be sorted the
        // same way before comparing.
        std::sort(belonging.begin(), belonging.end());
        QCOMPARE(byRule, belonging);
        QCOMPARE(inRuns, belonging);
    }

    void figures_data()
    {
        QTest::addColumn<QStringList>("workOrders");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<double>("mtbf");
        QTest::addColumn<double>("mttr");
        QTest::addColumn<double>("availability");
        QTest::addColumn<QList<double>>("costs");   // total, suppliers, operators, spare parts

        // Marks the row whose period is never set: figures() skips SetIndicatorPeriod for it and
        // so tests what a new data module shows.
        const QDate z = TDataModule1::zeroDate();
        // Repairs of 4 and 2.5 hours, so the mean is 3.25. The costs add up to 11, 22 and 33, in
        // all 66.
        const QStringList closedTwo = {"M1 2005-03-03 22:00 C 2005-03-04 02:00 costs=10,20,30",
                                       "M1 2005-03-05 08:15 C 2005-03-05 10:45 costs=1,2,3"};
        QTest::newRow("zero period") << closedTwo << z << z << "M1" << 0.0 << 0.0 << 100.0 << QList<double>{0, 0, 0, 0};
        // Both end days count and the 16th does not, which leaves three of the four work orders
        // for 160 hours.
        QTest::newRow("3 in 14 days, 2 shifts")
            << QStringList{"M1 2005-03-01 08:00 O", "M1 2005-03-02 08:00 O", "M1 2005-03-15 08:00 O", "M1 2005-03-16 08:00 O"}
            << QDate(2005, 3, 1) << QDate(2005, 3, 15) << "M1" << 160.0 / 3 << 0.0 << 100.0 << QList<double>{0, 0, 0, 0};
        // Only the order of the 31st falls inside; the days just before and after the period check
        // its two edges. One shift over 30 days gives about 171.4 hours.
        QTest::newRow("1 to 31 January, the 31st counted")
            << QStringList{"M10 2005-01-31 08:00 O", "M10 2005-02-01 08:00 O", "M10 2004-12-31 08:00 O"}
            << QDate(2005, 1, 1) << QDate(2005, 1, 31) << "M10" << 30 * 5 / 7.0 * 8 << 0.0 << 100.0
            << QList<double>{0, 0, 0, 0};
        // The work orders are on M1, so M2 has neither orders nor shifts.
        QTest::newRow("no shifts") << closedTwo << QDate(2005, 3, 1) << QDate(2005, 3, 31) << "M2" << 0.0 << 0.0 << 100.0
                                   << QList<double>{0, 0, 0, 0};
        {
            QStringList m2 = closedTwo;
            // The space in the pattern limits the change to the code at the start of each text. M2
            // now has repairs but no available hours: MTBF is 0, MTTR is still 3.25, and
            // availability stays at 100.
            m2.replaceInStrings("M1 ", "M2 ");
            QTest::newRow("no shifts, repairs timed") << m2 << QDate(2005, 3, 1) << QDate(2005, 3, 31) << "M2" << 0.0
                                                      << 3.25 << 100.0 << QList<double>{66, 11, 22, 33};
        }
        // The hours of 31 days with 2 shifts, counted as 30 days: about 342.9.
        const double h31 = 30 * 5 / 7.0 * 8 * 2;
        QTest::newRow("22:00 to 02:00 and 08:15 to 10:45")
            << closedTwo << QDate(2005, 3, 1) << QDate(2005, 3, 31) << "M1" << h31 / 2 << 3.25
            << (h31 / 2) / (h31 / 2 + 3.25) * 100 << QList<double>{66, 11, 22, 33};
        // The third order makes MTBF a third of the hours instead of half. Its costs of 5 each are
        // not in the 66, because it is open.
        QTest::newRow("open orders count in N only")
            << (QStringList(closedTwo) << "M1 2005-03-10 09:00 O costs=5,5,5")
            << QDate(2005, 3, 1) << QDate(2005, 3, 31) << "M1" << h31 / 3 << 3.25 << (h31 / 3) / (h31 / 3 + 3.25) * 100
            << QList<double>{66, 11, 22, 33};
        // Codes that share their first letters, with a cost of a different size for each, so that
        // a sum shows which work orders went into it.
        const QStringList neighbours = {"M1 2005-03-02 08:00 C 2005-03-02 09:00 costs=1,0,0",
                                        "M10 2005-03-03 08:00 C 2005-03-03 12:00 costs=100,0,0",
                                        "M1/A 2005-03-04 08:00 C 2005-03-04 10:00 costs=10,0,0",
                                        "M1/AB 2005-03-05 08:00 C 2005-03-05 16:00 costs=1000,0,0",
                                        "M1/A/X 2005-03-06 08:00 O"};
        // Four orders belong to M1: its own, M1/A, M1/AB and the open M1/A/X. Three are closed,
        // after 1, 2 and 8 hours, and cost 1 + 10 + 1000 = 1011; the 100 of M10 must not show up.
        QTest::newRow("M1 beside M10") << neighbours << QDate(2005, 3, 1) << QDate(2005, 3, 31) << "M1" << h31 / 4
                                       << (1 + 2 + 8) / 3.0 << (h31 / 4) / (h31 / 4 + 11 / 3.0) * 100
                                       << QList<double>{1011, 1011, 0, 0};
        // M10 works one shift, so its hours are half of h31, divided by its single order.
        QTest::newRow("M10 beside M1") << neighbours << QDate(2005, 3, 1) << QDate(2005, 3, 31) << "M10"
                                       << h31 / 2 / 1 << 4.0 << (h31 / 2) / (h31 / 2 + 4) * 100 << QList<double>{100, 100, 0, 0};
        // Counts M1/A and its child M1/A/X, which is open, so MTTR comes from the 2 hours of M1/A
        // alone. The 1000 of M1/AB would show if the codes were compared by their first letters
        // only.
        QTest::newRow("M1/A beside M1/AB, with its child")
            << neighbours << QDate(2005, 3, 1) << QDate(2005, 3, 31) << "M1/A" << h31 / 2 << 2.0
            << (h31 / 2) / (h31 / 2 + 2) * 100 << QList<double>{10, 10, 0, 0};
        QTest::newRow("level 2 uses its machine's shifts")
            << neighbours << QDate(2005, 3, 1) << QDate(2005, 3, 31) << "M1/A/X" << h31 << 0.0 << 100.0
            << QList<double>{0, 0, 0, 0};
        // Two orders count for MTBF but only the first has a closure, so MTTR is 4 and not 2.
        // Empty costs add 0: suppliers 1, operators 20, spare parts 3.
        QTest::newRow("closed without closure, empty costs")
            << QStringList{"M1 2005-03-03 22:00 C 2005-03-04 02:00 costs=-,20,-", "M1 2005-03-05 08:00 C costs=1,-,3"}
            << QDate(2005, 3, 1) << QDate(2005, 3, 31) << "M1" << h31 / 2 << 4.0 << (h31 / 2) / (h31 / 2 + 4) * 100
            << QList<double>{24, 1, 20, 3};
    }
    void figures()
    {
        QFETCH(QStringList, workOrders);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, asset);
        QFETCH(double, mtbf);
        QFETCH(double, mttr);
        QFETCH(double, availability);
        QFETCH(QList<double>, costs);
        plant();
        for (const QString &w : workOrders)
            addWorkOrder(parse(w));
        // The period must be set before rowOf() opens the lists, because the rows are calculated
        // with the period in force when they are read.
        if (start != TDataModule1::zeroDate())
            dm->SetIndicatorPeriod(start, end);
        RecordSet *set = rowOf(asset);
        QVERIFY(set);
        // A failed QVERIFY2 leaves only this lambda, so the second check still runs, though the
        // test is already marked as failed.
        auto check = [&](const char *how) {
            const QString where = QString("%1, %2").arg(how, asset);
            QVERIFY2(near(set->asDouble("MTBF"), mtbf), qPrintable(where + QString(" MTBF %1").arg(set->asDouble("MTBF"))));
            QVERIFY2(near(set->asDouble("MTTR"), mttr), qPrintable(where + QString(" MTTR %1").arg(set->asDouble("MTTR"))));
            QVERIFY2(near(set->asDouble("AVAIBILITY"), availability), qPrintable(where));
            QVERIFY2(near(set->asDouble("TOTALCOST"), costs[0]), qPrintable(where));
            QVERIFY2(near(set->asDouble("SUPCOST"), costs[1]), qPrintable(where));
            QVERIFY2(near(set->asDouble("OPECOST"), costs[2]), qPrintable(where));
            QVERIFY2(near(set->asDouble("SPPCOST"), costs[3]), qPrintable(where));
        };
        check("list read");
        // The same row computed on its own: an edit of the row calculates it afresh.
        set->edit();
        // The added space only makes the row differ from the stored one; cancel() below drops the
        // change before anything is posted.
        set->setValue("name", set->asString("name") + " ");
        check("row on its own");
        set->cancel();
    }

    void rowsReadAgainShowTheData()
    {
        plant();
        dm->SetIndicatorPeriod(QDate(2005, 3, 1), QDate(2005, 3, 31));
        addWorkOrder(parse("M1/A 2005-03-03 08:00 O"));
        RecordSet *set = rowOf("M1/A");
        QVERIFY(set);
        const double before = set->asDouble("MTBF");
        addWorkOrder(parse("M1/A 2005-03-04 08:00 O"));
        QCOMPARE(set->asDouble("MTBF"), before);   // the row keeps what it was read with
        set->refresh();
        // Twice the orders over the same hours halves MTBF.
        QVERIFY(near(set->asDouble("MTBF"), before / 2));

        // A changed period shows when the rows are read again; a machine posted with new shifts
        // shows them at once.
        RecordSet *machines = dm->ZQuery_Machine;
        QVERIFY(machines->locate("code", "M1"));
        // Shortens the period from 30 counted days to 14 without reading the machine list again,
        // so the next check must still find the old figure.
        dm->SetIndicatorPeriod(QDate(2005, 3, 1), QDate(2005, 3, 15));
        // M1 counts the order on its part M1/A. The list was read when there was one, so the
        // figure is still 30 days with 2 shifts for one order, about 342.9 hours.
        QVERIFY(near(machines->asDouble("MTBF"), 30 * 5 / 7.0 * 8 * 2 / 1));   // read before the second order
        machines->edit();
        machines->setValue("SHIFTS", 3);
        machines->post();
        // Posting recalculates the row with everything current: 14 days, 3 shifts and both orders,
        // so 240 hours / 2 = 120.
        QVERIFY(near(machines->asDouble("MTBF"), 14 * 5 / 7.0 * 8 * 3 / 2));
    }

    // A level list re-queried right after the level above it answers from what that list read,
    // but never after a write: a work order added since is counted.
    void levelListsCountWhatWasWrittenSince()
    {
        plant();
        dm->SetIndicatorPeriod(QDate(2005, 3, 1), QDate(2005, 3, 31));
        addWorkOrder(parse("M1/A/X 2005-03-03 08:00 O"));
        RecordSet *set = rowOf("M1/A/X");   // level 1 read, then level 2 from what it read
        QVERIFY(set);
        const double one = set->asDouble("MTBF");
        // Guards the last check: with a figure of 0, half of it would also be 0 and the comparison
        // would pass whatever was counted.
        QVERIFY(one > 0);
        // Level 1 read again; a work order written below it; level 2 read again at once.
        RecordSet *level1 = dm->ZQuery_LEVEL1;
        // The order of steps is the point of the test: level 1 is read, then the work order is
        // written, then level 2 is opened with no new read of level 1 in between. An answer taken
        // from what level 1 read would miss the new order and leave the figure at its old value.
        level1->close();
        level1->setParam("PARENT", ids.value("M1"));
        level1->open();
        addWorkOrder(parse("M1/A/X 2005-03-04 08:00 O"));
        set->close();
        set->setParam("PARENT", ids.value("M1/A"));
        set->open();
        QVERIFY(set->locate("code_prefix", "M1/A/X"));
        QVERIFY(near(set->asDouble("MTBF"), one / 2));
    }

    void sampleRowsMatchThePerRowMethod()
    {
        SamplePlant::Options options;
        // Seed and last day are fixed here, so each run asks for the same plant.
        options.seed = 5;
        options.endDay = QDate(2010, 1, 1);
        options.users = false;
        const SamplePlant::Summary summary = SamplePlant::generate(db(), options);
        db().commit();
        // Older data the closure never writes: closed without closure, empty costs, and
        // neighbouring codes that a plain prefix would mix up.
        Query(db(), "delete from WO_CLOSURE where ID_WO in (select first 5 ID_WO from WORK_ORDER where STATUS = 'C' order by ID_WO)").exec();
        // The divisors 7 and 11 share no factor, so some work orders lose one cost, others the
        // other, and those with a key divisible by 77 lose both.
        Query(db(), "update WORK_ORDER set SUPCOST = null where mod(ID_WO, 7) = 0").exec();
        Query(db(), "update WORK_ORDER set SPPCOST = null where mod(ID_WO, 11) = 0").exec();
        const QDate first = summary.firstDay, last = summary.lastDay;
        // The whole history, 30 days inside it, the last year, and a stretch that starts ten days
        // after the last day.
        const QList<QPair<QDate, QDate>> periods = {{first, last},
                                                    {first.addDays(100), first.addDays(130)},
                                                    {last.addDays(-365), last},
                                                    {last.addDays(10), last.addDays(40)}};
        int rows = 0;
        for (const auto &period : periods) {
            dm->SetIndicatorPeriod(period.first, period.second);
            walkAssets([&](RecordSet *set, int level, int sh) {
                // A machine's full code is its "code"; a part's own "code" is only its last piece,
                // so the full one is read from "code_prefix".
                const QString code = set->asString(level == 0 ? "code" : "code_prefix");
                const Indicators::Values v = perRow(db(), code, sh, period.first, period.second);
                const QString where = QString("%1 %2..%3").arg(code, period.first.toString(Qt::ISODate),
                                                               period.second.toString(Qt::ISODate));
                QVERIFY2(near(set->asDouble("MTBF"), v.MTBF), qPrintable(where));
                QVERIFY2(near(set->asDouble("MTTR"), v.MTTR), qPrintable(where));
                QVERIFY2(near(set->asDouble("AVAIBILITY"), v.AVAIBILITY), qPrintable(where));
                QVERIFY2(near(set->asDouble("TOTALCOST"), v.TOTALCOST), qPrintable(where));
                QVERIFY2(near(set->asDouble("SUPCOST"), v.SUPCOST), qPrintable(where));
                QVERIFY2(near(set->asDouble("OPECOST"), v.OPECOST), qPrintable(where));
                QVERIFY2(near(set->asDouble("SPPCOST"), v.SPPCOST), qPrintable(where));
                ++rows;
            });
            if (QTest::currentTestFailed())
                return;
        }
        // Rows are counted over all the periods; without this, a walk that visited nothing would
        // pass.
        QVERIFY(rows > 100);
    }

    // The money cells of every machine and part over the sample plant's whole history are the
    // exact decimal sums of the stored costs, rounded half up to the cent: added in binary, some
    // totals of exactly half a cent showed a cent low.
    void sampleMoneyCellsAreTheExactSums()
    {
        SamplePlant::Options options;
        options.users = false;
        const SamplePlant::Summary summary = SamplePlant::generate(db(), options);
        db().commit();
        dm->SetIndicatorPeriod(summary.firstDay, summary.lastDay);
        // Fixed decimals make the database add exactly. The coalesce matters most in the overall
        // total, where the three costs are added within a row: one null would make that row's
        // whole sum null and drop its other costs.
        const QString decimal = QStringLiteral("cast(coalesce(%1, 0) as numeric(18, 6))");
        // Fetched as text, so that the exact sum does not pass through a double on its way to
        // shown().
        const QString exactSum = QStringLiteral("cast(sum(%1) as varchar(32))");
        // One statement serves every asset: it is bound and run again on each visit. K matches the
        // asset's own code and BELOW the code with its slash, the same rule as in perRow().
        Query exact(db(), QStringLiteral("select %1, %2, %3, %4 from WORK_ORDER where STATUS = 'C' "
                                         "and \"start_date\" between :S and :E "
                                         "and (\"code_prefix\" = :K or \"code_prefix\" starting with :BELOW)")
                              .arg(exactSum.arg(decimal.arg(QStringLiteral("SUPCOST"))),
                                   exactSum.arg(decimal.arg(QStringLiteral("OPECOST"))),
                                   exactSum.arg(decimal.arg(QStringLiteral("SPPCOST"))),
                                   exactSum.arg(decimal.arg(QStringLiteral("SUPCOST")) + QLatin1Char('+')
                                                + decimal.arg(QStringLiteral("OPECOST")) + QLatin1Char('+')
                                                + decimal.arg(QStringLiteral("SPPCOST")))));
        // "12203.075000" as a money cell shows it: half a cent and more rounds up.
        auto shown = [](const QString &decimal) {
            // The sign is taken off first and put back at the end, so a negative amount is rounded
            // by its size: half a cent goes away from zero.
            const bool negative = decimal.startsWith(QLatin1Char('-'));
            const QStringList parts = decimal.mid(negative ? 1 : 0).split(QLatin1Char('.'));
            // The zeros make sure there are three digits to read even for "0", which has no
            // decimal part.
            const QString fraction = parts.value(1) + QStringLiteral("000");
            // Works in whole cents: "12203.075000" gives 1220300 + 7 = 1220307, and its third
            // decimal, 5, raises that to 1220308, shown as 12203.08.
            qint64 hundredths = parts.value(0).toLongLong() * 100 + fraction.left(2).toLongLong();
            if (fraction.at(2) >= QLatin1Char('5'))
                ++hundredths;
            return QLocale().toCurrencyString((negative ? -1 : 1) * double(hundredths) / 100.0);
        };
        int cells = 0, lowInBinary = 0;
        walkAssets([&](RecordSet *set, int level, int) {
            const QString code = set->asString(level == 0 ? "code" : "code_prefix");
            exact.bind(QStringLiteral("S"), summary.firstDay).bind(QStringLiteral("E"), summary.lastDay);
            exact.bind(QStringLiteral("K"), code).bind(QStringLiteral("BELOW"), code + QLatin1Char('/')).exec();
            QVERIFY(exact.next());
            // One shift is as good as any here: shifts affect only the hours, and just the costs
            // are used. perRow() adds in plain doubles, which is what this comparison needs.
            const Indicators::Values binary = perRow(db(), code, 1, summary.firstDay, summary.lastDay);
            const double binaryCosts[] = {binary.SUPCOST, binary.OPECOST, binary.SPPCOST, binary.TOTALCOST};
            // The names follow the order of the query's columns and of binaryCosts, since all
            // three are read with the same index.
            const char *fields[] = {"SUPCOST", "OPECOST", "SPPCOST", "TOTALCOST"};
            for (int i = 0; i < 4; ++i) {
                // A sum over no rows is null, which the cell shows as zero money.
                const QString expected = exact.value(i).isNull() ? shown(QStringLiteral("0")) : shown(exact.value(i).toString());
                QCOMPARE(set->displayText(QLatin1String(fields[i])), expected);
                // Adds 1 when the plain binary sum would have been shown as a different amount
                // from the exact one.
                lowInBinary += QLocale().toCurrencyString(binaryCosts[i]) != expected;
                ++cells;
            }
        });
        QVERIFY(cells > 400);
        // Proves that the sample exercises the case: if the binary sums never differed, the
        // comparison above could not tell exact adding from plain adding.
        QVERIFY2(lowInBinary > 0, "the plant holds no total of exactly half a cent");
    }
};

QTEST_MAIN(TestIndicators)
#include "tst_indicators.moc"
