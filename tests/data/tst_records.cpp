// Record sets read as the user reads: rows in batches, the count, positions, writes and commits
// between batches, lookups into a set not read to the end, derived fields batch by batch, rows
// held compactly; and finding and sorting, in the database and in memory.

#include "support/Sql.h"
#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

class TestRecords : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TDataModule1> dm;

    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return Sql::scalar(dm->ZConnection(), sql, params); }
    void exec(const QString &sql, const QVariantList &params = {}) { Sql::exec(dm->ZConnection(), sql, params); }
    // `count` skills "S0001".. named "Abilità n"; the keys in order of insertion.
    QVector<int> skills(int count)
    {
        QVector<int> keys;
        for (int i = 1; i <= count; ++i)
            keys << scalar(QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, ?) returning ID_SK"),
                           {QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Abilità %1").arg(i)})
                        .toInt();
        return keys;
    }
    // The first column of every row of `sql`, in order.
    QVector<int> column(const QString &sql)
    {
        QVector<int> values;
        Query q(dm->ZConnection(), sql);
        q.exec();
        while (q.next())
            values << q.value(0).toInt();
        return values;
    }
    static QVector<int> keysOf(RecordSet *set, const QString &field)
    {
        QVector<int> keys;
        for (int r = 0; r < set->recordCount(); ++r)
            keys << set->value(r, field).toInt();
        return keys;
    }
    static bool unique(const QVector<int> &keys)
    {
        return QSet<int>(keys.begin(), keys.end()).size() == keys.size();
    }

    // A store: two types, `parts` parts, an operator and `moves` movements spread over them.
    struct Store {
        QVector<int> parts, moves;
        QHash<int, QString> partName, typeName;   // by part
        QHash<int, int> partOfMove;
    };
    Store store(int parts, int moves)
    {
        Store s;
        const int skill = scalar(QStringLiteral("insert into SKILL (\"code\", \"name\") values ('MEC', 'M') returning ID_SK")).toInt();
        const int op = scalar(QStringLiteral("insert into OPERATOR (\"first_name\", \"code\", ID_SK) values ('ANNA', 'A1', ?) "
                                             "returning ID_OP"), {skill}).toInt();
        const int types[2] = {
            scalar(QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('V', 'VALVOLE') returning ID_SPPTP")).toInt(),
            scalar(QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('P', 'POMPE') returning ID_SPPTP")).toInt()};
        for (int i = 0; i < parts; ++i) {
            const QString name = QStringLiteral("RICAMBIO %1").arg(parts - i, 4, 10, QLatin1Char('0'));   // names against the keys
            const int id = scalar(QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", ELETMECC) "
                                                 "values (?, ?, ?, 100, 'M') returning ID_SPP"),
                                  {types[i % 2], QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')), name})
                                .toInt();
            s.parts << id;
            s.partName.insert(id, name);
            s.typeName.insert(id, i % 2 ? QStringLiteral("POMPE") : QStringLiteral("VALVOLE"));
        }
        for (int i = 0; i < moves; ++i) {
            const int part = s.parts.at((i * 7) % parts);
            const bool receipt = i % 3 == 0;
            const int id = scalar(QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", \"time\", QUANTITY, ADDPICK, PRICE) "
                                                 "values (?, ?, ?, ?, ?, ?, ?) returning ID_ADDPCK"),
                                  {part, op, QDate(2024, 1, 1).addDays((i * 37) % 400), QTime(6 + i % 12, (i * 13) % 60),
                                   0.5 * (1 + (i * 11) % 50), receipt ? QStringLiteral("A") : QStringLiteral("P"),
                                   receipt ? QVariant(2.0 + i % 9) : QVariant()})
                               .toInt();
            s.moves << id;
            s.partOfMove.insert(id, part);
        }
        return s;
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init()
    {
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(TestDatabase::fresh());
    }
    void cleanup()
    {
        dm.reset();
        RecordSet::setTailGap(RecordSet::DefaultTailGap);
    }

    // The first batch at open, the count from the database, the rest as rows are asked for;
    // positions beyond the first batch (a row number, a bookmark, locate, last) read on to them.
    void readsAsRowsAreAskedFor()
    {
        const QVector<int> keys = skills(1000);
        RecordSet *set = dm->ZQuery_SKILL;
        set->open();
        QVERIFY(set->rowsHeld() < 1000);
        QCOMPARE(set->recordCount(), 1000);   // counted here: this transaction wrote the rows
        QCOMPARE(set->value(650, QStringLiteral("ID_SK")).toInt(), keys.at(650));
        QVERIFY(set->rowsHeld() > 650);
        QVERIFY(set->locate(QStringLiteral("code"), QStringLiteral("S0990")));
        QCOMPARE(set->recNo(), 990);

        set->close();
        set->open();
        set->setRecNo(800);
        QCOMPARE(set->asInt(QStringLiteral("ID_SK")), keys.at(799));
        const RecordSet::Bookmark mark = set->bookmark();
        set->refresh();   // read again: back on the same row, read up to it
        QCOMPARE(set->asInt(QStringLiteral("ID_SK")), keys.at(799));
        set->close();
        set->open();
        set->gotoBookmark(mark);
        QCOMPARE(set->recNo(), 800);
        set->last();
        QVERIFY(set->isFullyRead());
        QCOMPARE(set->recNo(), 1000);
        QCOMPARE(keysOf(set, QStringLiteral("ID_SK")), keys);
        QVERIFY(!set->locate(QStringLiteral("code"), QStringLiteral("NONE")));
    }

    // Writes between two batches: the row posted here is not read twice, a row deleted before it
    // was read never comes, a commit or a rollback in between (which ends the statement) reads
    // on without doubles, and the count ends right, announced when it changes.
    void writesBetweenBatches_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("row posted here") << "post";
        QTest::newRow("row deleted before it was read") << "delete";
        QTest::newRow("commit") << "commit";
        QTest::newRow("rollback of a post") << "rollback";
    }
    void writesBetweenBatches()
    {
        QFETCH(QString, what);
        QVector<int> keys = skills(700);
        dm->commit();
        RecordSet *set = dm->ZQuery_SKILL;
        set->open();
        set->setRecNo(3);
        const int current = set->asInt(QStringLiteral("ID_SK"));
        QSignalSpy counted(set, &RecordSet::countChanged);
        int expected = 700;
        if (what == QLatin1String("post") || what == QLatin1String("commit") || what == QLatin1String("rollback")) {
            set->insert();
            set->setValue(QStringLiteral("code"), QStringLiteral("NEW"));
            if (what == QLatin1String("insert read")) {
                // A grid scrolled up meanwhile: the rows read in order stop where the last rows begin.
                QCOMPARE(set->value(700, QStringLiteral("ID_SK")).toInt(), keys.at(700));
                QCOMPARE(set->state(), RecordSet::Insert);
                QCOMPARE(set->recNo(), 990);
                QVERIFY(set->tailRows() > 0);
            }
            set->setValue(QStringLiteral("name"), QStringLiteral("Nuova"));
            set->post();
            keys.insert(2, set->asInt(QStringLiteral("ID_SK")));   // shown where it was inserted
            ++expected;
        }
        if (what == QLatin1String("delete")) {
            exec(QStringLiteral("delete from SKILL where ID_SK = ?"), {keys.at(600)});
            keys.removeAt(600);
            --expected;
        }
        if (what == QLatin1String("commit"))
            dm->commit();
        if (what == QLatin1String("rollback"))
            dm->rollback();   // the row posted is undone in the database, still shown until read again
        set->fetchAll();
        const QVector<int> read = keysOf(set, QStringLiteral("ID_SK"));
        QVERIFY(unique(read));
        QCOMPARE(read, keys);
        QCOMPARE(set->recordCount(), expected);
        QCOMPARE(set->rowsHeld(), expected);
        if (what == QLatin1String("delete"))
            QVERIFY(!counted.isEmpty());   // counted 700, 699 found
        set->gotoBookmark(RecordSet::Bookmark{{current}, 0});
        QCOMPARE(set->asInt(QStringLiteral("ID_SK")), current);
    }

    // Derived fields filled batch by batch equal the per-row method on every row: the closing
    // day and total of each work order, the average price of each part.
    void derivedFieldsByBatchEqualPerRow()
    {
        const int skill = scalar(QStringLiteral("insert into SKILL (\"code\", \"name\") values ('K', 'K') returning ID_SK")).toInt();
        const int op = scalar(QStringLiteral("insert into OPERATOR (\"first_name\", \"code\", ID_SK) values ('A', 'A', ?) returning ID_OP"),
                              {skill}).toInt();
        for (int i = 0; i < 900; ++i) {
            const bool closed = i % 3 == 0;
            const int wo = scalar(QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                                 "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                                                 "values (?, ?, ?, '08:00', 'GUASTO', ?, ?, null, ?, 'N', 'H') returning ID_WO"),
                                  {op, QStringLiteral("M%1").arg(i % 40), QDate(2020, 1, 1).addDays((i * 17) % 1500),
                                   closed ? QVariant(10.0 * i) : QVariant(), closed ? QVariant(1.5 * i) : QVariant(),
                                   closed ? QStringLiteral("C") : QStringLiteral("O")})
                               .toInt();
            if (closed)
                exec(QStringLiteral("insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\") values (?, ?, '10:00', 'OK')"),
                     {wo, QDate(2025, 1, 1).addDays(i % 300)});
        }
        RecordSet *wo = dm->ZQuery_WORK_ORDER;
        // Keys in order (the closing days read as one range), scattered over the table (read by
        // lists of keys), and the few rows of one machine among many (by a list).
        const struct { const char *sql; int rows; } lists[] = {
            {"select * from WORK_ORDER order by ID_WO", 900},
            {"select * from WORK_ORDER order by \"start_date\", ID_WO", 900},
            {"select * from WORK_ORDER where \"code_prefix\" = 'M7' order by \"start_date\"", 23},
        };
        for (const auto &list : lists) {
            wo->close();
            wo->setSql(QLatin1String(list.sql));
            wo->open();
            QVERIFY(list.rows < 200 || wo->rowsHeld() < list.rows);
            for (int r = 0; r < wo->recordCount(); ++r) {
                const QVariant id = wo->value(r, QStringLiteral("ID_WO"));
                QCOMPARE(wo->value(r, QStringLiteral("LookupDATEEND")),
                         scalar(QStringLiteral("select \"end_date\" from WO_CLOSURE where ID_WO = ?"), {id}));
                QCOMPARE(wo->value(r, QStringLiteral("calcTOTAL")).toDouble(),
                         scalar(QStringLiteral("select coalesce(SUPCOST, 0) + coalesce(OPECOST, 0) + coalesce(SPPCOST, 0) "
                                               "from WORK_ORDER where ID_WO = ?"), {id}).toDouble());
            }
            QCOMPARE(wo->rowsHeld(), list.rows);
        }

        const Store s = store(700, 2100);
        RecordSet *parts = dm->ZQuery_SPARE_PART;
        parts->open();
        QVERIFY(parts->rowsHeld() < 700);
        for (int r = 0; r < parts->recordCount(); ++r) {
            const QVariant id = parts->value(r, QStringLiteral("ID_SPP"));
            const double perRow = scalar(QStringLiteral("select coalesce(sum(QUANTITY * PRICE) / nullif(sum(QUANTITY), 0), 0) "
                                                        "from ADD_PICK where ADDPICK = 'A' and ID_SPP = ?"), {id}).toDouble();
            QVERIFY2(qAbs(parts->value(r, QStringLiteral("average_cost")).toDouble() - perRow) < 1e-9,
                     qPrintable(QStringLiteral("part %1").arg(id.toInt())));
        }
    }

    // Lookups into a set that has read only its first batch: every key is found (read by key
    // through the set's own statement), chained lookups too; a key the set's statement does not
    // give stays empty. Rows held cost well under 400 bytes.
    void lookupsIntoASetNotReadToTheEnd()
    {
        Store s = store(800, 1500);
        dm->ZQuerySPP_TYPE->open();
        dm->ZQuery_OPERATOR->open();
        RecordSet *parts = dm->ZQuery_SPARE_PART;
        parts->open();
        QVERIFY(!parts->isFullyRead());
        RecordSet *moves = dm->ZQueryADD_PICK;
        moves->open();
        for (int r = 0; r < moves->recordCount(); ++r) {
            const int part = moves->value(r, QStringLiteral("ID_SPP")).toInt();
            QCOMPARE(moves->value(r, QStringLiteral("LookupSPP_name")).toString(), s.partName.value(part));
            QCOMPARE(moves->value(r, QStringLiteral("LookupName_type")).toString(), s.typeName.value(part));
            QCOMPARE(moves->value(r, QStringLiteral("LookupOPE_name")).toString(), QStringLiteral("ANNA "));
        }
        QVERIFY(!parts->isFullyRead());   // read by key, not to the end
        // A part read again (after a movement of this desk, say) shows what it holds now, wherever
        // its row came from; a part held and one read by key alike.
        for (const int row : {0, moves->recordCount() - 1}) {
            const int part = moves->value(row, QStringLiteral("ID_SPP")).toInt();
            exec(QStringLiteral("update SPARE_PART set \"name\" = 'RINOMINATO' where ID_SPP = ?"), {part});
            parts->refreshRows(QStringLiteral("ID_SPP"), {part});
            QCOMPARE(moves->value(row, QStringLiteral("LookupSPP_name")).toString(), QStringLiteral("RINOMINATO"));
            s.partName.insert(part, QStringLiteral("RINOMINATO"));
        }
        for (int r = 0; r < moves->recordCount(); ++r)
            QCOMPARE(moves->value(r, QStringLiteral("LookupSPP_name")).toString(),
                     s.partName.value(moves->value(r, QStringLiteral("ID_SPP")).toInt()));
        // The parts of one type only: a part of the other type has no stock to show.
        RecordSet *ofType = dm->ZQuery_SPP_P;
        ofType->setParam(QStringLiteral("spp_tp"), scalar(QStringLiteral("select ID_SPPTP from SPP_TYPE where \"code\" = 'V'")));
        ofType->open();
        for (int r = 0; r < 50; ++r) {
            const int part = moves->value(r, QStringLiteral("ID_SPP")).toInt();
            QCOMPARE(moves->value(r, QStringLiteral("lookupSPPquantity")).isNull(),
                     s.typeName.value(part) != QLatin1String("VALVOLE"));
        }
        QVERIFY(moves->bytesHeld() / moves->rowsHeld() < 400);
    }

    // The filter keeps the rows whose shown text contains what is typed, ignoring case and
    // accents, with % _ and quotes as plain characters; the same in the database and in memory.
    void filter_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("codes");
        const struct { const char *name; const char *typed; QStringList codes; } cases[] = {
            {"case", "pompa", {"P1", "P2"}},
            {"accents", "CAFFE", {"CF"}},
            {"accented typed", "càffè", {"CF"}},
            {"percent", "50%", {"PC"}},
            {"underscore", "a_b", {"US"}},
            {"quote", "l'o", {"QT"}},
            {"code column", "p2", {"P2"}},
            {"nothing", "zzz", {}},
        };
        for (bool memory : {false, true})
            for (const auto &c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(c.name), memory ? "memory" : "database")))
                    << memory << QString::fromUtf8(c.typed) << c.codes;
    }
    void filter()
    {
        QFETCH(bool, inMemory);
        QFETCH(QString, typed);
        QFETCH(QStringList, codes);
        const QList<QPair<const char *, const char *>> rows = {
            {"P1", "Pompa centrifuga"}, {"P2", "POMPA SOMMERSA"}, {"CF", "Caffè macchina"}, {"PC", "Sconto 50%"},
            {"P5", "50 X"}, {"US", "A_B"}, {"UX", "AXB"}, {"QT", "L'olio"}, {"OL", "Olio"}};
        for (const auto &r : rows)
            exec(QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, ?)"),
                 {QLatin1String(r.first), QString::fromUtf8(r.second)});
        skills(300);   // more than a batch
        RecordSet *set = dm->ZQuery_SKILL;
        set->setReadWhole(inMemory);
        set->open();
        set->setView({typed, {QStringLiteral("code"), QStringLiteral("name")}, QString(), false});
        QCOMPARE(set->viewInMemory(), inMemory);
        QStringList found;
        for (int r = 0; r < set->recordCount(); ++r)
            found << set->value(r, QStringLiteral("code")).toString();
        found.sort();
        codes.sort();
        QCOMPARE(found, codes);
        QCOMPARE(set->recNo(), codes.isEmpty() ? 0 : 1);
        set->setReadWhole(false);
    }

    // A filter keeps the current row when it is among the rows found, reading on a little for
    // it; when it is not among them (the database is asked, by key), only the first rows are read.
    void filterKeepsTheCurrentRow_data()
    {
        QTest::addColumn<int>("current");   // the row before the filter
        QTest::addColumn<int>("kept");      // its row among those found (0: not there, the first is current)
        // "Abilità 2" is in 2, 20-29, 200-299 and 2000-2999: 1111 rows.
        QTest::newRow("not among the rows found") << 10 << 0;
        QTest::newRow("among them, further down") << 2500 << 1 + 10 + 100 + 501;
    }
    void filterKeepsTheCurrentRow()
    {
        QFETCH(int, current);
        QFETCH(int, kept);
        const QVector<int> keys = skills(3000);
        RecordSet *set = dm->ZQuery_SKILL;
        set->open();
        set->setRecNo(current);
        QCOMPARE(set->asInt(QStringLiteral("ID_SK")), keys.at(current - 1));
        set->setView({QStringLiteral("Abilità 2"), {QStringLiteral("name")}, QString(), false});
        if (kept == 0) {
            QCOMPARE(set->recNo(), 1);
            QCOMPARE(set->rowsHeld(), 200);   // the first rows alone
        } else {
            QCOMPARE(set->recNo(), kept);
            QCOMPARE(set->asInt(QStringLiteral("ID_SK")), keys.at(current - 1));
        }
        QVERIFY(!set->isFullyRead());
        QTRY_COMPARE(set->recordCount(), 1111);
    }

    // Numbers, days and derived columns are found as the grid shows them.
    void filterShownText_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        const struct { const char *field; const char *typed; } cases[] = {
            {"A_date", "/02/2024"}, {"QUANTITY", "2,5"}, {"time", "07:"}, {"LookupSPP_name", "ricambio 01"},
            {"LookupName_type", "pompe"}, {"CalcADDPICK", "preliev"}, {"ID_SPP", "1"}};
        for (bool memory : {false, true})
            for (const auto &c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(c.field), memory ? "memory" : "database")))
                    << memory << QString::fromLatin1(c.field) << QString::fromLatin1(c.typed);
    }
    void filterShownText()
    {
        QFETCH(bool, inMemory);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        store(120, 400);
        dm->ZQuerySPP_TYPE->open();
        dm->ZQuery_SPARE_PART->open();
        RecordSet *set = dm->ZQueryADD_PICK;
        set->setReadWhole(true);
        set->open();
        QSet<int> expected;
        const QString folded = RecordSet::foldedText(typed);
        for (int r = 0; r < set->recordCount(); ++r)
            if (RecordSet::foldedText(set->displayText(r, set->fieldIndex(field))).contains(folded))
                expected.insert(set->value(r, QStringLiteral("ID_ADDPCK")).toInt());
        QVERIFY(!expected.isEmpty());
        QVERIFY(expected.size() < set->recordCount());
        set->setReadWhole(inMemory);
        set->close();
        set->open();
        set->setView({typed, {field}, QString(), false});
        QCOMPARE(set->viewInMemory(), inMemory);
        const QVector<int> found = keysOf(set, QStringLiteral("ID_ADDPCK"));
        QCOMPARE(QSet<int>(found.begin(), found.end()), expected);
        set->setReadWhole(false);
    }

    // Sorting by each kind of column, both ways: numbers as numbers, days as days, texts
    // without regard to case, lookups by the value shown; ties by key. The same in the
    // database and in memory.
    void sort_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("descending");
        for (bool memory : {false, true})
            for (const char *field : {"ID_ADDPCK", "QUANTITY", "A_date", "time", "ADDPICK", "LookupSPP_name", "CalcADDPICK"})
                for (bool descending : {false, true})
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2, %3").arg(QLatin1String(field),
                                                                           descending ? "desc" : "asc",
                                                                           memory ? "memory" : "database")))
                        << memory << QString::fromLatin1(field) << descending;
    }
    void sort()
    {
        QFETCH(bool, inMemory);
        QFETCH(QString, field);
        QFETCH(bool, descending);
        store(60, 300);
        dm->ZQuerySPP_TYPE->open();
        dm->ZQuery_SPARE_PART->open();
        RecordSet *set = dm->ZQueryADD_PICK;
        set->setReadWhole(inMemory);
        set->open();
        const int f = set->fieldIndex(field);
        struct Row { QVariant value; int key; };
        QVector<Row> rows;
        for (int r = 0; r < set->recordCount(); ++r)
            rows.append({set->value(r, f), set->value(r, QStringLiteral("ID_ADDPCK")).toInt()});
        std::sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
            const int c = QVariant::compare(a.value, b.value) == QPartialOrdering::Less      ? -1
                        : QVariant::compare(a.value, b.value) == QPartialOrdering::Greater ? 1
                                                                                           : 0;
            if (c != 0)
                return descending ? c > 0 : c < 0;
            return a.key < b.key;
        });
        QVector<int> expected;
        for (const Row &r : rows)
            expected << r.key;
        set->setView({QString(), {}, field, descending});
        QCOMPARE(set->viewInMemory(), inMemory);
        QCOMPARE(keysOf(set, QStringLiteral("ID_ADDPCK")), expected);
        // The current row and the count follow what is shown.
        QCOMPARE(set->recordCount(), expected.size());
        set->last();
        QCOMPARE(set->asInt(QStringLiteral("ID_ADDPCK")), expected.last());
        set->clearView();
        QCOMPARE(set->asInt(QStringLiteral("ID_ADDPCK")), expected.last());   // the same row, in the list's order
        set->setReadWhole(false);
    }

    // A calculated field without an SQL form is found and sorted in memory, after a full read;
    // rows posted under a view stay shown and are written once.
    void calculatedFieldFoundInMemory()
    {
        skills(450);
        RecordSet *set = dm->ZQuery_SKILL;
        set->addCalculated(QStringLiteral("reversed"), FieldType::String, 100);
        set->setCalcHandler([](RecordSet &s, int row) {
            QString name = s.value(row, QStringLiteral("name")).toString();
            std::reverse(name.begin(), name.end());
            s.setCalculatedValue(row, QStringLiteral("reversed"), name);
        });
        set->open();
        // "Abilità 9", "Abilità 90" to "Abilità 99" read backwards: "9 àtilibA", "09 àtilibA"...
        set->setView({QStringLiteral("9 À"), {QStringLiteral("reversed")}, QStringLiteral("code"), true});
        QVERIFY(set->viewInMemory());
        QCOMPARE(keysOf(set, QStringLiteral("ID_SK")).size(), 11);
        QCOMPARE(set->value(0, QStringLiteral("code")).toString(), QStringLiteral("S0099"));
        set->insert();
        set->setValue(QStringLiteral("code"), QStringLiteral("X1"));
        set->setValue(QStringLiteral("name"), QStringLiteral("Nuova"));
        set->post();
        QCOMPARE(set->recordCount(), 12);
        QCOMPARE(set->asString(QStringLiteral("code")), QStringLiteral("X1"));
        set->clearView();
        QCOMPARE(set->recordCount(), 451);
        QCOMPARE(scalar(QStringLiteral("select count(*) from SKILL where \"code\" = 'X1'")).toInt(), 1);
    }

    // A jump to the end of a long list (last, a row number, a row painted) reads the last rows by
    // position, not the rows in between: the right rows, count, lookups and calculated fields; a
    // row among them is found without reading on; moving up into the rows not read reads them in
    // order and the list ends whole, on the same row.
    void jumpToTheEnd_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("last") << "last";
        QTest::newRow("row number") << "row number";
        QTest::newRow("row painted") << "value";
    }
    void jumpToTheEnd()
    {
        QFETCH(QString, how);
        RecordSet::setTailGap(300);
        const Store s = store(600, 2500);
        dm->ZQuerySPP_TYPE->open();
        dm->ZQuery_OPERATOR->open();
        dm->ZQuery_SPARE_PART->open();
        const QVector<int> keys = column(QStringLiteral("select ID_ADDPCK from ADD_PICK order by \"A_date\", ID_ADDPCK"));
        RecordSet *moves = dm->ZQueryADD_PICK;
        moves->setSql(QStringLiteral("select * from ADD_PICK order by \"A_date\", ID_ADDPCK"));
        moves->open();
        if (how == QLatin1String("last"))
            moves->last();
        else if (how == QLatin1String("row number"))
            moves->setRecNo(2490);
        else
            moves->value(2499, QStringLiteral("ID_ADDPCK"));
        QVERIFY(moves->rowsHeld() < 500);
        QVERIFY(moves->tailRows() > 0 && moves->tailRows() <= 200);
        QCOMPARE(moves->recordCount(), 2500);
        if (how == QLatin1String("last"))
            QVERIFY(moves->eof() && moves->recNo() == 2500);
        if (how == QLatin1String("row number"))
            QCOMPARE(moves->asInt(QStringLiteral("ID_ADDPCK")), keys.at(2489));
        const int from = moves->recordCount() - moves->tailRows();
        for (int r = from; r < 2500; ++r) {
            const int id = moves->value(r, QStringLiteral("ID_ADDPCK")).toInt();
            QCOMPARE(id, keys.at(r));
            const int part = s.partOfMove.value(id);
            QCOMPARE(moves->value(r, QStringLiteral("LookupSPP_name")).toString(), s.partName.value(part));
            QCOMPARE(moves->value(r, QStringLiteral("LookupName_type")).toString(), s.typeName.value(part));
            QCOMPARE(moves->value(r, QStringLiteral("CalcADDPICK")).toString(),
                     moves->value(r, QStringLiteral("ADDPICK")).toString() == QLatin1String("A") ? QStringLiteral("Inserimento")
                                                                                               : QStringLiteral("Prelievo"));
        }
        QVERIFY(moves->locate(QStringLiteral("ID_ADDPCK"), keys.at(2400)));
        QCOMPARE(moves->recNo(), 2401);
        QVERIFY(moves->rowsHeld() < 500);

        // Moving up a little from the last rows reads more of them by position, on the same row.
        QCOMPARE(moves->value(from - 1, QStringLiteral("ID_ADDPCK")).toInt(), keys.at(from - 1));
        QVERIFY(moves->tailRows() > 2500 - from);
        QVERIFY(moves->rowsHeld() < 500);
        QCOMPARE(moves->recordCount(), 2500);
        QCOMPARE(moves->asInt(QStringLiteral("ID_ADDPCK")), keys.at(2400));
        for (int r = moves->recordCount() - moves->tailRows(); r < 2500; ++r)
            QCOMPARE(moves->value(r, QStringLiteral("ID_ADDPCK")).toInt(), keys.at(r));
        // Near the rows read in order, it reads on in order; on to the end, the list is whole.
        QCOMPARE(moves->value(450, QStringLiteral("ID_ADDPCK")).toInt(), keys.at(450));
        QVERIFY(moves->tailRows() > 0);
        moves->fetchAll();
        QCOMPARE(moves->tailRows(), 0);
        QVERIFY(moves->isFullyRead());
        QCOMPARE(keysOf(moves, QStringLiteral("ID_ADDPCK")), keys);
        QCOMPARE(moves->asInt(QStringLiteral("ID_ADDPCK")), keys.at(2400));
        QCOMPARE(moves->recNo(), 2401);

        // A prepare handler serves the last rows as one batch: the average price of each part.
        RecordSet *parts = dm->ZQuery_SPARE_PART;
        parts->close();
        parts->open();
        parts->last();
        QVERIFY(parts->tailRows() > 0 && parts->rowsHeld() < 300);
        for (int r = parts->recordCount() - parts->tailRows(); r < parts->recordCount(); ++r) {
            const QVariant id = parts->value(r, QStringLiteral("ID_SPP"));
            const double perRow = scalar(QStringLiteral("select coalesce(sum(QUANTITY * PRICE) / nullif(sum(QUANTITY), 0), 0) "
                                                        "from ADD_PICK where ADDPICK = 'A' and ID_SPP = ?"), {id}).toDouble();
            QVERIFY2(qAbs(parts->value(r, QStringLiteral("average_cost")).toDouble() - perRow) < 1e-9,
                     qPrintable(QStringLiteral("part %1").arg(id.toInt())));
        }
    }

    // Rows written after the jump, before the rows in between are read: reading on to the end
    // leaves every row once, the count right, and the current row on its row.
    void rowsChangedAfterTheJump_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("row inserted") << "insert";
        QTest::newRow("row deleted in between") << "delete between";
        QTest::newRow("row deleted among the last") << "delete last";
        QTest::newRow("commit") << "commit";
    }
    void rowsChangedAfterTheJump()
    {
        QFETCH(QString, what);
        RecordSet::setTailGap(300);
        const QVector<int> keys = skills(1500);
        dm->commit();
        RecordSet *set = dm->ZQuery_SKILL;
        set->open();
        set->last();
        QVERIFY(set->tailRows() > 0 && set->rowsHeld() < 500);
        QCOMPARE(set->asInt(QStringLiteral("ID_SK")), keys.last());
        QSignalSpy counted(set, &RecordSet::countChanged);
        if (what == QLatin1String("insert"))
            exec(QStringLiteral("insert into SKILL (\"code\", \"name\") values ('NEW', 'Nuova')"));
        if (what == QLatin1String("delete between"))
            exec(QStringLiteral("delete from SKILL where ID_SK = ?"), {keys.at(700)});
        if (what == QLatin1String("delete last"))
            exec(QStringLiteral("delete from SKILL where ID_SK = ?"), {keys.at(1400)});
        if (what == QLatin1String("commit"))
            dm->commit();
        set->fetchAll();
        const QVector<int> read = keysOf(set, QStringLiteral("ID_SK"));
        QVERIFY(unique(read));
        QCOMPARE(read, column(QStringLiteral("select ID_SK from SKILL")));
        QCOMPARE(set->recordCount(), read.size());
        QCOMPARE(set->tailRows(), 0);
        QCOMPARE(set->asInt(QStringLiteral("ID_SK")), keys.last());
        QCOMPARE(set->recNo(), int(read.indexOf(keys.last())) + 1);
        QCOMPARE(counted.isEmpty(), read.size() == 1500);
    }

    // A row among the last rows read by position is edited, deleted or has a row inserted before
    // it: for an edit or a delete the list is read to the end first, for an insert it is not; the
    // write lands on the right row, the current row stays where it belongs, and reading the list
    // through afterwards shows the new row where it was typed, once.
    void writeAmongTheLastRows_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("edit") << "edit";
        QTest::newRow("delete") << "delete";
        QTest::newRow("insert") << "insert";
        QTest::newRow("insert, then pages up") << "insert up";
        QTest::newRow("insert, the rows above read while it is typed") << "insert read";
    }
    void writeAmongTheLastRows()
    {
        QFETCH(QString, what);
        RecordSet::setTailGap(300);
        QVector<int> keys = skills(1000);
        RecordSet *set = dm->ZQuery_SKILL;
        set->open();
        set->setRecNo(990);
        QVERIFY(set->tailRows() > 0 && set->rowsHeld() < 500);
        const RecordSet::Bookmark mark = set->bookmark();
        QCOMPARE(mark.keys.value(0).toInt(), keys.at(989));
        int current = keys.at(989);
        if (what == QLatin1String("edit")) {
            set->edit();
            set->setValue(QStringLiteral("name"), QStringLiteral("Cambiata"));
            set->post();
            QCOMPARE(scalar(QStringLiteral("select \"name\" from SKILL where ID_SK = ?"), {current}).toString(),
                     QStringLiteral("Cambiata"));
        } else if (what == QLatin1String("delete")) {
            set->remove();
            keys.removeAt(989);
            current = keys.at(989);
        } else {   // an insert
            set->insert();
            set->setValue(QStringLiteral("code"), QStringLiteral("NEW"));
            if (what == QLatin1String("insert read")) {
                // A grid scrolled up meanwhile: the rows read in order stop where the last rows begin.
                QCOMPARE(set->value(700, QStringLiteral("ID_SK")).toInt(), keys.at(700));
                QCOMPARE(set->state(), RecordSet::Insert);
                QCOMPARE(set->recNo(), 990);
                QVERIFY(set->tailRows() > 0);
            }
            set->setValue(QStringLiteral("name"), QStringLiteral("Nuova"));
            set->post();
            current = set->asInt(QStringLiteral("ID_SK"));
            keys.insert(989, current);
            QVERIFY(!set->isFullyRead());
            QVERIFY(set->tailRows() > 0);
            QVERIFY(set->rowsHeld() < (what == QLatin1String("insert read") ? 800 : 500));
            QCOMPARE(set->recordCount(), 1001);
            QCOMPARE(set->recNo(), 990);
            QCOMPARE(scalar(QStringLiteral("select \"name\" from SKILL where ID_SK = ?"), {current}).toString(),
                     QStringLiteral("Nuova"));
            if (what == QLatin1String("insert up")) {
                // Up past the last rows read: they are read again by position, the new row among them.
                set->setRecNo(700);
                QCOMPARE(set->asInt(QStringLiteral("ID_SK")), keys.at(699));
                QVERIFY(set->tailRows() > 300 && set->rowsHeld() < 500);
                QCOMPARE(set->recordCount(), 1001);
                QCOMPARE(set->value(989, QStringLiteral("ID_SK")).toInt(), current);
                set->setRecNo(990);
            }
        }
        QCOMPARE(keysOf(set, QStringLiteral("ID_SK")), keys);
        QVERIFY(set->isFullyRead());
        QCOMPARE(set->tailRows(), 0);
        QCOMPARE(set->recNo(), 990);
        QCOMPARE(set->asInt(QStringLiteral("ID_SK")), current);
        set->gotoBookmark(mark);
        QCOMPARE(set->asInt(QStringLiteral("ID_SK")), what == QLatin1String("delete") ? keys.at(989) : mark.keys.value(0).toInt());
    }

    // The jump reads by position only a statement it can nest and a list read in order: a view
    // in the database is nested too; a WITH statement or a view in memory reads to the end.
    void jumpOnlyWhereRowsHavePositions_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sortField");
        QTest::addColumn<bool>("byPosition");
        QTest::addColumn<QString>("plain");
        QTest::newRow("view in the database") << "select * from SKILL" << "code" << true
                                              << "select ID_SK from SKILL where \"name\" containing '1' order by \"code\"";
        QTest::newRow("view in memory") << "select * from SKILL" << "reversed" << false << "";
        QTest::newRow("with") << "with s as (select * from SKILL) select * from s" << "" << false
                              << "select ID_SK from SKILL";
    }
    void jumpOnlyWhereRowsHavePositions()
    {
        QFETCH(QString, sql);
        QFETCH(QString, sortField);
        QFETCH(bool, byPosition);
        QFETCH(QString, plain);
        RecordSet::setTailGap(100);
        skills(1500);
        RecordSet *set = dm->ZQuery_SKILL;
        set->addCalculated(QStringLiteral("reversed"), FieldType::String, 100);
        set->setCalcHandler([](RecordSet &s, int row) {
            QString name = s.value(row, QStringLiteral("name")).toString();
            std::reverse(name.begin(), name.end());
            s.setCalculatedValue(row, QStringLiteral("reversed"), name);
        });
        set->setSql(sql);
        set->open();
        if (!sortField.isEmpty())
            set->setView({QStringLiteral("1"), {QStringLiteral("name")}, sortField, false});
        set->last();
        QCOMPARE(set->tailRows() > 0, byPosition);
        QCOMPARE(set->isFullyRead(), !byPosition);
        if (!plain.isEmpty()) {
            const QVector<int> keys = column(plain);
            QCOMPARE(set->recordCount(), keys.size());
            QCOMPARE(set->asInt(QStringLiteral("ID_SK")), keys.last());
            QCOMPARE(set->value(set->recordCount() - 150, QStringLiteral("ID_SK")).toInt(), keys.at(keys.size() - 150));
        }
        QCOMPARE(set->recNo(), set->recordCount());
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
