// The data layer against a real embedded Firebird database: keys, transactions, update
// statements, lookups, calculated fields and failures.

#include "support/Sql.h"
#include "support/TestClock.h"
#include "support/TestDatabase.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DatabaseSchema.h"
#include "data/DbError.h"
#include "data/DbErrorText.h"
#include "data/OwnTables.h"
#include "data/RecordSet.h"
#include "data/SafeSums.h"
#include "data/Savepoint.h"
#include "data/TableCatalogue.h"
#include "data/Settings.h"
#include "data/StoreStatistics.h"
#include "data/TypedInput.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Amounts = QList<QPair<double, int>>;   // money amounts, each with how many times it comes

using Sql::scalar;

// Qt Test runs the private slots one by one against an embedded database: init() gives every test
// function, and every row of its data table, a fresh database and a new data module, and cleanup()
// takes the module away. A test usually fills tables by plain SQL through exec() and scalar(), or
// by posting to a record set, then compares what the record sets show with what SQL reads back.
// Both ways share the module's connection and its open transaction, so a test that cares about
// committed data opens a second Connection with the same settings. Slots ending in _data only fill
// the table that the slot of the same name fetches from.
class TestData : public QObject {
    Q_OBJECT

private:
    // Replaced by init() and emptied by cleanup(), so a RecordSet pointer taken from it must not
    // outlive the test function that took it.
    std::unique_ptr<TDataModule1> dm;
    // Kept beside the module so that a test can open a second connection to the same database, or
    // alter a copy to make a connection that must fail.
    ConnectionSettings settings;

    // Runs one statement in the connection's current transaction without committing it, and
    // returns the number of rows touched. A DbError from a refused statement passes through to the
    // caller; the savepoint and refusal tests rely on catching it.
    int exec(Connection &c, const QString &sql, const QVariantList &params = {})
    {
        Query q(c, sql);
        // Parameters are numbered from 0 in the order of the list, whether the SQL writes them as
        // ? or as :NAME. With the default empty list nothing is bound.
        for (int i = 0; i < params.size(); ++i)
            q.bind(i, params.at(i));
        q.exec();
        return q.rowsAffected();
    }
    // Inserts through the record set rather than by SQL, so each caller also exercises insert(),
    // post() and the reading back of the new key. The set stays open and stands on the new row,
    // which lets callers go straight on to edit(). The row is not committed.
    int addSkill(const QString &code, const QString &name = QStringLiteral("Meccanico"))
    {
        RecordSet *s = dm->ZQuery_SKILL;
        // Only a closed set is opened: a second call in the same test adds to the rows already
        // held instead of reading the list again.
        if (!s->isActive())
            s->open();
        s->insert();
        s->setValue(QStringLiteral("code"), code);
        s->setValue(QStringLiteral("name"), name);
        s->post();
        return s->asInt(QStringLiteral("ID_SK"));
    }
    // Goes past the record set with plain SQL, so a test that wants to see the operator in
    // ZQuery_OPERATOR has to open that set afterwards. The surname is a QVariant so that a null
    // one can be stored. The code is the first three letters plus a counter, so two operators of
    // the same name still differ: "Mario" on the first call gives "Mar1", "Luca" on the next
    // "Luc2".
    int addOperator(int skill, const QString &first, const QVariant &second, double rate = 20.0)
    {
        return scalar(dm->ZConnection(),
                      QStringLiteral("insert into OPERATOR (\"first_name\", \"second_name\", \"code\", \"hourly_cost\", "
                                     "\"extra_cost\", ID_SK) values (?, ?, ?, ?, ?, ?) returning ID_OP"),
                      {first, second, first.left(3) + QString::number(qrand()), rate, rate * 1.5, skill})
            .toInt();
    }
    // A plain counter, nothing random: 1, 2, 3 and so on. Being static it runs on across the tests
    // of one process, so the number itself depends on which tests ran before and no test should
    // expect a certain one.
    int qrand() { static int n = 0; return ++n; }
    // The codes of the specialisations, in order, joined by blanks.
    QString skillCodes(Connection &c)
    {
        // Sorting by the code makes the joined text independent of the order of insertion. Rows
        // added as BEFORE and then AFTER come out as "AFTER BEFORE".
        Query q(c, QStringLiteral("select \"code\" from SKILL order by 1"));
        q.exec();
        QStringList codes;
        while (q.next())
            codes << q.value(0).toString();
        return codes.join(QLatin1Char(' '));
    }

private slots:
    // Qt Test calls this once, ahead of the first init(), so the environment is in place before a
    // database or a data module is made.
    void initTestCase() { TestDatabase::setUpEnvironment(); }

    // Called before each test function and again before each row of a data table, so rows cannot
    // see what an earlier row wrote. The settings have to come first because the module connects
    // with them. Tests count on empty tables here, for example when they expect exactly two skills
    // after adding two.
    void init()
    {
        settings = TestDatabase::fresh();
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(settings);
    }
    // Qt Test calls this after a failed check too, so the module and its connection are gone
    // before init() asks for the next database.
    void cleanup() { dm.reset(); }

    // Checks both directions: every column the database has must be known to the catalogue, and
    // the equal counts at the end then rule out a catalogue column that the database lacks.
    void catalogueMatchesDatabase()
    {
        Connection &c = dm->ZConnection();
        for (const TableDef &t : TableCatalogue::tables()) {
            // RDB$RELATION_FIELDS lists the columns of a table, while the type and length stand in
            // the domain behind each column in RDB$FIELDS, hence the join. The system tables pad
            // names with blanks, so without trim() the lookup by name would be given the padding
            // too.
            Query q(c, QStringLiteral("select trim(f.RDB$FIELD_NAME), f.RDB$NULL_FLAG, d.RDB$FIELD_TYPE, "
                                      "d.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS f join RDB$FIELDS d "
                                      "on d.RDB$FIELD_NAME = f.RDB$FIELD_SOURCE where f.RDB$RELATION_NAME = :T"));
            q.bind(QStringLiteral("T"), t.name).exec();
            int count = 0;
            while (q.next()) {
                ++count;
                const ColumnDef *col = t.column(q.value(0).toString());
                QVERIFY2(col, qPrintable(t.name + "." + q.value(0).toString()));
                // The flag is 1 for a NOT NULL column and usually null otherwise. A null reads as
                // 0 through toInt(), so it counts as not required.
                QCOMPARE(q.value(1).toInt() == 1, col->required);
                static const QHash<int, FieldType> types = {{8, FieldType::Integer}, {27, FieldType::Double},
                                                            {37, FieldType::String}, {12, FieldType::Date},
                                                            {13, FieldType::Time}};
                // A type code missing from the map becomes FieldType(-1). With the map's plain
                // default it would turn into the enumerator of value 0 and could pass for a real
                // match.
                QCOMPARE(types.value(q.value(2).toInt(), FieldType(-1)), col->type);
                // The length is the one in characters, not bytes, so it can be compared with the
                // catalogue size whatever the character set. It has a meaning only for text
                // columns.
                if (col->type == FieldType::String)
                    QCOMPARE(q.value(3).toInt(), col->size);
            }
            QCOMPARE(count, t.columns.size());
        }
        // The loop looks only at tables the catalogue lists, so a table dropped from the catalogue
        // would go unnoticed there. This number has to change together with the catalogue.
        QCOMPARE(TableCatalogue::tables().size(), 24);
    }

    // The data module goes with every record set made on it, the areas' own too (the due list's,
    // made by the maintenance area), before the connection they read through: a cursor that
    // took itself off the freed connection's list of cursors crashed the program at its end now
    // and then (found by the AddressSanitizer build).
    void recordSetsGoBeforeTheirConnection()
    {
        addSkill(QStringLiteral("MEC"));
        // Passing the data module as the last argument makes it the owner, as for sets made
        // outside the module. Nothing here deletes the set by hand.
        auto *own = new RecordSet(dm->ZConnection(), QStringLiteral("ZQueryOwnSkills"), QStringLiteral("select * from SKILL"),
                                  dm.get());
        own->setColumns(*TableCatalogue::table(QStringLiteral("SKILL")));
        // The set has to be open with a row read, so that the module is taken down while the set
        // is in use and not merely constructed.
        own->open();
        QCOMPARE(own->recordCount(), 1);
        // A QPointer turns null when its object is destroyed, so it can be asked afterwards
        // whether the set went with the module without touching freed memory.
        const QPointer<RecordSet> gone(own);
        // The cleanup() that follows finds an empty pointer, and resetting that does nothing.
        dm.reset();
        QVERIFY(gone.isNull());
    }

    // The connection's watcher is consulted on the thread that set it alone: the count of a long
    // list, on the counter's own attachment and thread, never reaches it. A statement that
    // answers at once only paces; one that is late is waited for there (the call runs on the
    // connection's call thread meanwhile), told as reading, and answered once.
    void watcherHearsItsOwnThreadAlone()
    {
        // Counts each kind of callback and collects the threads they came on. A single call from
        // the counting thread or from the connection's call thread would leave a second entry in
        // the set.
        struct Recorder : Connection::Watcher {
            int paces = 0, waits = 0, answers = 0;
            qint64 lastElapsed = 0;
            // Starts with the value that is not expected, so the later check for Reading passes
            // only if waiting() really delivered it.
            Connection::Activity activity = Connection::Activity::Writing;
            QSet<QThread *> threads;
            void pace(Connection &) override
            {
                ++paces;
                threads << QThread::currentThread();
            }
            int waiting(Connection &, const Connection::Wait &wait) override
            {
                ++waits;
                lastElapsed = wait.elapsedMs;
                activity = wait.activity;
                threads << QThread::currentThread();
                return 10;
            }
            void answered(Connection &) override
            {
                ++answers;
                threads << QThread::currentThread();
            }
        } recorder;
        {
            Query insert(dm->ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, 'N')"));
            // 700 rows are more than the first read takes in (200, as the next test uses), so
            // open() cannot know the total and has to leave the counting to the other attachment.
            for (int i = 1; i <= 700; ++i)
                insert.bind(0, QStringLiteral("S%1").arg(i)).exec();
        }
        // The count runs on an attachment of its own, which sees committed rows only. Without the
        // commit it would not find these 700.
        dm->commit();
        dm->ZConnection().setWatcher(&recorder);
        // The recorder is local and the connection lives on until cleanup(), so the watcher has to
        // be taken off on every way out, including the early return of a failed check. The guard
        // is declared after the recorder and therefore runs before the recorder is destroyed.
        auto restore = qScopeGuard([this] { dm->ZConnection().setWatcher(nullptr); });
        RecordSet *set = dm->ZQuery_SKILL;
        set->open();
        // Holds only because the count cannot be delivered before the event loop turns;
        // QTRY_VERIFY below turns it repeatedly until the count arrives or its time limit passes.
        QVERIFY(!set->isCounted());
        QTRY_VERIFY(set->isCounted());   // counted away from here
        QCOMPARE(set->recordCount(), 700);
        QVERIFY(recorder.paces > 0);
        // Opening and reading the list answered quickly, so up to here the watcher was only paced.
        // The two zeros also give the late call below a known starting point.
        QCOMPARE(recorder.waits, 0);
        QCOMPARE(recorder.answers, 0);
        // Crossing RDB$TYPES with itself and with fifty further rows gives a count that takes long
        // on a database without data of its own. It has to run longer than Connection::LateMs, or
        // the waiting checks below would have nothing to see.
        const QVariant rows = Query(dm->ZConnection(),
                                    QStringLiteral("select count(*) from RDB$TYPES a, RDB$TYPES b, "
                                                   "(select first 50 1 x from RDB$TYPES) c"))
                                  .scalar();
        QVERIFY(rows.toLongLong() > 0);
        QVERIFY(recorder.waits > 0);
        QVERIFY(recorder.lastElapsed >= Connection::LateMs);
        QCOMPARE(recorder.activity, Connection::Activity::Reading);
        // One late call may bring many calls of waiting() but exactly one of answered(), which is
        // what lets a watcher pair the end of a wait with its beginning.
        QCOMPARE(recorder.answers, 1);
        // Covers the paces of the quick statements as well as the waits. The set holds this one
        // thread although the count and the late call themselves ran on others.
        QCOMPARE(recorder.threads, QSet<QThread *>{QThread::currentThread()});
    }

    // The windows draw while a call is late; a count that comes meanwhile waits until the call is
    // back: delivered then, it would read on the connection whose call is still out (a list read to
    // its counted end asks the database whether the end is there).
    void aCountWaitsForALateCall()
    {
        {
            Query insert(dm->ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, 'N')"));
            for (int i = 1; i <= 200; ++i)   // as many as the first read: the count ends the reading
                insert.bind(0, QStringLiteral("S%1").arg(i)).exec();
        }
        dm->commit();
        RecordSet *set = dm->ZQuery_SKILL;
        // Stands in for the windows: each wait lets events through, which is the moment a finished
        // count could slip in while the connection's call is still out.
        struct Drawing : Connection::Watcher {
            RecordSet *set = nullptr;
            int waits = 0;
            bool countedMeanwhile = false;
            void pace(Connection &) override {}
            int waiting(Connection &, const Connection::Wait &) override
            {
                ++waits;
                QCoreApplication::processEvents();   // as the windows draw
                // Once true the flag stays true, so a count that arrived during one of many waits
                // is still known at the end.
                countedMeanwhile = countedMeanwhile || set->isCounted();
                return 10;
            }
            void answered(Connection &) override {}
        } drawing;
        drawing.set = set;
        dm->ZConnection().setWatcher(&drawing);
        auto restore = qScopeGuard([this] { dm->ZConnection().setWatcher(nullptr); });
        // The order matters: the list is opened first so that its count is under way, and only
        // then does the late call start. With the call first there would be no count waiting to be
        // delivered.
        set->open();
        QVERIFY(!set->isCounted());
        QVERIFY(Query(dm->ZConnection(), QStringLiteral("select count(*) from RDB$TYPES a, RDB$TYPES b, "
                                                        "(select first 50 1 x from RDB$TYPES) c"))
                    .scalar()
                    .toLongLong() > 0);
        QVERIFY(!drawing.countedMeanwhile);
        // At least two waits mean that events were let through repeatedly during the call. With
        // none, the check above would pass without proving anything.
        QVERIFY(drawing.waits > 1);
        QTRY_VERIFY(set->isCounted());   // after the call
        QCOMPARE(set->recordCount(), 200);
        // The list has exactly the 200 rows of the first read, so the count alone shows that
        // nothing is left to fetch.
        QVERIFY(set->isFullyRead());
    }

    // The database gives the key, and the record set has to learn it at post(): addSkill() returns
    // it straight from the set, and the test then uses it to find the row by SQL.
    void newRowsLearnTheirKeyAtOnce()
    {
        const int first = addSkill(QStringLiteral("MEC"));
        const int second = addSkill(QStringLiteral("ELE"));
        QVERIFY(first > 0);
        QVERIFY(second != first);
        // A supplied key is kept, and the generator steps past it.
        exec(dm->ZConnection(), QStringLiteral("insert into SKILL (ID_SK, \"code\", \"name\") values (?, ?, ?)"),
             {second + 1, QStringLiteral("IDR"), QStringLiteral("Idraulico")});
        // Suppose the first two keys were 1 and 2: the row above then took 3 by hand. A generator
        // still standing at 2 would hand out 3 once more, and this insert would collide with that
        // row.
        const int third = addSkill(QStringLiteral("PNE"));
        QVERIFY(third != second + 1);
        // The key read back is the key the database holds.
        QCOMPARE(scalar(dm->ZConnection(), QStringLiteral("select \"code\" from SKILL where ID_SK = ?"), {third}).toString(),
                 QStringLiteral("PNE"));
        // Edit right after insert finds the row.
        dm->ZQuery_SKILL->edit();
        // No locate() comes before the edit, since post() leaves the set on the row it inserted.
        // The update can reach the stored row only if the key read back was the right one.
        dm->ZQuery_SKILL->setValue(QStringLiteral("name"), QStringLiteral("Pneumatico"));
        dm->ZQuery_SKILL->post();
        QCOMPARE(scalar(dm->ZConnection(), QStringLiteral("select \"name\" from SKILL where ID_SK = ?"), {third}).toString(),
                 QStringLiteral("Pneumatico"));
    }

    // Uses a second connection as the judge, because the module's own connection sees its
    // uncommitted work and could not tell a commit from a mere insert.
    void commitAndRollbackSeenFromAnotherConnection()
    {
        Connection other;
        other.open(settings);
        addSkill(QStringLiteral("MEC"));
        // The inserted skill still belongs to the module's open transaction, so another connection
        // counts 0.
        QCOMPARE(scalar(other, QStringLiteral("select count(*) from SKILL")).toInt(), 0);
        dm->commit();
        // The same connection counted 0 a moment ago. It must see the commit now, so it may not go
        // on reading from the state of its earlier count.
        QCOMPARE(scalar(other, QStringLiteral("select count(*) from SKILL")).toInt(), 1);
        addSkill(QStringLiteral("ELE"));
        dm->rollback();
        // Still 1 and not 2: the rollback drops only ELE, as MEC was committed in the transaction
        // before.
        QCOMPARE(scalar(other, QStringLiteral("select count(*) from SKILL")).toInt(), 1);
        // Re-opening after the rollback shows only what was committed.
        dm->ZQuery_SKILL->open();
        QCOMPARE(dm->ZQuery_SKILL->recordCount(), 1);
        QCOMPARE(dm->ZQuery_SKILL->asString(QStringLiteral("code")), QStringLiteral("MEC"));
    }

    // Two savepoints, one inside the other, each kept or undone: the work of each stands only
    // when it and every savepoint around it were kept; the transaction itself stays open.
    void nestedSavepoints_data()
    {
        QTest::addColumn<bool>("keepOuter");
        QTest::addColumn<bool>("keepInner");
        QTest::addColumn<QString>("standing");
        QTest::newRow("both kept") << true << true << "BEFORE INNER OUTER";
        QTest::newRow("inner undone") << true << false << "BEFORE OUTER";
        // Releasing the inner savepoint only hands its work over to the outer one. When the outer
        // is then undone, INNER goes with it although it was kept, and just BEFORE remains.
        QTest::newRow("outer undone") << false << true << "BEFORE";
        QTest::newRow("both undone") << false << false << "BEFORE";
    }
    void nestedSavepoints()
    {
        QFETCH(bool, keepOuter);
        QFETCH(bool, keepInner);
        QFETCH(QString, standing);
        Connection &c = dm->ZConnection();
        addSkill(QStringLiteral("BEFORE"));
        QString outerName;
        {
            // The braces decide when each guard ends. A Savepoint that goes out of scope without
            // release() takes back what was done since it was made, so the undone cases need no
            // call of their own.
            Savepoint outer(c);
            outerName = outer.name();
            {
                Savepoint inner(c);
                // Firebird replaces a savepoint when another of the same name is set in the same
                // transaction. Equal names would therefore make the outer guard go back only to
                // the place of the inner one.
                QVERIFY(inner.name() != outer.name());
                addSkill(QStringLiteral("INNER"));
                if (keepInner)
                    inner.release();
            }
            addSkill(QStringLiteral("OUTER"));
            if (keepOuter)
                outer.release();
        }
        // Neither keeping nor undoing may end the transaction: BEFORE was inserted ahead of both
        // savepoints and still awaits its commit.
        QVERIFY(c.inTransaction());
        QCOMPARE(skillCodes(c), standing);
        // Guards one after another take the same name again, so the statements they prepare stay few.
        QCOMPARE(Savepoint(c).name(), outerName);
        dm->commit();
        Connection other;
        other.open(settings);
        // Read again from outside after the commit, to show that what stood in the transaction is
        // also what was stored.
        QCOMPARE(skillCodes(other), standing);
    }

    // A savepoint made later but still open when an earlier one is released keeps its own
    // savepoint: going back to it still undoes its work.
    void releaseTouchesOnlyItsOwnSavepoint()
    {
        Connection &c = dm->ZConnection();
        // Held by pointer so that it can be destroyed before the later one. Two plain locals would
        // end in the reverse order of their making and could not bring about this case.
        auto earlier = std::make_unique<Savepoint>(c);
        addSkill(QStringLiteral("EARLIER"));
        Savepoint later(c);
        addSkill(QStringLiteral("LATER"));
        // In Firebird a plain RELEASE SAVEPOINT also drops all savepoints set after the named one;
        // only with ONLY does it spare them. If the later one were lost here, its rollback() below
        // would have nothing to go back to.
        earlier->release();
        earlier.reset();
        later.rollback();
        // LATER is undone and EARLIER stands, although the guard that covered EARLIER no longer
        // exists.
        QCOMPARE(skillCodes(c), QStringLiteral("EARLIER"));
    }

    // A failure under a savepoint (the database refusing a statement, or the work refusing on
    // its own) undoes what the savepoint covered and leaves the transaction usable for the work
    // done before it and after it.
    void failureUnderSavepoint_data()
    {
        QTest::addColumn<bool>("byTheDatabase");
        QTest::newRow("statement refused") << true;
        QTest::newRow("work refused") << false;
    }
    void failureUnderSavepoint()
    {
        QFETCH(bool, byTheDatabase);
        // Has no relation to DbError, so the two handlers can tell the database's refusal from the
        // work's own. The flag becomes true only when the exception that fits the row arrives.
        struct Refused {};
        Connection &c = dm->ZConnection();
        addSkill(QStringLiteral("BEFORE"));
        bool caught = false;
        try {
            // Declared inside the try block so that unwinding destroys it before a handler runs.
            // By the time the exception is caught the first UNDER row has been taken back.
            Savepoint savepoint(c);
            exec(c, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('UNDER', 'X')"));
            if (byTheDatabase)
                exec(c, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('UNDER', 'Y')"));   // a code twice
            else
                throw Refused();
            // Reached only if the database accepts the same code twice. Then nothing is thrown,
            // caught stays false and the test fails.
            savepoint.release();
        } catch (const DbError &) {
            caught = byTheDatabase;
        } catch (const Refused &) {
            caught = !byTheDatabase;
        }
        QVERIFY(caught);
        // There is no rollback between the failure and this insert, so it succeeds only if the
        // transaction remained usable.
        exec(c, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('AFTER', 'X')"));
        dm->commit();
        Connection other;
        other.open(settings);
        QCOMPARE(skillCodes(other), QStringLiteral("AFTER BEFORE"));
    }

    // The operator is part of the key of a labour row, so changing it changes the key itself. The
    // update has to find the row by the values it had before the edit and write the new ones.
    void twoColumnKeyRowModifiedByOldKey()
    {
        const int skill = addSkill(QStringLiteral("MEC"));
        const int op1 = addOperator(skill, QStringLiteral("Mario"), QStringLiteral("Rossi"));
        const int op2 = addOperator(skill, QStringLiteral("Luca"), QStringLiteral("Bianchi"));
        const int wo = scalar(dm->ZConnection(),
                              QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                             "\"short_descr\", STATUS, MACHINE_STATUS, PRIORITY) values "
                                             "(?, 'M1', '2026-01-10', '08:30', 'Perdita olio', 'O', 'N', 'H') returning ID_WO"),
                              {op1}).toInt();
        RecordSet *costs = dm->ZQueryOPE_C;
        // The set shows the labour of one work order, so its parameter must hold the order's key
        // before open().
        costs->setParam(QStringLiteral("ID_WO"), wo);
        costs->open();
        costs->insert();
        QCOMPARE(costs->value(QStringLiteral("extra_time")).toDouble(), 0.0);   // a new row starts with 0 overtime
        costs->setValue(QStringLiteral("ID_WO"), wo);
        costs->setValue(QStringLiteral("ID_OP"), op1);
        costs->setValue(QStringLiteral("hours"), 2.5);
        costs->setValue(QStringLiteral("COST"), 50.0);
        costs->post();
        costs->edit();
        // The row in the database still has op1. A search by the new value op2 would find no row
        // and the change would be lost.
        costs->setValue(QStringLiteral("ID_OP"), op2);
        costs->post();
        Query q(dm->ZConnection(), QStringLiteral("select ID_OP, \"hours\" from OPERATOR_COST where ID_WO = ?"));
        q.bind(0, wo).exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), op2);
        QCOMPARE(q.value(1).toDouble(), 2.5);
        // A second row would mean that the edit had inserted a copy under the new key instead of
        // moving the row. The hours, which were not edited, came along unchanged.
        QVERIFY(!q.next());
    }

    // A refused post() must not cost the user what was typed: the set stays in its state with the
    // values in place, so one corrected field and another post() are enough.
    void failedPostKeepsTheRow()
    {
        RecordSet *s = dm->ZQuery_SKILL;
        s->open();
        s->insert();
        s->setValue(QStringLiteral("code"), QStringLiteral("MEC"));   // name left empty: NOT NULL
        // Both halves matter here: the refusal has to come as a DbError, and the Insert state and
        // the code checked next must survive it.
        QVERIFY_THROWS_EXCEPTION(DbError, s->post());
        QCOMPARE(s->state(), RecordSet::Insert);
        QCOMPARE(s->asString(QStringLiteral("code")), QStringLiteral("MEC"));
        s->setValue(QStringLiteral("name"), QStringLiteral("Meccanico"));
        s->post();
        QCOMPARE(s->state(), RecordSet::Browse);

        // A duplicate code is refused by the database while editing too, and the typed value stays.
        addSkill(QStringLiteral("ELE"));
        // addSkill() left the set on ELE, so this edit tries to give ELE the code that MEC already
        // has.
        s->edit();
        s->setValue(QStringLiteral("code"), QStringLiteral("MEC"));
        try {
            s->post();
            QFAIL("duplicate accepted");
        } catch (const DbError &e) {
            // Accepts either the name of the constraint, which begins with UQ_, or the word
            // "unique". Both show that the duplicate was refused and not something else.
            QVERIFY2(e.text().contains(QLatin1String("UQ_")) || e.text().contains(QLatin1String("unique")),
                     qPrintable(e.text()));
        }
        QCOMPARE(s->state(), RecordSet::Edit);
        QCOMPARE(s->asString(QStringLiteral("code")), QStringLiteral("MEC"));
        s->cancel();
        // cancel() drops the typed MEC and brings back the stored code, which the failed post()
        // had not changed.
        QCOMPARE(s->asString(QStringLiteral("code")), QStringLiteral("ELE"));
    }

    // Each code holds a character that means something in SQL: the quote ends a literal, % and _
    // are wildcards of LIKE, and :ID_SK reads like a parameter. Bound as values, all of them must
    // be stored and found literally.
    void valuesReachSqlOnlyAsParameters_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("quote") << QStringLiteral("O'BRIEN");
        QTest::newRow("percent") << QStringLiteral("10%");
        QTest::newRow("underscore") << QStringLiteral("A_B");
        QTest::newRow("injection") << QStringLiteral("X'); delete from SKILL; --");
        QTest::newRow("colon") << QStringLiteral(":ID_SK");
    }
    void valuesReachSqlOnlyAsParameters()
    {
        QFETCH(QString, code);
        // AXB is here for the row A_B: as a LIKE pattern that code would match AXB too, because
        // the underscore stands for one character, and the count by code below would be 2 instead
        // of 1.
        addSkill(QStringLiteral("AXB"));
        addSkill(code, QStringLiteral("nome 'strano' %_"));
        // Two rows are left, so the delete contained in one of the codes was stored as text and
        // did not run.
        QCOMPARE(scalar(dm->ZConnection(), QStringLiteral("select count(*) from SKILL")).toInt(), 2);
        QCOMPARE(scalar(dm->ZConnection(), QStringLiteral("select count(*) from SKILL where \"code\" = :C"), {code}).toInt(), 1);
        dm->ZQuery_SKILL->open();
        QVERIFY(dm->ZQuery_SKILL->locate(QStringLiteral("code"), code));
        QCOMPARE(dm->ZQuery_SKILL->asString(QStringLiteral("name")), QStringLiteral("nome 'strano' %_"));
    }

    // Lookup fields are answered from the rows other open record sets hold, without a query of
    // their own. The test therefore changes or closes those sets and watches the movements' fields
    // follow, although the movements are read only once.
    void lookupsFollowTheOtherRecordSet()
    {
        const int typeA = scalar(dm->ZConnection(), QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('CUS', 'Cuscinetti') returning ID_SPPTP")).toInt();
        const int typeB = scalar(dm->ZConnection(), QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('CIN', 'Cinghie') returning ID_SPPTP")).toInt();
        const int skill = addSkill(QStringLiteral("MAG"));
        const int op = addOperator(skill, QStringLiteral("Anna"), QStringLiteral("Verdi"));
        auto part = [&](int type, const QString &code, double qty) {
            return scalar(dm->ZConnection(), QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", ELETMECC) "
                                                            "values (?, ?, ?, ?, 'M') returning ID_SPP"),
                          {type, code, QStringLiteral("Parte ") + code, qty}).toInt();
        };
        const int p1 = part(typeA, QStringLiteral("6204"), 7);
        const int p2 = part(typeB, QStringLiteral("XPZ"), 3);
        for (int p : {p1, p2})
            exec(dm->ZConnection(), QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) "
                                                   "values (?, ?, '2026-02-01', 1, 'A', 2)"), {p, op});
        // These sets are opened ahead of the movements because a lookup into a closed set gives
        // null, as the end of the test shows for the part types.
        dm->ZQuery_SPARE_PART->open();
        dm->ZQuerySPP_TYPE->open();
        dm->ZQuery_OPERATOR->open();
        // This set holds only parts of the chosen type. With typeA it has p1 and lacks p2, which
        // makes one quantity found and the other null.
        dm->ZQuery_SPP_P->setParam(QStringLiteral("spp_tp"), typeA);
        dm->ZQuery_SPP_P->open();
        RecordSet *moves = dm->ZQueryADD_PICK;
        moves->open();
        QCOMPARE(moves->recordCount(), 2);
        QVERIFY(moves->locate(QStringLiteral("ID_SPP"), p1));
        QCOMPARE(moves->value(QStringLiteral("lookupSPPquantity")).toDouble(), 7.0);
        // Goes from the movement to its part and from there to the part's type. The name is found
        // for p2 as well, although the filtered set lacks that part, so it does not depend on that
        // filter.
        QCOMPARE(moves->asString(QStringLiteral("LookupName_type")), QStringLiteral("Cuscinetti"));   // chained
        QCOMPARE(moves->asString(QStringLiteral("LookupOPE_name")), QStringLiteral("Anna Verdi"));
        QCOMPARE(moves->asString(QStringLiteral("CalcADDPICK")), QStringLiteral("Inserimento"));
        QVERIFY(moves->locate(QStringLiteral("ID_SPP"), p2));
        QVERIFY(moves->isNull(QStringLiteral("lookupSPPquantity")));   // outside the filtered set
        QCOMPARE(moves->asString(QStringLiteral("LookupName_type")), QStringLiteral("Cinghie"));
        // The lookup resolves among the rows the other set holds now.
        dm->ZQuery_SPP_P->setParam(QStringLiteral("spp_tp"), typeB);
        dm->ZQuery_SPP_P->open();
        // The movements were not opened again and still stand on p2. Its quantity turns from null
        // to 3 only because the other set now holds parts of typeB.
        QCOMPARE(moves->value(QStringLiteral("lookupSPPquantity")).toDouble(), 3.0);
        dm->ZQuerySPP_TYPE->close();
        QVERIFY(moves->isNull(QStringLiteral("LookupName_type")));

        // The movement kind follows a new row as soon as its kind is set.
        moves->insert();
        // A new row has no kind yet, and the text derived from it is empty rather than one of the
        // two words.
        QCOMPARE(moves->asString(QStringLiteral("CalcADDPICK")), QString());
        moves->setValue(QStringLiteral("ADDPICK"), QStringLiteral("P"));
        QCOMPARE(moves->asString(QStringLiteral("CalcADDPICK")), QStringLiteral("Prelievo"));
        moves->cancel();
    }

    void operatorFullName_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << "Mario" << QVariant(QStringLiteral("Rossi")) << "Mario Rossi";
        // A missing surname counts as empty text but the blank between the names remains, so the
        // full name ends in one.
        QTest::newRow("no surname") << "Mario" << QVariant() << "Mario ";
        // 20 letters, one blank and 29 letters of the surname make 50. The other 71 letters of the
        // surname are cut off.
        QTest::newRow("cut at 50") << QString(20, QLatin1Char('A')) << QVariant(QString(100, QLatin1Char('B')))
                                   << QString(20, QLatin1Char('A')) + QLatin1Char(' ') + QString(29, QLatin1Char('B'));
    }
    void operatorFullName()
    {
        QFETCH(QString, first);
        QFETCH(QVariant, second);
        QFETCH(QString, expected);
        // Both rows are written before the set is opened, so open() reads them and calculates the
        // full name.
        addOperator(addSkill(QStringLiteral("MEC")), first, second);
        dm->ZQuery_OPERATOR->open();
        QCOMPARE(dm->ZQuery_OPERATOR->asString(QStringLiteral("fullname")), expected);
    }

    void workOrderFields()
    {
        const int op = addOperator(addSkill(QStringLiteral("MEC")), QStringLiteral("Mario"), QStringLiteral("Rossi"));
        // Inserts a work order with the given state and costs. The bound values follow the column
        // list, so the status comes last there although it is the first argument here.
        auto wo = [&](const QString &status, const QVariant &sup, const QVariant &spp, const QVariant &ope) {
            return scalar(dm->ZConnection(),
                          QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                         "\"short_descr\", SUPCOST, SPPCOST, OPECOST, STATUS, MACHINE_STATUS, PRIORITY) values "
                                         "(?, 'M1/A', '2026-03-01', '10:15', 'Guasto', ?, ?, ?, ?, 'Y', 'L') returning ID_WO"),
                          {op, sup, spp, ope, status}).toInt();
        };
        const int open = wo(QStringLiteral("O"), 0.0, 0.0, 0.0);
        // The null cost counts as nothing: 100.5 + 20.25 = 120.75. Without that, SQL's rule for
        // null would make the whole total null.
        const int closed = wo(QStringLiteral("C"), 100.5, QVariant(), 20.25);
        // The closing date is not a column of the work order. LookupDATEEND takes it from this row
        // and stays null for the open order, which has none.
        exec(dm->ZConnection(), QStringLiteral("insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\") "
                                               "values (?, '2026-03-04', '17:00', 'Riparato')"), {closed});
        RecordSet *w = dm->ZQuery_WORK_ORDER;
        w->open();
        QVERIFY(w->locate(QStringLiteral("ID_WO"), open));
        QCOMPARE(w->asString(QStringLiteral("Lookupstatus")), QStringLiteral("APERTO"));
        QVERIFY(w->isNull(QStringLiteral("LookupDATEEND")));
        QCOMPARE(w->value(QStringLiteral("calcTOTAL")).toDouble(), 0.0);
        // The stored time is shown without its seconds.
        QCOMPARE(w->displayText(QStringLiteral("start_time")), QStringLiteral("10:15"));
        QVERIFY(w->locate(QStringLiteral("ID_WO"), closed));
        QCOMPARE(w->asString(QStringLiteral("Lookupstatus")), QStringLiteral("CHIUSO"));
        QCOMPARE(w->asDate(QStringLiteral("LookupDATEEND")), QDate(2026, 3, 4));
        QCOMPARE(w->value(QStringLiteral("calcTOTAL")).toDouble(), 120.75);

        // The closure record set looks up its work order among the rows held.
        dm->ZQueryWO_CL->setParam(QStringLiteral("CLOID_WO"), closed);
        dm->ZQueryWO_CL->open();
        QCOMPARE(dm->ZQueryWO_CL->asString(QStringLiteral("lookupcode_prefix")), QStringLiteral("M1/A"));
        QCOMPARE(dm->ZQueryWO_CL->asDate(QStringLiteral("Lookupstart_date")), QDate(2026, 3, 1));
    }

    // Days, times of day and timestamps reach the database and come back as they are, in every
    // time zone and on the nights daylight saving starts and ends: bound, computed by the
    // database, stored, and read through a record set and its filter text.
    void daysAndTimesInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const QByteArray &zone : TestClock::InZone::zones())
            QTest::newRow(zone.constData()) << zone;
    }
    void daysAndTimesInEveryZone()
    {
        QFETCH(QByteArray, zone);
        // Lives to the end of the function, so binding, reading and filtering all happen under the
        // zone of this data row.
        const TestClock::InZone inZone(zone);
        Connection &c = dm->ZConnection();
        const int op = addOperator(addSkill(QStringLiteral("MEC")), QStringLiteral("Mario"), QStringLiteral("Rossi"));
        // Nights on which clocks change in Europe (30 March and 26 October) and in the United
        // States (9 March), then a leap day, a new year and the last day of 1999, where a shift by
        // one day would change the month or year.
        const QList<QDate> days{QDate(2025, 3, 30), QDate(2025, 10, 26), QDate(2025, 3, 9), QDate(2024, 2, 29),
                                QDate(2025, 1, 1), QDate(1999, 12, 31)};
        // Half past two is missing on the night European zones on Central European Time go forward
        // and comes twice when they go back. A value sent through local time could return an hour
        // off.
        const QTime night(2, 30);
        for (const QDate &day : days) {
            Query q(c, QStringLiteral("select cast(? as date), extract(day from cast(? as date)), cast(? as time), "
                                      "cast(? as timestamp), cast(? as timestamp), dateadd(1 day to cast(? as date)) "
                                      "from rdb$database"));
            // The same day and time are bound once as local time and once as UTC. Both must come
            // back as 02:30, so the date and time are taken as written and are not converted
            // between zones.
            q.bind(0, day).bind(1, day).bind(2, night).bind(3, QDateTime(day, night)).bind(4, QDateTime(day, night, Qt::UTC));
            q.bind(5, day).exec();
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toDate(), day);
            // The database computes the day number itself. A shift made while binding and undone
            // while reading would cancel out in the column before, but it shows here.
            QCOMPARE(q.value(1).toInt(), day.day());
            QCOMPARE(q.value(2).toTime(), night);
            for (int column : {3, 4}) {
                const QDateTime stamp = q.value(column).toDateTime();
                QVERIFY(stamp.isValid());
                QCOMPARE(stamp.date(), day);
                QCOMPARE(stamp.time(), night);
            }
            QCOMPARE(q.value(5).toDate(), day.addDays(1));
            exec(c, QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                   "\"short_descr\", SUPCOST, SPPCOST, OPECOST, STATUS, MACHINE_STATUS, PRIORITY) values "
                                   "(?, 'M1', ?, ?, 'Guasto', 0, 0, 0, 'O', 'Y', 'L')"),
                 {op, day, night});
        }
        RecordSet *w = dm->ZQuery_WORK_ORDER;
        w->open();
        QCOMPARE(w->recordCount(), int(days.size()));
        QList<QDate> read;
        for (int r = 0; r < w->recordCount(); ++r) {
            read << w->value(r, QStringLiteral("start_date")).toDate();
            QCOMPARE(w->value(r, QStringLiteral("start_time")).toTime(), night);
        }
        // The record set lists the orders in its own order, so both lists are sorted before they
        // are compared.
        std::sort(read.begin(), read.end());
        QList<QDate> sorted = days;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(read, sorted);
        QVERIFY(w->locate(QStringLiteral("start_date"), QDate(2025, 3, 30)));
        QCOMPARE(w->displayText(QStringLiteral("start_date")), QStringLiteral("30/03/2025"));
        // The filter looks at the date as it is shown, dd/mm/yyyy. "/10/2025" therefore fits only
        // 26/10/2025 among the six days.
        w->setView({QStringLiteral("/10/2025"), {QStringLiteral("start_date")}, QString(), false});
        QCOMPARE(w->recordCount(), 1);
        QCOMPARE(w->asDate(QStringLiteral("start_date")), QDate(2025, 10, 26));
        w->clearView();
        w->close();
    }

    // A row calculated again after the list was read shows what the data holds now: a closure
    // written, then removed, after the list was opened; a receipt added after the catalogue was
    // opened.
    void derivedFieldsFollowLaterChanges()
    {
        const int op = addOperator(addSkill(QStringLiteral("MEC")), QStringLiteral("Mario"), QStringLiteral("Rossi"));
        const int id = scalar(dm->ZConnection(),
                              QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                             "\"short_descr\", SUPCOST, SPPCOST, OPECOST, STATUS, MACHINE_STATUS, PRIORITY) values "
                                             "(?, 'M1', '2026-03-01', '10:15', 'Guasto', 0, 0, 0, 'O', 'Y', 'L') returning ID_WO"),
                              {op}).toInt();
        RecordSet *w = dm->ZQuery_WORK_ORDER;
        w->open();
        QVERIFY(w->locate(QStringLiteral("ID_WO"), id));
        QVERIFY(w->isNull(QStringLiteral("LookupDATEEND")));
        // Written by SQL, past the open record set, which still shows the order without a closing
        // date until its row is calculated again.
        exec(dm->ZConnection(), QStringLiteral("insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\") "
                                               "values (?, '2026-03-04', '17:00', 'Riparato')"), {id});
        // Posting an edit makes the set calculate the row's derived fields anew. They have to come
        // from the database as it is now, not from what was gathered when the list was opened.
        w->edit();
        w->setValue(QStringLiteral("STATUS"), QStringLiteral("C"));
        w->post();
        QCOMPARE(w->asDate(QStringLiteral("LookupDATEEND")), QDate(2026, 3, 4));
        QCOMPARE(w->asString(QStringLiteral("Lookupstatus")), QStringLiteral("CHIUSO"));
        exec(dm->ZConnection(), QStringLiteral("delete from WO_CLOSURE where ID_WO = ?"), {id});
        w->edit();
        w->setValue(QStringLiteral("STATUS"), QStringLiteral("O"));
        w->post();
        QCOMPARE(w->asString(QStringLiteral("Lookupstatus")), QStringLiteral("APERTO"));
        // The deleted closure must disappear in the same way. A date remembered from the previous
        // calculation would still be shown here.
        QVERIFY(w->isNull(QStringLiteral("LookupDATEEND")));

        const int type = scalar(dm->ZConnection(), QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('T', 'T') returning ID_SPPTP")).toInt();
        const int part = scalar(dm->ZConnection(), QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", ELETMECC) "
                                                                  "values (?, 'P', 'x', 0, 'E') returning ID_SPP"), {type}).toInt();
        exec(dm->ZConnection(), QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) values (?, ?, '2026-01-01', 10, 'A', 2)"),
             {part, op});
        RecordSet *p = dm->ZQuery_SPARE_PART;
        p->open();
        QVERIFY(p->locate(QStringLiteral("ID_SPP"), part));
        QCOMPARE(p->value(QStringLiteral("average_cost")).toDouble(), 2.0);
        exec(dm->ZConnection(), QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) values (?, ?, '2026-01-02', 30, 'A', 4)"),
             {part, op});
        p->edit();
        // The name has nothing to do with the cost; it is changed only to have something to post,
        // so that the row is calculated again.
        p->setValue(QStringLiteral("name"), QStringLiteral("y"));
        p->post();
        // The second receipt brings the average from 2 to (10 × 2 + 30 × 4) / 40 = 3.5.
        QCOMPARE(p->value(QStringLiteral("average_cost")).toDouble(), 3.5);
    }

    void averageCost_data()
    {
        QTest::addColumn<QVariantList>("moves");   // kind, quantity, price triples
        QTest::addColumn<double>("expected");
        // Only receipts count: (10 × 2 + 30 × 4) / (10 + 30) = 3.5. The withdrawal of 5 changes
        // neither the sum nor the divisor.
        QTest::newRow("weighted") << QVariantList{"A", 10, 2.0, "A", 30, 4.0, "P", 5, QVariant()} << 3.5;
        QTest::newRow("withdrawals only") << QVariantList{"P", 5, QVariant()} << 0.0;
        QTest::newRow("none") << QVariantList{} << 0.0;
        // The divisor is 10 - 10 = 0, and the answer is 0 rather than an error of division.
        QTest::newRow("quantities sum to zero") << QVariantList{"A", 10, 2.0, "A", -10, 3.0} << 0.0;
        // A stored typing error never makes the read fail: products and sums beyond a double.
        QTest::newRow("huge quantities") << QVariantList{"A", 1e308, 2.0, "A", 1e308, 1.0} << 1.5;
        // Each product is already 2e308, more than a double can hold, while the average of two
        // equal prices is that price and fits.
        QTest::newRow("huge price") << QVariantList{"A", 2, 1e308, "A", 2, 1e308} << 1e308;
        // Ten pieces at 4 weigh nothing against 1e308 pieces at 2, so within a double's precision
        // the average is exactly 2.
        QTest::newRow("huge beside ordinary") << QVariantList{"A", 1e308, 2.0, "A", 10, 4.0} << 2.0;
    }
    void averageCost()
    {
        QFETCH(QVariantList, moves);
        QFETCH(double, expected);
        const int op = addOperator(addSkill(QStringLiteral("MAG")), QStringLiteral("Anna"), QStringLiteral("Verdi"));
        const int type = scalar(dm->ZConnection(), QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('T', 'T') returning ID_SPPTP")).toInt();
        int other = 0, part = 0;
        // The loop leaves two keys behind: after the first pass part is ALTRO's, and the second
        // pass moves that key to other and puts PEZZO's into part.
        for (const QString &code : {QStringLiteral("ALTRO"), QStringLiteral("PEZZO")}) {
            other = part;
            part = scalar(dm->ZConnection(), QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", ELETMECC) "
                                                            "values (?, ?, 'x', 0, 'E') returning ID_SPP"), {type, code}).toInt();
        }
        // Another part's receipts never enter this part's average.
        exec(dm->ZConnection(), QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) values (?, ?, '2026-01-01', 100, 'A', 99)"),
             {other, op});
        // The triples hold kind, quantity and price, but the statement wants the quantity before
        // the kind, so the indexes go i + 1, i, i + 2. An empty list runs no pass at all.
        for (int i = 0; i + 2 < moves.size(); i += 3)
            exec(dm->ZConnection(), QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) values (?, ?, '2026-01-02', ?, ?, ?)"),
                 {part, op, moves.at(i + 1), moves.at(i), moves.at(i + 2)});
        dm->ZQuery_SPARE_PART->open();
        QVERIFY(dm->ZQuery_SPARE_PART->locate(QStringLiteral("ID_SPP"), part));
        QCOMPARE(dm->ZQuery_SPARE_PART->value(QStringLiteral("average_cost")).toDouble(), expected);
        QVERIFY(dm->ZQuery_SPARE_PART->locate(QStringLiteral("ID_SPP"), other));
        // The one receipt of the other part, 100 pieces at 99, gives 99. Any mixing between the
        // two parts would move this value or the expected one.
        QCOMPARE(dm->ZQuery_SPARE_PART->value(QStringLiteral("average_cost")).toDouble(), 99.0);
        // The same part calculated again on its own.
        dm->ZQuery_SPARE_PART->refreshRows(QStringLiteral("ID_SPP"), {part});
        QVERIFY(dm->ZQuery_SPARE_PART->locate(QStringLiteral("ID_SPP"), part));
        QCOMPARE(dm->ZQuery_SPARE_PART->value(QStringLiteral("average_cost")).toDouble(), expected);

        // The form the database sorts by: the same value, and the plain SQL's to the bit where
        // that one does not fail.
        QString inDatabase = dm->ZQuery_SPARE_PART->fieldDef(QStringLiteral("average_cost")).sql;
        // The field's SQL carries {ID_SPP} where the part's key belongs. With a real key in its
        // place the expression can be run alone against RDB$DATABASE, which has a single row.
        inDatabase.replace(QStringLiteral("{ID_SPP}"), QString::number(part));
        const double sorted = scalar(dm->ZConnection(), QStringLiteral("select (%1) from RDB$DATABASE").arg(inDatabase)).toDouble();
        QCOMPARE(sorted, expected);
        bool ordinary = true;
        // The list mixes kinds, which are text, with numbers, and only the numbers are judged.
        // Rows with huge values are left out of the next comparison because the plain SQL fails on
        // them.
        for (const QVariant &v : std::as_const(moves))
            ordinary = ordinary && (v.typeId() == QMetaType::QString || qAbs(v.toDouble()) < 1e100);
        // Compared with == on purpose: QCOMPARE allows doubles a small tolerance, and this check
        // is meant to be exact.
        if (ordinary)
            QVERIFY(sorted == scalar(dm->ZConnection(), QStringLiteral("select coalesce(sum(QUANTITY * PRICE) / nullif(sum(QUANTITY), 0), 0) "
                                                                       "from ADD_PICK where ADDPICK = 'A' and ID_SPP = ?"), {part}).toDouble());
        dm->ZQuery_SPARE_PART->setView({QString(), {}, QStringLiteral("average_cost"), true});
        // False means that the database did the sorting, which is the path the field's SQL
        // expression is for.
        QVERIFY(!dm->ZQuery_SPARE_PART->viewInMemory());
        // Sorted from the largest down, the other part stands at 99. Only the row with the huge
        // price, at 1e308, puts the tested part ahead of it.
        QCOMPARE(dm->ZQuery_SPARE_PART->value(0, QStringLiteral("ID_SPP")).toInt(), expected > 99 ? part : other);
        dm->ZQuery_SPARE_PART->clearView();
    }

    // Every sum over stored numbers is read without an error whatever finite values the rows
    // hold: the value of the store (quantity x price), installed quantities, the costs of the
    // indicators. Ordinary rows add up exactly as the plain sum does.
    void sumsNeverOverflow()
    {
        Connection &c = dm->ZConnection();
        const int op = addOperator(addSkill(QStringLiteral("MAG")), QStringLiteral("Anna"), QStringLiteral("Verdi"));
        const int type = scalar(c, QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('T', 'T') returning ID_SPPTP")).toInt();
        const int part = scalar(c, QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", ELETMECC) "
                                                  "values (?, 'P', 'x', 0, 'E') returning ID_SPP"), {type}).toInt();
        const QString receipt = QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) "
                                               "values (?, ?, '2026-01-01', ?, 'A', ?)");
        // Prices and quantities such as 0.1 and 0.7 have no exact binary form, so any other way of
        // adding them could differ from the plain sum in the last bits.
        exec(c, receipt, {part, op, 0.1, 0.2});
        exec(c, receipt, {part, op, 0.3, 0.7});
        const double plain = scalar(c, QStringLiteral("select sum(QUANTITY * PRICE) from ADD_PICK")).toDouble();
        QCOMPARE(StoreStatistics::storeValue(c), plain);   // bit for bit
        // 1e308 × 2 is beyond the largest double, about 1.8e308. Each value is finite and can be
        // stored; only the product is too large.
        exec(c, receipt, {part, op, 1e308, 2.0});
        QVERIFY_THROWS_EXCEPTION(DbError, scalar(c, QStringLiteral("select sum(QUANTITY * PRICE) from ADD_PICK")));
        // A total too large for a double reads as infinity and not as an error, so the screens
        // that show it can still open.
        QCOMPARE(StoreStatistics::storeValue(c), std::numeric_limits<double>::infinity());
        QCOMPARE(StoreStatistics::typeValue(c, type), std::numeric_limits<double>::infinity());
        // Purchases sorted by their cost in the database: the huge one first, the others in order.
        RecordSet *purchases = dm->ZQueryBUDGETaddpick;
        // The view is set before open(), so the first read already comes sorted by the database,
        // with the largest cost first.
        purchases->setView({QString(), {}, QStringLiteral("cost"), true});
        purchases->open();
        QVERIFY(!purchases->viewInMemory());
        QCOMPARE(purchases->recordCount(), 3);
        QCOMPARE(purchases->value(0, QStringLiteral("cost")).toDouble(), std::numeric_limits<double>::infinity());
        // The costs behind the huge one are 0.3 × 0.7 = 0.21 and 0.1 × 0.2 = 0.02, so the quantity
        // 0.3 comes before 0.1.
        QCOMPARE(purchases->value(1, QStringLiteral("QUANTITY")).toDouble(), 0.3);
        QCOMPARE(purchases->value(2, QStringLiteral("QUANTITY")).toDouble(), 0.1);
        purchases->clearView();

        const int machine = scalar(c, QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M1', 'M', 1) "
                                                     "returning ID_MCHN")).toInt();
        exec(c, QStringLiteral("insert into SPP_MCHN (\"quantity\", ID_SPP, ID_MCHN) values (1e308, ?, ?)"), {part, machine});
        // A second machine is needed because one quantity of 1e308 still fits into a double. The
        // two together make the installed quantity 2e308.
        const int machine2 = scalar(c, QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M2', 'M', 1) "
                                                      "returning ID_MCHN")).toInt();
        exec(c, QStringLiteral("insert into SPP_MCHN (\"quantity\", ID_SPP, ID_MCHN) values (1e308, ?, ?)"), {part, machine2});
        QCOMPARE(StoreStatistics::read(c, {part}, QDate(2026, 1, 1), QDate(2026, 1, 31)).value(part).installed,
                 std::numeric_limits<double>::infinity());

        // Two orders on M1: their supplier costs add up to 2e308, while the others make 2 × 2.5 =
        // 5 and 2 × 0.25 = 0.5. An overflow in one column must leave its neighbours exact.
        for (int i = 0; i < 2; ++i)
            exec(c, QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                   "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                                   "values (?, 'M1', '2026-01-05', '08:00', 'x', 1e308, 2.5, 0.25, 'C', 'Y', 'H')"), {op});
        // The indicators cover the orders of the chosen period, so it is set before the machines
        // are opened and includes 5 January, the day of both orders.
        dm->SetIndicatorPeriod(QDate(2026, 1, 1), QDate(2026, 1, 31));
        dm->ZQuery_Machine->open();
        QVERIFY(dm->ZQuery_Machine->locate(QStringLiteral("code"), QStringLiteral("M1")));
        QCOMPARE(dm->ZQuery_Machine->value(QStringLiteral("OPECOST")).toDouble(), 5.0);
        QCOMPARE(dm->ZQuery_Machine->value(QStringLiteral("SPPCOST")).toDouble(), 0.5);
        QCOMPARE(dm->ZQuery_Machine->value(QStringLiteral("SUPCOST")).toDouble(), std::numeric_limits<double>::infinity());

        // Work orders sorted and found by their total in the database: one holding two huge
        // costs (beyond a double together), one huge, one ordinary.
        exec(c, QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                               "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                               "values (?, 'M2', '2026-01-06', '08:00', 'y', 1e308, 1e308, 0, 'C', 'Y', 'H')"), {op});
        exec(c, QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                               "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) "
                               "values (?, 'M3', '2026-01-07', '08:00', 'z', 10.5, 0.25, null, 'C', 'Y', 'H')"), {op});
        RecordSet *orders = dm->ZQuery_WORK_ORDER;
        orders->setSql(QStringLiteral("select * from WORK_ORDER"));
        orders->setView({QString(), {}, QStringLiteral("calcTOTAL"), false});
        orders->open();
        QVERIFY(!orders->viewInMemory());
        QStringList order;
        for (int r = 0; r < orders->recordCount(); ++r)
            order << orders->value(r, QStringLiteral("code_prefix")).toString();
        // From the smallest total up: M3 has 10.5 + 0.25 with a null counted as nothing, the two
        // M1 orders have about 1e308, and M2 has 2e308, which counts as infinity and sorts last.
        QCOMPARE(order, QStringList({"M3", "M1", "M1", "M2"}));
        QCOMPARE(orders->value(0, QStringLiteral("calcTOTAL")).toDouble(), 10.75);
        // The search text has a decimal comma like the shown total, and it finds M3 at 10.5 + 0.25
        // = 10.75.
        orders->setView({QStringLiteral("10,75"), {QStringLiteral("calcTOTAL")}, QString(), false});
        QCOMPARE(orders->recordCount(), 1);
        orders->clearView();
    }

    // Money adds up as on paper: each amount at its decimal value, so a total of exactly half a
    // cent shows the cent above, where the binary sum falls just below it; the same through the
    // database's sums and in C++, and for a shown single amount typed with three decimals.
    void moneyRoundsFromItsDecimalValue_data()
    {
        QTest::addColumn<Amounts>("amounts");
        QTest::addColumn<QString>("shown");   // their total in a money cell
        QTest::newRow("one amount of half a cent") << Amounts{{1.005, 1}} << "1,01 €";
        // A half is rounded away from zero on the negative side too: -2.675 becomes -2.68.
        QTest::newRow("negative") << Amounts{{-2.675, 1}} << "-2,68 €";
        // On paper 0.2 + 1.005 = 1.205, which shows as 1.21. The binary total lies just below the
        // half and would give 1.20.
        QTest::newRow("binary sum below the half") << Amounts{{0.2, 1}, {1.005, 1}} << "1,21 €";
        QTest::newRow("12.203,075") << Amounts{{10000.025, 1}, {2203.05, 1}} << "12.203,08 €";
        // 12203.075 - 2203.05 = 10000.025, again exactly half a cent, reached this time by taking
        // away.
        QTest::newRow("a difference") << Amounts{{12203.075, 1}, {-2203.05, 1}} << "10.000,03 €";
        QTest::newRow("below the half") << Amounts{{0.1, 1}, {0.0049, 1}} << "0,10 €";
        QTest::newRow("a thousand of 0,105") << Amounts{{0.105, 1000}} << "105,00 €";   // 104,99999… in binary
        // A thousand times 0.105 is 105, and 0.005 more makes 105.005. Small errors gathered over
        // a thousand additions would be enough to lose the last cent.
        QTest::newRow("and half a cent") << Amounts{{0.105, 1000}, {0.005, 1}} << "105,01 €";
    }
    void moneyRoundsFromItsDecimalValue()
    {
        QFETCH(Amounts, amounts);
        QFETCH(QString, shown);
        shown.replace(QLatin1Char(' '), QChar(0xA0));   // the locale's blank before "€"
        FieldDef money;
        money.type = FieldType::Double;
        money.format = DisplayFormat::Money;
        SafeSums::Money sum;
        QStringList rows;
        // Every amount goes two ways as often as the row says: into the C++ sum here, and into a
        // select that yields it as that many database rows.
        for (const auto &[amount, times] : amounts) {
            for (int i = 0; i < times; ++i)
                sum += amount;
            // RDB$RELATIONS crossed with itself serves only as a supply of rows; "first" cuts it
            // to the wanted number, 1000 at the most. Seventeen significant digits carry a double
            // into SQL text and back without changing it.
            rows << QStringLiteral("select first %2 cast(%1 as double precision) X from RDB$RELATIONS a cross join RDB$RELATIONS b")
                        .arg(amount, 0, 'g', 17)
                        .arg(times);
        }
        QCOMPARE(RecordSet::formatValue(money, sum.value()), shown);
        // The parts are joined with "union all" because a plain "union" would merge equal rows,
        // and the thousand amounts of 0,105 would count as one.
        Query q(dm->ZConnection(), QStringLiteral("select ") + SafeSums::Money::columns(QStringLiteral("X"))
                                       + QStringLiteral(" from (") + rows.join(QStringLiteral(" union all ")) + QStringLiteral(")"));
        q.exec();
        QVERIFY(q.next());
        SafeSums::Money fromDatabase;
        // Takes the sum's columns starting at column 0 of the current row, so next() must have
        // succeeded before.
        fromDatabase.addColumns(q, 0);
        QCOMPARE(fromDatabase.value(), sum.value());   // the same exact sum
        QCOMPARE(RecordSet::formatValue(money, fromDatabase.value()), shown);
    }

    // Parameters are ":NAME" outside literals, quoted names and comments; the rest of the text
    // reaches the database as it stands.
    void statementParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("result");   // the statement run with every parameter bound to 'v'
        // The casts give each parameter a type; Firebird cannot work one out for a bare parameter
        // in a concatenation.
        const QString a = QStringLiteral("cast(:a as varchar(5))"), b = QStringLiteral("cast(:B as varchar(5))");
        // :a stands twice in the text but once in the list, and its name comes back as A. One
        // bound value fills both places, hence three times "v".
        QTest::newRow("names, once each") << a + " || " + b + " || " + a + " from rdb$database" << QStringList{"A", "B"} << "vvv";
        // The doubled quote belongs to the literal and does not end it, so the :s behind it is
        // text. The result is ":a", then "v", then "it':s".
        QTest::newRow("in a literal") << "':a' || " + b + " || 'it'':s' from rdb$database" << QStringList{"B"} << ":avit':s";
        QTest::newRow("in a quoted name") << b + " as \":a\" from rdb$database" << QStringList{"B"} << "v";
        // A comment of two dashes ends at the line break. The "from" on the next line has to be
        // read as part of the statement again, while :c in the comment is no parameter.
        QTest::newRow("in comments") << "/* :a */ " + b + " -- :c\n from rdb$database" << QStringList{"B"} << "v";
        QTest::newRow("positional") << "cast(? as varchar(5)) || '?' from rdb$database" << QStringList{} << "v?";
    }
    void statementParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        QFETCH(QString, result);
        sql.prepend(QStringLiteral("select "));
        QCOMPARE(Query::parameterNames(sql), names);
        Query query(dm->ZConnection(), sql);
        // Goes over the query's own list, which must have an entry for the nameless ? too: the
        // positional row expects "v?", although the names taken from the text are none.
        for (int i = 0; i < query.parameterNames().size(); ++i)
            query.bind(i, QStringLiteral("v"));
        QCOMPARE(query.scalar().toString(), result);
    }

    // The one reader of typed numbers, times and dates (Italian locale: decimal comma).
    void typedInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");      // TypedInput::Kind, or -1 a time, -2 a date
        QTest::addColumn<QVariant>("value");   // null: refused
        const int quantity = int(TypedInput::Kind::Quantity), money = int(TypedInput::Kind::Money),
                  hours = int(TypedInput::Kind::Hours), budget = int(TypedInput::Kind::Budget),
                  measure = int(TypedInput::Kind::Measure), integer = int(TypedInput::Kind::Integer);
        // An empty QVariant marks a text that has to be refused. The test tells the two cases
        // apart by isNull().
        const QVariant no;
        QTest::newRow("decimal comma") << "2,53" << quantity << QVariant(2.53);
        QTest::newRow("whole") << "8" << hours << QVariant(8.0);
        QTest::newRow("leading comma") << ",5" << quantity << QVariant(0.5);
        QTest::newRow("trailing comma") << "5," << quantity << QVariant(5.0);
        QTest::newRow("negative") << "-1,5" << money << QVariant(-1.5);
        QTest::newRow("plus sign") << "+3" << money << QVariant(3.0);
        QTest::newRow("blanks around") << " 3 " << quantity << QVariant(3.0);
        // A plain comparison cannot tell -0.0 from 0.0, so the test checks the sign bit
        // separately.
        QTest::newRow("negative zero is zero") << "-0" << money << QVariant(0.0);
        QTest::newRow("price with euro before") << "€ 12,50" << money << QVariant(12.5);
        QTest::newRow("price with euro after") << "12,50 €" << money << QVariant(12.5);
        QTest::newRow("euro in a quantity") << "€ 3" << quantity << no;
        QTest::newRow("euro inside") << "12€50" << money << no;
        // In the Italian way of writing the point separates thousands. Reading "1.5" as 15 or as
        // 1.5 would be a guess, so the text is refused, and so is "1.000".
        QTest::newRow("decimal point") << "1.5" << quantity << no;
        QTest::newRow("thousands point") << "1.000" << budget << no;
        QTest::newRow("thousands and decimals") << "1.000,5" << money << no;
        QTest::newRow("blank inside") << "1 000" << budget << no;
        QTest::newRow("two commas") << "1,2,3" << quantity << no;
        QTest::newRow("comma alone") << "," << quantity << no;
        QTest::newRow("sign alone") << "-" << quantity << no;
        QTest::newRow("empty") << "" << quantity << no;
        QTest::newRow("letters") << "abc" << measure << no;
        QTest::newRow("exponent") << "1e3" << measure << no;
        QTest::newRow("exponent 308") << "1e308" << measure << no;
        QTest::newRow("nan") << "nan" << measure << no;
        QTest::newRow("inf") << "-inf" << measure << no;
        QTest::newRow("twenty digits") << "99999999999999999999" << measure << no;
        QTest::newRow("400 digits") << QString(400, QLatin1Char('9')) << budget << no;
        // The limits belong to the refused side: 999999,999 is a possible quantity and 1000000 is
        // not. Price, hours, budget and measure follow the same rule with limits of their own.
        QTest::newRow("quantity under a million") << "999999,999" << quantity << QVariant(999999.999);
        QTest::newRow("quantity of a million") << "1000000" << quantity << no;
        QTest::newRow("price under ten million") << "9999999,99" << money << QVariant(9999999.99);
        QTest::newRow("price of ten million") << "-10000000" << money << no;
        QTest::newRow("hours of ten thousand") << "10000" << hours << no;
        QTest::newRow("budget under a billion") << "999999999" << budget << QVariant(999999999.0);
        QTest::newRow("budget of a billion") << "1000000000" << budget << no;
        QTest::newRow("measure of 10^12") << "1000000000000" << measure << no;
        QTest::newRow("integer") << "-2147483648" << integer << QVariant(-2147483648.0);
        QTest::newRow("integer beyond") << "2147483648" << integer << no;
        // A whole number takes no comma at all, not even with a zero behind it.
        QTest::newRow("integer with decimals") << "1,0" << integer << no;
        QTest::newRow("time h:mm") << "9:30" << -1 << QVariant(QTime(9, 30));
        QTest::newRow("time h.mm") << "9.30" << -1 << QVariant(QTime(9, 30));
        QTest::newRow("time hh:mm") << "09:30" << -1 << QVariant(QTime(9, 30));
        QTest::newRow("last minute") << "23:59" << -1 << QVariant(QTime(23, 59));
        QTest::newRow("midnight") << " 0.00 " << -1 << QVariant(QTime(0, 0));
        QTest::newRow("25:70") << "25:70" << -1 << no;
        QTest::newRow("24:00") << "24:00" << -1 << no;
        // The hour may have one digit but the minutes need two, since "9:5" could mean five past
        // or ten to.
        QTest::newRow("one-digit minutes") << "9:5" << -1 << no;
        QTest::newRow("no separator") << "0930" << -1 << no;
        QTest::newRow("time in letters") << "ab:cd" << -1 << no;
        QTest::newRow("date") << "01/11/2026" << -2 << QVariant(QDate(2026, 11, 1));
        QTest::newRow("short date") << "1/2/2026" << -2 << QVariant(QDate(2026, 2, 1));
        QTest::newRow("date with points") << "1.2.2026" << -2 << QVariant(QDate(2026, 2, 1));
        QTest::newRow("mixed separators") << "1/2.2026" << -2 << no;
        // A year of two digits is refused rather than completed with a guessed century.
        QTest::newRow("two-digit year") << "01/11/26" << -2 << no;
        QTest::newRow("no such day") << "31/02/2026" << -2 << no;
        QTest::newRow("date and more") << "01/11/2026/1" << -2 << no;
    }
    void typedInput()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        if (kind == -1) {
            QTime t;
            // On a refusal t must still be an invalid time, which is also what toTime() gives for
            // an empty QVariant, so one comparison serves both cases.
            QCOMPARE(TypedInput::readTime(text, &t), !value.isNull());
            QCOMPARE(t, value.toTime());
        } else if (kind == -2) {
            QDate d;
            QCOMPARE(TypedInput::readDate(text, &d), !value.isNull());
            QCOMPARE(d, value.toDate());
        } else if (kind == int(TypedInput::Kind::Integer)) {
            // 7 is a mark: a refused text has to leave the caller's variable as it was, so the
            // mark must still be there afterwards. The -99 further down serves the numbers in the
            // same way.
            int n = 7;
            QCOMPARE(TypedInput::readInteger(text, &n), !value.isNull());
            QCOMPARE(n, value.isNull() ? 7 : int(value.toDouble()));
        } else {
            double d = -99;
            QCOMPARE(TypedInput::readNumber(text, TypedInput::Kind(kind), &d), !value.isNull());
            QCOMPARE(d, value.isNull() ? -99.0 : value.toDouble());
            // Fails for a negative zero only: its sign bit is set although it equals 0.
            QVERIFY(!std::signbit(d) || d != 0);
        }
    }

    void budgetMovementValue()
    {
        const int op = addOperator(addSkill(QStringLiteral("MAG")), QStringLiteral("Anna"), QStringLiteral("Verdi"));
        const int type = scalar(dm->ZConnection(), QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('T', 'T') returning ID_SPPTP")).toInt();
        const int part = scalar(dm->ZConnection(), QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", ELETMECC) "
                                                                  "values (?, 'P', 'x', 0, 'E') returning ID_SPP"), {type}).toInt();
        exec(dm->ZConnection(), QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) values (?, ?, '2026-01-01', 4, 'A', 2.5)"), {part, op});
        // A withdrawal is stored without a price. Its cost must read as 0, while the receipt costs
        // 4 × 2.5 = 10.
        exec(dm->ZConnection(), QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK) values (?, ?, '2026-01-02', 3, 'P')"), {part, op});
        RecordSet *b = dm->ZQueryBUDGETaddpick;
        b->open();
        QVERIFY(b->locate(QStringLiteral("ADDPICK"), QStringLiteral("A")));
        QCOMPARE(b->value(QStringLiteral("cost")).toDouble(), 10.0);
        QVERIFY(b->locate(QStringLiteral("ADDPICK"), QStringLiteral("P")));
        QCOMPARE(b->value(QStringLiteral("cost")).toDouble(), 0.0);
    }

    void recordSetCatalogue()
    {
        // Column exceptions and periods.
        QVERIFY(!dm->ZQuery_SPP_P->hasField(QStringLiteral("ELETMECC")));
        QVERIFY(dm->ZQuery_SPP_P->hasField(QStringLiteral("quantity")));
        QCOMPARE(dm->ZQuerySPPstat->fieldCount(), 9 + 1 + 5);   // nine columns, the type name, five figures
        QVERIFY(!dm->ZQueryBUDGETextra->hasField(QStringLiteral("ID_OP")));
        QVERIFY(!dm->ZQuery_SPP_P->isEditable());
        QVERIFY(dm->ZQuerySysUsers->isEditable());
        QVERIFY(dm->ZQueryspp_lv3->hasField(QStringLiteral("LookupType_id")));
        // This number has to change whenever a record set is added to the module or removed from
        // it.
        QCOMPARE(dm->recordSetNames().size(), 39);
        QCOMPARE(dm->indicatorStart(), QDate(1899, 12, 30));
        QCOMPARE(dm->statisticsEnd(), QDate(1899, 12, 30));
        dm->SetStatisticsPeriod(QDate(2026, 1, 1), QDate(2026, 6, 30));
        QCOMPARE(dm->statisticsStart(), QDate(2026, 1, 1));
        // The two periods are independent: setting the one for the statistics leaves the
        // indicators at their starting value.
        QCOMPARE(dm->indicatorStart(), QDate(1899, 12, 30));
        const UpdateSql *u = dm->updateSql(QStringLiteral("ZUpdateSQL_OPE_C"));
        QVERIFY(u);
        // Both key columns are compared with their old values while the new operator is written.
        // This is the statement that lets a labour row be given to another operator.
        QVERIFY(u->modifySql.contains(QLatin1String("\"ID_WO\" = :OLD_ID_WO AND \"ID_OP\" = :OLD_ID_OP")));
        QVERIFY(u->modifySql.contains(QLatin1String("\"ID_OP\" = :ID_OP")));
    }

    void badValuesAndLostConnection()
    {
        RecordSet *s = dm->ZQuery_OPERATOR;
        s->open();
        // The new row is only a place to type into. It is never posted and goes away with
        // cancel().
        s->insert();
        // Under the Italian locale of the tests: no thousands separators, nothing infinite.
        for (const char *bad : {"abc", "30.5", "1.000", "1.000,5", "nan", "inf", "-inf", "1e400"})
            QVERIFY_THROWS_EXCEPTION(DbError, s->setAsString(QStringLiteral("hourly_cost"), QLatin1String(bad)));
        s->setAsString(QStringLiteral("hourly_cost"), QStringLiteral("2,53"));
        QCOMPARE(s->asDouble(QStringLiteral("hourly_cost")), 2.53);
        // What an edit box shows can be typed back as it is.
        s->setValue(QStringLiteral("hourly_cost"), 1234567.5);
        // The editing form leaves out the thousands points, because setAsString() refuses them:
        // "1.234.567,5" could not be typed back.
        const QString shown = RecordSet::editText(s->fieldDef(QStringLiteral("hourly_cost")),
                                                  s->value(QStringLiteral("hourly_cost")));
        QCOMPARE(shown, QStringLiteral("1234567,5"));
        s->setAsString(QStringLiteral("hourly_cost"), shown);
        QCOMPARE(s->asDouble(QStringLiteral("hourly_cost")), 1234567.5);
        // Whole numbers stay within the column's range: never wrapped.
        for (const char *bad : {"2147483648", "-2147483649", "1,5"})
            QVERIFY_THROWS_EXCEPTION(DbError, s->setAsString(QStringLiteral("ID_SK"), QLatin1String(bad)));
        // The range is checked for values set as numbers too, not only for typed text.
        QVERIFY_THROWS_EXCEPTION(DbError, s->setValue(QStringLiteral("ID_SK"), 1e10));
        s->setAsString(QStringLiteral("ID_SK"), QStringLiteral("2147483647"));
        QCOMPARE(s->asInt(QStringLiteral("ID_SK")), 2147483647);
        s->cancel();

        // A broken connection raises the database's text; nothing hangs.
        ConnectionSettings bad = settings;
        // Everything but the path is copied from working settings, so the failure can come only
        // from the missing database.
        bad.database = TestDatabase::scratchFolder() + QStringLiteral("/missing/none.fdb");
        Connection c;
        try {
            c.open(bad);
            QFAIL("opened a missing database");
        } catch (const DbError &e) {
            QVERIFY(!e.text().isEmpty());
        }
        // The failed open() leaves the connection closed. A query on it has to end in a DbError as
        // well.
        QVERIFY_THROWS_EXCEPTION(DbError, Query(c, QStringLiteral("select 1 from RDB$DATABASE")).scalar());
    }

    // What the database refuses reaches the user with Italian words first and the database's own
    // text after them: the foreign and unique keys a dialog can hit, a missing value.
    void refusalsExplained_data()
    {
        // The rows write their keys as 1 instead of letting the database choose, so later
        // statements in the list can refer to earlier ones without reading anything back.
        QTest::addColumn<QStringList>("statements");   // the last one fails
        QTest::addColumn<QString>("words");
        const QString wo = QStringLiteral("insert into WORK_ORDER (ID_WO, ID_OP, \"code_prefix\", \"start_date\", "
                                          "\"start_time\", \"short_descr\", STATUS, MACHINE_STATUS, PRIORITY) "
                                          "values (1, 1, 'M1', date '2025-01-10', '10:00', 'X', 'O', 'Y', 'H')");
        const QString op = QStringLiteral("insert into OPERATOR (ID_OP, \"code\", \"first_name\", ID_SK) "
                                          "values (1, 'OP1', 'MARIO', 1)");
        const QString skill = QStringLiteral("insert into SKILL (ID_SK, \"code\", \"name\") values (1, 'MEC', 'M')");
        const QString labour = QStringLiteral("insert into OPERATOR_COST (ID_WO, ID_OP, \"hours\", \"extra_time\", COST) "
                                              "values (1, 1, 1, 0, 20)");
        QTest::newRow("work order with a closure")
            << QStringList{skill, op, wo, "insert into WO_CLOSURE (ID_WO, \"end_date\", \"end_time\", \"result\") "
                                          "values (1, date '2025-01-10', '12:00', 'OK')",
                           "delete from WORK_ORDER where ID_WO = 1"}
            << "Impossibile eliminare il Modulo di Guasto: è chiuso: eliminare prima la sua chiusura";
        QTest::newRow("work order with labour")
            << QStringList{skill, op, wo, labour, "delete from WORK_ORDER where ID_WO = 1"}
            << "Impossibile eliminare il Modulo di Guasto: ha ore di manodopera interna registrate";
        QTest::newRow("operator booked twice") << QStringList{skill, op, wo, labour, labour}
                                               << "L'operatore è già registrato su questo Modulo di Guasto";
        // The same kind of key fails from the other side: the new expense points to an operator
        // that is gone. It needs other words than the deletion of a row still in use.
        QTest::newRow("operator deleted meanwhile")
            << QStringList{skill, op, wo, "delete from OPERATOR_COST", "delete from WORK_ORDER", "delete from OPERATOR",
                           "insert into EXTRA_COST (ID_OP, \"expense_value\", \"A_date\") values (1, 5, date '2025-01-10')"}
            << "L'operatore a cui il dato si riferisce non esiste più: è stato eliminato da un'altra postazione";
        QTest::newRow("machine with parts")
            << QStringList{"insert into MACHINE (ID_MCHN, \"code\", \"name\", SHIFTS) values (1, 'M1', 'PRESSA', 1)",
                           "insert into LEVEL1 (\"code\", \"code_prefix\", \"name\", ID_MCHN) values ('A', 'M1/A', 'X', 1)",
                           "delete from MACHINE"}
            << "Impossibile eliminare la macchina: ha parti funzionali di primo livello";
        QTest::newRow("machine code taken")
            << QStringList{"insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M1', 'PRESSA', 1)",
                           "insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M1', 'TORNIO', 1)"}
            << "Il codice della macchina è già in uso";
        // The words name the column and its table, taken from the refusal, so one text serves all
        // required columns.
        QTest::newRow("required value") << QStringList{"insert into SKILL (\"code\") values ('X')"}
                                        << "Manca un dato obbligatorio (name di SKILL)";
    }
    void refusalsExplained()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, words);
        Connection &c = dm->ZConnection();
        // Everything before the last statement must succeed. An error here is outside the try
        // block and fails the test instead of passing for the expected refusal.
        for (int i = 0; i < statements.size() - 1; ++i)
            exec(c, statements.at(i));
        try {
            exec(c, statements.last());
            QFAIL("the database accepted it");
        } catch (const DbError &e) {
            QVERIFY2(e.text().startsWith(words), qPrintable(e.text()));
            // The blank line parts the Italian words from the database's own text, which begins
            // "violation of" for a key and "validation" for a missing value.
            QVERIFY2(e.text().contains(QStringLiteral("\n\nviolation of")) || e.text().contains(QStringLiteral("\n\nvalidation")),
                     qPrintable(e.text()));
        }
    }

    // Every foreign and unique key of the schema has its words; the restore service's refusals
    // and the system's texts have theirs.
    void everyKeyAndSystemTextExplained_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        QTest::newRow("not a backup") << "expected backup description record\nExiting before completion due to errors"
                                      << "Il file non è un backup";
        QTest::newRow("backup of another version") << "expected backup version 1..10.  Found 7123"
                                                   << "Il file non è un backup che questa versione";
        QTest::newRow("backup cut short") << "unexpected end of file on backup file" << "Il file di backup è incompleto";
        QTest::newRow("missing file") << "I/O error during \"open\" operation for file \"/x.fdb\"\n"
                                         "-Error while trying to open file\n-No such file or directory"
                                      << "Il file o la cartella indicati non esistono";
        QTest::newRow("file in use") << "Database already opened with engine instance, incompatible with current"
                                     << "Il database è già aperto da un altro programma";
        QTest::newRow("full disk") << "I/O error during \"write\" operation\n-No space left on device"
                                   << "Spazio esaurito sul disco";
        // For an unknown text the explanation is empty, not a general phrase.
        QTest::newRow("nothing known") << "something else entirely" << "";
    }
    void everyKeyAndSystemTextExplained()
    {
        QFETCH(QString, text);
        QFETCH(QString, words);
        // Works on the text alone, so messages of a failed restore or a full disk can be tested
        // without causing either.
        const QString said = DbErrorText::explanation(text);
        QVERIFY2(words.isEmpty() ? said.isEmpty() : said.startsWith(words), qPrintable(said));

        static const QRegularExpression constraint(QStringLiteral("CONSTRAINT\\s+((?:FK|PK|UQ)_\\w+)"));
        // The schema and the program's own tables come from two scripts. Joining them means that a
        // key added to either one is looked for.
        const QString schema = DatabaseSchema::script() + OwnTables::script();
        const QStringList known = DbErrorText::explainedConstraints();
        // Goes through every constraint named FK_, PK_ or UQ_ in the scripts. A new key without
        // words fails here under its own name, before a user can meet it.
        for (auto it = constraint.globalMatch(schema); it.hasNext();) {
            const QString name = it.next().captured(1);
            QVERIFY2(known.contains(name), qPrintable(name + QStringLiteral(" has no Italian words")));
        }
    }

    void settingsLayers()
    {
        const QString ini = TestDatabase::scratchFolder() + QStringLiteral("/settings.ini");
        {
            // The inner block matters: QSettings writes the file at the latest when it is
            // destroyed, so the values are on disk before Settings::load() reads them.
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("database"), QStringLiteral("server1:/srv/plant.fdb"));
            s.setValue(QStringLiteral("user"), QStringLiteral("MANUT"));
        }
        // A password set in the surrounding environment would take the place of the built-in one
        // and fail the check below.
        qunsetenv("CMMS_DB_PASSWORD");
        ConnectionSettings c = Settings::load({}, ini);
        QCOMPARE(c.database, QStringLiteral("server1:/srv/plant.fdb"));
        QCOMPARE(c.user, QStringLiteral("MANUT"));
        QCOMPARE(c.password, QStringLiteral("quillbarn"));
        QCOMPARE(c.protocol, QStringLiteral("interbase-6"));
        QVERIFY(c.isRemote());
        QCOMPARE(c.location(), QStringLiteral("server1:/srv/plant.fdb"));

        // From here each layer overrides another: the environment gives the password, and the
        // command line replaces the user written in the file. Options are taken both as "--port
        // 3051" and as "--user=ALTRO".
        qputenv("CMMS_DB_PASSWORD", "segreto");
        c = Settings::load({QStringLiteral("cmms"), QStringLiteral("--port"), QStringLiteral("3051"),
                            QStringLiteral("--user=ALTRO")}, ini);
        // Removed before the checks, because a failed one returns at once and would leave the
        // variable set for the tests after it.
        qunsetenv("CMMS_DB_PASSWORD");
        QCOMPARE(c.password, QStringLiteral("segreto"));
        QCOMPARE(c.user, QStringLiteral("ALTRO"));
        // The port goes behind the host with a slash, ahead of the colon that begins the path.
        QCOMPARE(c.location(), QStringLiteral("server1/3051:/srv/plant.fdb"));

        c = Settings::load({QStringLiteral("cmms"), QStringLiteral("--database"), QStringLiteral("/tmp/a:b.fdb")}, ini);
        // The colon stands inside a path that begins with a slash, so "/tmp/a" is not mistaken for
        // the name of a server.
        QVERIFY(!c.isRemote());
        QCOMPARE(c.location(), QStringLiteral("/tmp/a:b.fdb"));
        // A missing settings file is no error: the built-in values apply.
        c = Settings::load({}, TestDatabase::scratchFolder() + QStringLiteral("/none.ini"));
        QVERIFY(c.database.endsWith(QLatin1String("/VELKARION9.GDB")));
        QCOMPARE(c.port, 0);
        QCOMPARE(c.user, QStringLiteral("SYSDBA"));
    }

    void splitScriptHandlesTerminators()
    {
        const QStringList parts = Connection::splitScript(QStringLiteral(
            "-- comment\nCREATE TABLE A (X INTEGER);\nSET TERM ^ ;\nCREATE TRIGGER T FOR A AS\nBEGIN\n  NEW.X = 1;\nEND^\nSET TERM ; ^\nCREATE TABLE B (Y INTEGER);\n"));
        // The result is table, trigger, table. The SET TERM lines are instructions to the script
        // reader and not SQL for the server, so they are not among the parts.
        QCOMPARE(parts.size(), 3);
        // The semicolon after NEW.X = 1 does not end the trigger, because ^ is the terminator at
        // that point.
        QVERIFY(parts.at(1).contains(QLatin1String("NEW.X = 1;")));
    }

    // A server that takes the connection and then never answers (frozen, or a dead network
    // behind a proxy) is reported within seconds, not after minutes.
    void unresponsiveServerIsReportedQuickly()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free one, which getsockname() reports below. A fixed
        // number could already be taken.
        address.sin_port = 0;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // The kernel completes connections to a listening socket by itself, so the client gets
        // through and then waits for a reply that never comes.
        QCOMPARE(::listen(listener, 4), 0);   // the kernel accepts; nobody ever answers
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        ConnectionSettings s;
        s.database = QStringLiteral("127.0.0.1/%1:/nowhere/plant.fdb").arg(ntohs(address.sin_port));
        Connection c;
        QElapsedTimer clock;
        clock.start();
        try {
            c.open(s);
            QFAIL("connected to a server that never answered");
        } catch (const DbError &e) {
            // The words have to say that the server does not answer; a general connection error
            // would not do.
            QVERIFY2(e.text().contains(QStringLiteral("non risponde")), qPrintable(e.text()));
        }
        qInfo("unanswered connect reported after %lld ms", clock.elapsed());
        ::close(listener);
        // The limit is the connect timeout with 20 seconds to spare, in milliseconds. The room is
        // for a slow machine, while a wait of minutes still fails.
        QVERIFY2(clock.elapsed() < (Connection::ConnectTimeoutSeconds + 20) * 1000,
                 qPrintable(QString::number(clock.elapsed())));
    }
};

// Makes a QCoreApplication without windows, which supplies the event loop that QTRY_VERIFY and
// processEvents() need. The include below brings in the meta-object code for the class, since it
// is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestData)
#include "tst_data.moc"
