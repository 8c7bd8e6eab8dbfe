// Two desks importing the same file at once, on an embedded file (two attachments in one
// process) and, when the test script has started one, on the local Firebird server: the second
// is refused at once with a clear message and writes nothing, nothing is added twice, and after
// the first one commits the second one's file has nothing left to add.

#include "app/LongWork.h"
#include "ImportFixture.h"

#include "support/Desk.h"
#include "support/TestDatabase.h"

#include "data/DataModule.h"
#include "data/DbError.h"
#include "import/PlantImport.h"

#include <QElapsedTimer>
#include <QTest>
#include <memory>

using namespace ImportFixture;
using Kind = ImportFormat::Kind;

class TestImportMultiDesk : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<TDataModule1> deskA, deskB;

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("importdesk"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        deskA = Desk::connect(settings);
        createPlant(deskA->ZConnection());
        deskA->commit();
        deskB = Desk::connect(settings);
    }
    void cleanup()
    {
        deskA.reset();
        deskB.reset();
        TestDatabase::dropIfOnServer(settings);
    }

    // Level codes have no unique index of their own: only the import's own exclusion keeps two
    // desks from adding M5/B twice.
    void secondImportIsRefusedAtOnce()
    {
        const CsvFile file = CsvFile::parse("Codice completo;Nome;Turni al giorno\nM5;X;1\nM5/B;Y;\nM6/C;Z;\nM6;W;2\n");
        const PlantImport::Plan planA = PlantImport::analyse(deskA->ZConnection(), Kind::Assets, file);
        const PlantImport::Plan planB = PlantImport::analyse(deskB->ZConnection(), Kind::Assets, file);
        QCOMPARE(planA.added.size(), 4);
        QCOMPARE(planB.signature(), planA.signature());

        QVERIFY(PlantImport::write(deskA->ZConnection(), planA, file, {}));   // not committed yet
        QElapsedTimer timer;
        timer.start();
        try {
            PlantImport::write(deskB->ZConnection(), planB, file, {});
            QFAIL("the second desk's import went through");
        } catch (const DbError &e) {
            QVERIFY2(e.text().startsWith(PlantImport::collisionMessage()), qPrintable(e.text()));
        }
        QVERIFY(timer.elapsed() < 5000);   // told at once, not after a wait
        deskB->rollback();
        deskA->commit();

        Connection check;
        check.open(settings);
        QCOMPARE(scalar(check, "select count(*) from MACHINE").toInt(), 3);
        QCOMPARE(scalar(check, "select count(*) from LEVEL1 where \"code\" in ('B', 'C')").toInt(), 2);
        QCOMPARE(scalar(check, "select count(*) from SKILL where \"code\" starting with '/'").toInt(), 0);

        // The second desk reads the file again: everything is there already.
        PlantImport::Plan now;
        QVERIFY(!PlantImport::write(deskB->ZConnection(), planB, file, {}, &now));
        QVERIFY(now.added.isEmpty());
        QCOMPARE(now.refused.size(), 4);
        deskB->rollback();
        QCOMPARE(scalar(check, "select count(*) from LEVEL1").toInt(), 3);
    }
};

QTEST_MAIN(TestImportMultiDesk)
#include "tst_import_multidesk.moc"
