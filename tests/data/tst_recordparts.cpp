// The parts of a record set alone, without the record set around them: the reader's policy with
// a host of its own (batches calculated once each, the last rows read apart, a row being typed
// among them keeping them), the view builder's three statements agreeing with each other and
// its choice between the database and memory, and the editor's stale-row check.

#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/RecordEditor.h"
#include "data/RecordReader.h"
#include "data/RecordView.h"
#include "data/TableCatalogue.h"

#include <QTest>

#include <memory>

namespace {

// A host that only watches: no current row unless told, the rows read recorded.
class WatchingHost : public RecordReader::Host {
public:
    RecordReader *reader = nullptr;
    QVector<QPair<int, int>> batches;   // [begin, end) in the order read
    int editing = -1;
    void rowsRead(int begin, int end) override { batches.append({begin, end}); }
    void countChanged() override {}
    QVariant shownValue(int row, int field) const override { return reader->heldValue(row, field); }
    int currentRow() const override { return editing; }
    int editingRow() const override { return editing; }
    void keepCurrent(const RecordReader::Mark &) override {}
};

} // namespace

class TestRecordParts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TDataModule1> dm;
    RecordFields skill;

    Connection &db() { return dm->ZConnection(); }
    // `count` skills "S0001".. named "Abilità n", in key order.
    QVector<int> skills(int count)
    {
        QVector<int> keys;
        Query insert(db(), QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, ?) returning ID_SK"));
        for (int i = 1; i <= count; ++i) {
            insert.bind(0, QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')));
            insert.bind(1, QStringLiteral("Abilità %1").arg(i));
            keys << insert.scalar().toInt();
        }
        return keys;
    }
    int rowsOf(const QString &sql, const SqlParams &params)
    {
        Cursor cursor(db());
        cursor.open(sql, params);
        int rows = 0;
        while (cursor.next())
            ++rows;
        return rows;
    }
    QVariant scalarOf(const QString &sql, const SqlParams &params, const QVariant &key = QVariant())
    {
        Query q(db(), sql);
        const QStringList names = q.parameterNames();
        for (const auto &p : params)
            if (names.contains(p.first))
                q.bind(p.first, p.second);
        if (key.isValid())
            q.bind(QStringLiteral("KEEP_KEY"), key);
        return q.scalar();
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init()
    {
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(TestDatabase::fresh());
        skill = RecordFields();
        skill.setColumns(*TableCatalogue::table(QStringLiteral("SKILL")), {});
    }
    void cleanup()
    {
        dm.reset();
        RecordReader::setTailGap(RecordReader::DefaultTailGap);
    }

    // Reading on, jumping near the end and reading across the gap, each row read in order given
    // to the host once, in batches that follow each other; a row being typed among the last rows
    // held apart keeps them: reading on stops where they begin.
    void readerAlone_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("typing");   // among the last rows, then everything asked for
        QTest::addColumn<int>("heldAfterAsking");
        QTest::addColumn<int>("tailAfterAsking");
        QTest::addColumn<int>("heldAtTheEnd");
        QTest::addColumn<int>("tailAtTheEnd");
        QTest::newRow("first batch") << 20000 << 0 << false << 200 << 0 << 1000 << 0;
        QTest::newRow("read on in order") << 20000 << 650 << false << 651 << 0 << 1000 << 0;
        QTest::newRow("near the end, in order") << 20000 << 990 << false << 991 << 0 << 1000 << 0;
        QTest::newRow("far beyond: the last rows") << 100 << 990 << false << 200 << 200 << 1000 << 0;
        QTest::newRow("typing among the last rows") << 100 << 990 << true << 200 << 200 << 800 << 200;
    }
    void readerAlone()
    {
        QFETCH(int, gap);
        QFETCH(int, asked);
        QFETCH(bool, typing);
        QFETCH(int, heldAfterAsking);
        QFETCH(int, tailAfterAsking);
        QFETCH(int, heldAtTheEnd);
        QFETCH(int, tailAtTheEnd);
        const QVector<int> keys = skills(1000);
        RecordReader::setTailGap(gap);
        QObject asker;
        WatchingHost host;
        RecordReader reader(db(), skill, host, &asker);
        host.reader = &reader;
        reader.setColumns(skill.storedColumns());
        RecordView view(skill);
        reader.start(view.build(QStringLiteral("select * from SKILL order by ID_SK"), {}, false), false);
        QCOMPARE(reader.recordCount(), 1000);   // counted at once: this transaction wrote the rows
        const int key = skill.indexOf(QStringLiteral("ID_SK"));
        QVERIFY(reader.ensureRow(asked));
        QCOMPARE(reader.heldValue(asked, key).toInt(), keys.at(asked));
        QCOMPARE(reader.rowsHeld(), heldAfterAsking);   // up to the row asked for, at least a batch
        QCOMPARE(reader.tailRows(), tailAfterAsking);
        if (typing)
            host.editing = reader.tailStart() + 1;
        reader.fetchAll();
        QCOMPARE(reader.rowsHeld(), heldAtTheEnd);
        QCOMPARE(reader.tailRows(), tailAtTheEnd);
        QCOMPARE(reader.recordCount(), 1000);
        // The rows read in order went to the host once each, batch after batch (the last rows
        // read apart went once too, as one batch of their own).
        int next = 0;
        int apart = 0;
        for (const auto &batch : std::as_const(host.batches)) {
            if (tailAfterAsking > 0 && batch.first == 1000 - tailAfterAsking && next != batch.first) {
                ++apart;
                continue;
            }
            QCOMPARE(batch.first, next);
            QVERIFY(batch.second > batch.first);
            next = batch.second;
        }
        QCOMPARE(apart, tailAfterAsking > 0 ? 1 : 0);
        QCOMPARE(next, heldAtTheEnd);
        for (int r = 0; r < reader.recordCount(); ++r)
            QCOMPARE(reader.heldValue(r, key).toInt(), keys.at(r));
    }

    // Where a view runs, and, when the database runs it, the count and the probe of one row by
    // key say what the rows themselves say.
    void viewBuilderAlone_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("inMemory");
        QTest::addColumn<int>("rows");   // under the view, when the database runs it
        const QString all = QStringLiteral("select * from SKILL");
        QTest::newRow("column, case and accents aside") << all << "ABILITA 1" << "name" << "" << false << false << 11;
        QTest::newRow("calculated field with its SQL") << all << "s0001 abil" << "LABEL" << "LABEL" << false << false << 1;
        QTest::newRow("sort only") << all << "" << "" << "code" << false << false << 50;
        QTest::newRow("calculated field without SQL") << all << "1" << "FREE" << "" << false << true << 0;
        QTest::newRow("sort without SQL") << all << "" << "" << "FREE" << false << true << 0;
        QTest::newRow("read whole") << all << "1" << "name" << "" << true << true << 0;
        QTest::newRow("statement with WITH") << "with s as (select * from SKILL) select * from s" << "1" << "name" << ""
                                             << false << true << 0;
        QTest::newRow("no view") << all << "" << "" << "" << false << false << 50;
    }
    void viewBuilderAlone()
    {
        QFETCH(QString, sql);
        QFETCH(QString, filter);
        QFETCH(QString, field);
        QFETCH(QString, sort);
        QFETCH(bool, whole);
        QFETCH(bool, inMemory);
        QFETCH(int, rows);
        const QVector<int> keys = skills(50);
        FieldDef label;
        label.name = QStringLiteral("LABEL");
        label.kind = FieldKind::Calculated;
        label.size = 220;
        label.sql = QStringLiteral("{code} || ' ' || {name}");
        skill.add(label);
        FieldDef free = label;
        free.name = QStringLiteral("FREE");
        free.sql.clear();
        skill.add(free);
        RecordView view(skill);
        view.setSpec({filter, field.isEmpty() ? QStringList() : QStringList{field}, sort, false});
        QCOMPARE(view.needsMemory(sql, whole), inMemory);
        const RecordStatement s = view.build(sql, {}, whole);
        QCOMPARE(s.nestable, RecordView::nestable(sql));
        if (inMemory) {
            QCOMPARE(s.sql, sql);   // the rows as they are: the view is made among them
            return;
        }
        QCOMPARE(rowsOf(s.sql, s.params), rows);
        QCOMPARE(scalarOf(s.count, s.params).toInt(), rows);
        // The probe finds a row shown, and not one the filter leaves out.
        Cursor shown(db());
        shown.open(s.sql, s.params);
        QVERIFY(shown.next());
        QCOMPARE(scalarOf(s.probe, s.params, shown.value(shown.columnIndex(QStringLiteral("ID_SK")))).toInt(), 1);
        if (rows < keys.size())
            QVERIFY(scalarOf(s.probe, s.params, keys.at(1)).isNull());   // "Abilità 2": left out by both filters
    }

    // A modify or a delete writes only the row as it was read: a row another desk changed or
    // deleted since is left alone, with the message that says which; a null read is still null.
    void editorStaleRow_data()
    {
        QTest::addColumn<QString>("meanwhile");   // what another desk did
        QTest::addColumn<bool>("modifying");
        QTest::addColumn<QString>("refused");     // empty: written
        QTest::newRow("modify, untouched") << "" << true << "";
        QTest::newRow("modify, null read still null") << "update SKILL set \"description\" = null" << true << "";
        QTest::newRow("modify, changed") << "update SKILL set \"description\" = 'altro'" << true << "è stato modificato";
        QTest::newRow("modify, deleted") << "delete from SKILL" << true << "è stato eliminato";
        QTest::newRow("delete, untouched") << "" << false << "";
        QTest::newRow("delete, changed") << "update SKILL set \"name\" = 'altro'" << false << "è stato modificato";
        QTest::newRow("delete, deleted") << "delete from SKILL" << false << "è stato eliminato";
    }
    void editorStaleRow()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, modifying);
        QFETCH(QString, refused);
        const UpdateSql update = UpdateSql::forTable(QStringLiteral("skill"), *skill.table());
        RecordEditor editor(db(), skill);
        editor.setUpdateSql(&update);
        QVector<QVariant> row(skill.count());
        row[skill.indexOf(QStringLiteral("code"))] = QStringLiteral("MEC");
        row[skill.indexOf(QStringLiteral("name"))] = QStringLiteral("Meccanica");
        const auto returned = editor.insert(row);
        QCOMPARE(returned.size(), 1);   // the key the database gave
        QCOMPARE(returned.first().first, skill.indexOf(QStringLiteral("ID_SK")));
        row[returned.first().first] = returned.first().second;
        if (!meanwhile.isEmpty())
            Query(db(), meanwhile).exec();
        editor.begin(row);
        QVector<QVariant> typed = row;
        typed[skill.indexOf(QStringLiteral("name"))] = QStringLiteral("Meccanica generale");
        QString message;
        try {
            if (modifying)
                editor.modify(typed);
            else
                editor.remove(row);
        } catch (const DbError &e) {
            message = e.text();
        }
        Query left(db(), QStringLiteral("select count(*) from SKILL where \"name\" = 'Meccanica generale'"));
        if (refused.isEmpty()) {
            QCOMPARE(message, QString());
            QCOMPARE(left.scalar().toInt(), modifying ? 1 : 0);
            QCOMPARE(Query(db(), QStringLiteral("select count(*) from SKILL")).scalar().toInt(), modifying ? 1 : 0);
        } else {
            QVERIFY2(message.contains(refused), qPrintable(message));
            QVERIFY(message.contains(modifying ? QStringLiteral("non sono state salvate") : QStringLiteral("non è stato eliminato")));
            QCOMPARE(left.scalar().toInt(), 0);   // the other desk's row left as it is
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordParts)
#include "tst_recordparts.moc"
