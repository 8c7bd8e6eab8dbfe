// Codes read by a barcode scanner, as the window system delivers them: keys a few milliseconds
// apart, each with its time, ended by Invio. In the main window a machine's or part's code opens
// the register on its work orders (all of them, the open ones first), a spare part's its card;
// while a movement is inserted a spare part's code chooses the part; while a work order is
// inserted a machine's or part's code is its failed part; a code that names nothing is told.
// Keys typed by hand (slowly, with a pause, one letter and Invio, or sent by a program without a
// time) reach their field as before, Invio included.
//
// The plant (WorkOrderFixture): M1 - A (M1/A) - B (M1/A/B) - C (M1/A/B/C), M2; spare parts P1
// (CUSCINETTO 6204) and P2 (CUSCINETTO 6305) of CUSCINETTI, P3 (GUARNIZIONE OR) of GUARNIZIONI.

#include "data/Clock.h"
#include "LabelsPlant.h"

#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"
#include "workorders/WorkOrderFixture.h"

#include "app/AreaRegistration.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "app/SearchLine.h"
#include "app/TMAINdlg.h"
#include "data/DataModule.h"
#include "data/PasswordHash.h"
#include "labels/CodeLookup.h"
#include "labels/MainWindowScan.h"
#include "labels/ScanDetector.h"
#include "stores/KeyLookupBox.h"
#include "app/CheckedEdit.h"
#include "stores/TADD_PICKDlg.h"
#include "stores/TSPPDlg.h"
#include "workorders/TWOdlg.h"

#include <QApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QtTest>
#include <memory>

namespace {

// Keys as the window system sends them to the widget that has the focus, stamped with their time.
class Keyboard {
public:
    explicit Keyboard(QWidget *window) : m_window(window) {}

    // Types the text a key every `gap` milliseconds (upper-case letters with Shift, as a scanner
    // does), then Invio when asked. A gap of 0 sends the keys the way a program does, without a
    // time.
    void type(const QString &text, int gap, bool enter = true)
    {
        for (const QChar c : text) {
            m_clock += gap;
            const bool shifted = c.isLetter() && c.isUpper();
            const int key = c.toUpper().unicode();
            const Qt::KeyboardModifiers mods = shifted ? Qt::ShiftModifier : Qt::NoModifier;
            if (shifted)
                send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString(), gap);
            send(QEvent::KeyPress, key, mods, QString(c), gap);
            send(QEvent::KeyRelease, key, mods, QString(c), gap);
            if (shifted)
                send(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, QString(), gap);
        }
        if (enter) {
            m_clock += gap;
            send(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), gap);
            send(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), gap);
        }
        // The scan is told once the key that ended it is dealt with; hand typing reaches its
        // field once the pause after the last key is over.
        QTest::qWait(ScanDetector::KeyGap * 3);
    }

private:
    void send(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString &text, int gap)
    {
        QWidget *to = QApplication::focusWidget();
        if (!to || to->window() != m_window)
            to = m_window;
        QKeyEvent event(type, key, mods, text);
        event.setTimestamp(gap > 0 ? m_clock : 0);
        QApplication::sendEvent(to, &event);
    }

    QWidget *m_window;
    quint64 m_clock = 5000000;
};

constexpr int Scanner = 8, Hand = 140;
const QString NotPosted = QStringLiteral("I dati non sono stati inviati correttamente!");

} // namespace

class TestScan : public QObject, LabelsPlant {
    Q_OBJECT

private:

    void logIn(const QString &permission)
    {
        WorkOrderFixture::exec(own(), QStringLiteral("insert into SYSUSERS (FIRST_NAME, SECOND_NAME, USERNAME, PASSWORD, "
                                                     "PERMISSION) values ('ANNA', 'VERDI', 'ANNA', ?, ?)"),
                               {PasswordHash::hash(QStringLiteral("pw")), permission});
        dm->commit();
        QVERIFY(GuiTest::showActive(main.get()));
        QVERIFY(main->logIn(QStringLiteral("ANNA"), QStringLiteral("pw")));
        dm->commit();   // the desk idle on its main window
    }

    template <class D>
    D *opened(const char *name)
    {
        auto *dlg = main->dialogs().get<D>(QLatin1String(name));
        if (!dlg || !dlg->prepare() || !GuiTest::showActive(dlg))
            return nullptr;
        return dlg;
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init()
    {
        setUp();
        // M1's work orders: a closed one two years ago, an open one three months ago and one
        // open yesterday, below it; one of M2.
        const QDate today = Clock::today();
        const int old = WorkOrderFixture::addWorkOrder(own(), "M1/A/B", today.addYears(-2), QTime(8, 0), "C",
                                                       plant.id["ROSSI"], "VECCHIO");
        WorkOrderFixture::addClosure(own(), old, today.addYears(-2), QTime(12, 0));
        WorkOrderFixture::addWorkOrder(own(), "M1", today.addMonths(-3), QTime(9, 0), "O", plant.id["ROSSI"], "APERTO PRIMA");
        WorkOrderFixture::addWorkOrder(own(), "M1/A", today.addDays(-1), QTime(10, 0), "O", plant.id["ROSSI"], "APERTO IERI");
        WorkOrderFixture::addWorkOrder(own(), "M2", today.addDays(-2), QTime(10, 0), "O", plant.id["ROSSI"], "ALTRA");
        dm->commit();
        main = std::make_unique<TMAINdlg>();
        registerAllDialogs(*main);
    }
    void cleanup()
    {
        tearDown();
    }

    // ---- the main window

    void mainWindow_data()
    {
        QTest::addColumn<QString>("permission");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QString>("opened");        // the window opened, empty for none
        QTest::addColumn<QString>("at");            // the register's machine or part, the catalogue's part
        QTest::addColumn<QStringList>("rows");      // the register's work orders, in order
        QTest::addColumn<QString>("message");       // the beginning of the message shown
        const QStringList ofM1{"APERTO PRIMA", "APERTO IERI", "VECCHIO"};
        QTest::newRow("machine") << "U" << "M1" << Scanner << "TWOdlg" << "M1" << ofM1 << "";
        QTest::newRow("part") << "A" << "M1/A" << Scanner << "TWOdlg" << "M1/A" << QStringList{"APERTO IERI", "VECCHIO"} << "";
        QTest::newRow("part typed with Caps Lock") << "A" << "m1/a/b" << Scanner << "TWOdlg" << "M1/A/B"
                                                   << QStringList{"VECCHIO"} << "";
        QTest::newRow("spare part") << "A" << "P2" << Scanner << "TSPPDlg" << "P2" << QStringList{} << "";
        QTest::newRow("spare part, plain user") << "U" << "P2" << Scanner << "" << "" << QStringList{}
                                                << "Il codice letto \"P2\" è di una parte di ricambio";
        QTest::newRow("unknown") << "A" << "M9/X" << Scanner << "" << "" << QStringList{}
                                 << "Il codice letto \"M9/X\" non corrisponde a nessuna macchina";
        QTest::newRow("longer than any code") << "A" << QString(120, QLatin1Char('Z')) << Scanner << "" << ""
                                              << QStringList{} << "Il codice letto \"ZZZZ";
        QTest::newRow("typed by hand") << "A" << "M1" << Hand << "" << "" << QStringList{} << "";
    }
    void mainWindow()
    {
        QFETCH(QString, permission);
        QFETCH(QString, scanned);
        QFETCH(int, gap);
        QFETCH(QString, opened);
        QFETCH(QString, at);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        logIn(permission);
        QString seen, seenAt;
        QStringList seenRows;
        QDate from;
        main->setDialogRunner([&](CmmsDialog &d) {
            seen = d.objectName();
            if (!d.prepare())
                return false;
            if (auto *reg = qobject_cast<TWOdlg *>(&d)) {
                seenAt = reg->AssetFilter->text();
                RecordSet *set = dm->ZQuery_WORK_ORDER;
                for (int r = 0; r < set->recordCount(); ++r)
                    seenRows << set->value(r, QStringLiteral("short_descr")).toString();
                from = reg->DateTimePicker3->date();
            } else if (qobject_cast<TSPPDlg *>(&d)) {
                seenAt = dm->ZQuery_SPARE_PART->asString(QStringLiteral("code"));
            }
            return false;
        });
        Keyboard(main.get()).type(scanned, gap);
        QCOMPARE(seen, opened.isEmpty() ? QString() : main->dialogs().dialog(opened)->objectName());
        QCOMPARE(seenAt, at);
        QCOMPARE(seenRows, rows);
        if (opened == QLatin1String("TWOdlg"))
            QVERIFY(from <= Clock::today().addYears(-2));   // the period holds every one
        if (message.isEmpty()) {
            QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(messages->log.size(), 1);
            QCOMPARE(messages->lastKind(), Messages::Warning);
            QVERIFY2(messages->last().startsWith(message), qPrintable(messages->last()));
        }
        // The look-up leaves no transaction open on an idle desk.
        if (opened.isEmpty())
            QVERIFY(!own().inTransaction());
    }

    // A machine and a spare part with one code: the user says which.
    void machineAndSparePartAlike_data()
    {
        QTest::addColumn<bool>("machine");
        QTest::newRow("the machine") << true;
        QTest::newRow("the spare part") << false;
    }
    void machineAndSparePartAlike()
    {
        QFETCH(bool, machine);
        WorkOrderFixture::exec(own(), QStringLiteral("update SPARE_PART set \"code\" = 'M2' where \"code\" = 'P3'"));
        logIn(QStringLiteral("A"));
        QString seen;
        main->setDialogRunner([&](CmmsDialog &d) { return seen = d.objectName(), false; });
        messages->answers.enqueue(machine);
        Keyboard(main.get()).type(QStringLiteral("M2"), Scanner);
        QCOMPARE(messages->log.size(), 1);
        QVERIFY(messages->last().contains(QStringLiteral("macchina \"TORNIO\" sia della parte di ricambio \"GUARNIZIONE OR\"")));
        QCOMPARE(seen, main->dialogs().dialog(machine ? QStringLiteral("TWOdlg") : QStringLiteral("TSPPDlg"))->objectName());
    }

    // ---- the stock movements

    void movements_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<QString>("focus");       // the field the keys go to
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QString>("part");        // "Modello:" afterwards
        QTest::addColumn<QString>("type");        // "Tipologia:" afterwards
        QTest::addColumn<QString>("quantity");    // "Quantità:" afterwards
        QTest::addColumn<QString>("message");
        QTest::newRow("spare part, focus on the type") << true << "Tipologia" << "P3" << Scanner << "GUARNIZIONE OR"
                                                       << "GUARNIZIONI" << "" << "";
        QTest::newRow("spare part, focus on the quantity") << true << "Quantity" << "P2" << Scanner << "CUSCINETTO 6305"
                                                           << "CUSCINETTI" << "" << "";
        QTest::newRow("a machine's code") << true << "Quantity" << "M1" << Scanner << "" << "" << ""
                                          << "Il codice letto \"M1\" non corrisponde a nessuna parte di ricambio.";
        // Invio typed in a field presses "OK", whose guard speaks up while a movement is typed.
        QTest::newRow("quantity typed by hand") << true << "Quantity" << "12" << Hand << "" << "" << "12" << NotPosted;
        QTest::newRow("quantity typed by a program") << true << "Quantity" << "12" << 0 << "" << "" << "12" << NotPosted;
        QTest::newRow("one key and Invio, fast") << true << "Quantity" << "7" << Scanner << "" << "" << "7" << NotPosted;
        QTest::newRow("while browsing") << false << "" << "P2" << Scanner << "" << "" << "" << "";
    }
    void movements()
    {
        QFETCH(bool, inserting);
        QFETCH(QString, focus);
        QFETCH(QString, scanned);
        QFETCH(int, gap);
        QFETCH(QString, part);
        QFETCH(QString, type);
        QFETCH(QString, quantity);
        QFETCH(QString, message);
        auto *dlg = opened<TADD_PICKDlg>("TADD_PICKDlg");
        QVERIFY(dlg);
        if (inserting)
            QVERIFY(GuiTest::press(GuiTest::navigator(dlg), Navigator::Insert));
        if (focus == QLatin1String("Quantity"))
            dlg->Quantity->setFocus();
        else if (focus == QLatin1String("Tipologia"))
            dlg->Tipologia->setFocus();
        QWidget *focused = QApplication::focusWidget();
        Keyboard(dlg).type(scanned, gap);
        QCOMPARE(dlg->Modello->currentText(), part);
        if (!type.isEmpty())
            QCOMPARE(dlg->Tipologia->currentText(), type);
        QCOMPARE(dlg->Quantity->text(), quantity);
        QCOMPARE(QApplication::focusWidget(), focused);
        QCOMPARE(dm->ZQueryADD_PICK->state(), inserting ? RecordSet::Insert : RecordSet::Browse);
        QCOMPARE(messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        dlg->hide();
    }

    // ---- the register

    void registerFailedPart_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QString>("failedPart");
        QTest::addColumn<QString>("description");   // "Breve descrizione:", which had the focus
        QTest::addColumn<QString>("message");
        QTest::newRow("part") << "M1/A/B" << Scanner << "M1/A/B" << "" << "";
        QTest::newRow("machine") << "M2" << Scanner << "M2" << "" << "";
        QTest::newRow("spare part's code") << "P1" << Scanner << "" << ""
                                           << "Il codice letto \"P1\" non corrisponde a nessuna macchina o parte funzionale.";
        QTest::newRow("typed by hand") << "M1/A" << Hand << "" << "M1/A" << NotPosted;
        QTest::newRow("two keys fast, then by hand") << "M1/A" << -1 << "" << "M1/A" << NotPosted;
    }
    void registerFailedPart()
    {
        QFETCH(QString, scanned);
        QFETCH(int, gap);
        QFETCH(QString, failedPart);
        QFETCH(QString, description);
        QFETCH(QString, message);
        auto *reg = opened<TWOdlg>("TWOdlg");
        QVERIFY(reg);
        QVERIFY(GuiTest::press(reg->DBNavigator1, Navigator::Insert));
        reg->DBEditShortDescr->setFocus();
        Keyboard keys(reg);
        if (gap < 0) {
            keys.type(scanned.left(2), Scanner, false);   // two keys pressed almost together
            keys.type(scanned.mid(2), Hand);
        } else {
            keys.type(scanned, gap);
        }
        QCOMPARE(reg->DBcodeprefix->text(), failedPart);
        QCOMPARE(reg->DBEditShortDescr->text(), description);
        QCOMPARE(dm->ZQuery_WORK_ORDER->state(), RecordSet::Insert);   // Invio typed by hand posts nothing
        QCOMPARE(messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        reg->hide();
    }

    // ---- what a code names

    void codeLookup_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kinds");
        QTest::addColumn<QStringList>("found");   // kind letter and code
        const int all = CodeLookup::Machine | CodeLookup::Part | CodeLookup::SparePart;
        QTest::newRow("machine") << "M1" << all << QStringList{"M:M1"};
        QTest::newRow("level 3 part") << "M1/A/B/C" << all << QStringList{"P:M1/A/B/C"};
        QTest::newRow("spare part") << "P1" << all << QStringList{"S:P1"};
        QTest::newRow("spare parts only") << "M1" << int(CodeLookup::SparePart) << QStringList{};
        QTest::newRow("lower case") << "p3" << all << QStringList{"S:P3"};
        QTest::newRow("blanks around") << " M2 " << all << QStringList{"M:M2"};
        QTest::newRow("a part's own code is not its full code") << "A" << all << QStringList{};
        QTest::newRow("quotes and wildcards") << "M1' OR '1'='1" << all << QStringList{};
        QTest::newRow("percent") << "M%" << all << QStringList{};
    }
    void codeLookup()
    {
        QFETCH(QString, code);
        QFETCH(int, kinds);
        QFETCH(QStringList, found);
        QStringList got;
        for (const CodeLookup::Match &m : CodeLookup::find(own(), code, CodeLookup::Kinds(kinds)))
            got << QStringLiteral("%1:%2").arg(m.kind == CodeLookup::Machine ? "M" : m.kind == CodeLookup::Part ? "P" : "S",
                                                 m.code);
        QCOMPARE(got, found);
    }
};

QTEST_MAIN(TestScan)
#include "tst_scan.moc"
