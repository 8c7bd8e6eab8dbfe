// What the user of a desk sees when another desk is writing the same rows: the message box the
// program really shows (no recorder), on an embedded file (two attachments in one process) and,
// when the test script has started one, on the local Firebird server.

#include "StoreFixture.h"

#include "support/GuiTest.h"
#include "support/TestDatabase.h"

#include "app/CheckedEdit.h"
#include "app/LongWork.h"
#include "stores/KeyLookupBox.h"
#include "stores/StockMovement.h"
#include "stores/TADD_PICKDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// The first message box that opens: what it says, then closed with its OK button.
struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text, details;
    int seen = 0;
};

void closeTheNextBox(SeenBox *box)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, box] {
        auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!shown)
            return;
        box->icon = shown->icon();
        box->text = shown->text();
        box->details = shown->detailedText();
        ++box->seen;
        timer->deleteLater();
        shown->button(QMessageBox::Ok)->click();
    });
    timer->start(20);
}

} // namespace

class TestStoresCollision : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<TDataModule1> deskA, deskB;
    int part = 0;

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("storescollision"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        deskA = std::make_unique<TDataModule1>();
        deskA->connectTo(settings);
        StoreFixture store{deskA->ZConnection(), {}};
        store.basics();
        deskA->commit();
        part = store.ids.value(QStringLiteral("B6204"));
        deskB = std::make_unique<TDataModule1>();
        deskB->connectTo(settings);
        LongWork::watch(deskB->ZConnection());   // as the program's windows do
    }
    void cleanup()
    {
        deskA.reset();
        deskB.reset();
        TestDatabase::dropIfOnServer(settings);
    }

    // A withdraws the part and has not confirmed; B's withdrawal of it is refused in one Italian
    // sentence (what was not written, that the typed data stay), the database's English only in
    // the box's details, and B's typed row is still there to post.
    void collisionIsOneSentenceWithTheDatabaseInDetails()
    {
        Query hold(deskA->ZConnection(), QStringLiteral("update SPARE_PART set \"quantity\" = \"quantity\" - 1 where ID_SPP = ?"));
        hold.bind(0, part).exec();   // not committed
        TADD_PICKDlg dlg;   // on desk B, the last data module made
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QVERIFY(GuiTest::press(dlg.navigator(), Navigator::Insert));
        QVERIFY(dlg.Tipologia->choose(QStringLiteral("CUSCINETTI")));
        QVERIFY(dlg.Modello->choose(QStringLiteral("CUSCINETTO 6204")));
        GuiTest::toggle(dlg.DBRG1->button(0));   // "Prelievo"
        GuiTest::type(dlg.Quantity, QStringLiteral("2"));
        QVERIFY(dlg.Operator->choose(QStringLiteral("MARIO ROSSI")));
        SeenBox box;
        closeTheNextBox(&box);
        GuiTest::press(dlg.navigator(), Navigator::Post);
        QCOMPARE(box.seen, 1);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.text, StockMovement::collisionMessage());
        QVERIFY2(!box.text.contains(QLatin1Char('\n')) && box.text.count(QLatin1Char('.')) == 1, qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("non è stato registrato"))
                     && box.text.contains(QStringLiteral("i dati inseriti restano")),
                 qPrintable(box.text));
        QVERIFY2(box.details.contains(QLatin1String("conflict"), Qt::CaseInsensitive), qPrintable(box.details));
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Insert);
        QCOMPARE(dlg.recordSet()->asDouble(QStringLiteral("QUANTITY")), 2.0);

        deskA->rollback();
        GuiTest::press(dlg.navigator(), Navigator::Post);
        QCOMPARE(dlg.recordSet()->state(), RecordSet::Browse);
        deskB->commit();
        QCOMPARE(Query(deskA->ZConnection(), QStringLiteral("select \"quantity\" from SPARE_PART where ID_SPP = %1").arg(part))
                     .scalar()
                     .toDouble(),
                 8.0);
    }
};

QTEST_MAIN(TestStoresCollision)
#include "tst_stores_collision.moc"
