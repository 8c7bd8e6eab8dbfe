// How the dialogs look on a filled plant: grid columns wide enough for their titles and texts
// within the dialog, the location editor's disabled pages shown disabled, every window within a
// laptop's screen. With CMMS_GRAB set to a folder, each dialog is saved there as a picture.

#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "app/AreaRegistration.h"
#include "app/DialogRegistry.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "assets/TFLdlg.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/SamplePlant.h"
#include "reference/TSUPPLIERDlg.h"
#include "workorders/TWODetailDlg.h"
#include "workorders/TWOSTATUSDlg.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <memory>

class TestLook : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<MessageRecorder> messages;

    void exec(const QString &sql, const QVariantList &params = {})
    {
        Query q(dm->ZConnection(), sql);
        for (int i = 0; i < params.size(); ++i)
            q.bind(i, params.at(i));
        q.exec();
    }

    // Every column at least as wide as its title; the columns together within the grid.
    static void checkColumns(RecordGrid *grid)
    {
        const QFontMetrics titles = grid->horizontalHeader()->fontMetrics();
        int total = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(grid->columnWidth(c) >= titles.horizontalAdvance(title),
                     qPrintable(grid->objectName() + QStringLiteral(": ") + title));
            total += grid->columnWidth(c);
        }
        QVERIFY2(total <= grid->viewport()->width(), qPrintable(grid->objectName()));
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init()
    {
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(TestDatabase::fresh());
        messages = std::make_unique<MessageRecorder>();
    }
    void cleanup()
    {
        messages.reset();
        dm.reset();
    }

    // A supplier's name that fits in the dialog is shown whole.
    void supplierNamesUncut()
    {
        const QString longName = QStringLiteral("OFFICINE MECCANICHE RIUNITE DI PONTEVALLE S.P.A.");
        exec(QStringLiteral("insert into SUPPLIER (\"code\", \"name\", \"phone\", \"fax\", \"e_mail\") "
                            "values ('ORP', ?, '0123 456789', '0123 456780', 'ordini@orp.it')"), {longName});
        exec(QStringLiteral("insert into SUPPLIER (\"code\", \"name\") values ('BIT', 'BITONTI SRL')"));
        TSUPPLIERDlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        GuiTest::grabIfAsked(&dlg, QStringLiteral("look-suppliers"));
        RecordGrid *grid = dlg.grid();
        QVERIFY(grid->columnWidth(1) > grid->fontMetrics().horizontalAdvance(longName));
        checkColumns(grid);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Fornitori"));
        QVERIFY(messages->log.isEmpty());
    }

    // Only the page of the grid entered last can be used, and the others look disabled.
    void locationEditorTabsLookDisabled()
    {
        exec(QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values "
                            "('PR01', 'PRESSA IDRAULICA A DOPPIO EFFETTO DA 250 TONNELLATE', 3)"));
        TFLdlg dlg;
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        QTabBar *tabs = dlg.PageControl1->tabBar();
        auto enabledTabs = [&] {
            QString mask;
            for (int i = 0; i < tabs->count(); ++i)
                mask += tabs->isTabEnabled(i) ? QLatin1Char('1') : QLatin1Char('0');
            return mask;
        };
        QCOMPARE(enabledTabs(), QStringLiteral("1011"));
        QVERIFY(!dlg.TSLevel1->isEnabled());
        dlg.DBGrid3->setFocus();
        QCOMPARE(enabledTabs(), QStringLiteral("0010"));
        QCOMPARE(dlg.PageControl1->currentIndex(), 2);
        QVERIFY(dlg.TSLevel2->isEnabled());
        QVERIFY(!dlg.TSMachine->isEnabled());
        dlg.DBGrid1->setFocus();
        QCOMPARE(enabledTabs(), QStringLiteral("1000"));
        GuiTest::grabIfAsked(&dlg, QStringLiteral("look-locations"));
        for (int level = 0; level < 4; ++level)
            checkColumns(dlg.levelGrid(level));
        QVERIFY(messages->log.isEmpty());
    }

    // Every registered window opens within a laptop's screen (1366 x 768, less the desktop's
    // panel and the window's frame) and can be made smaller still without hiding a button.
    void everyWindowFitsALaptop()
    {
        SamplePlant::Options options;
        options.users = false;
        SamplePlant::generate(dm->ZConnection(), options);
        dm->ZConnection().commit();
        const QSize screen = CmmsDialog::laptopArea();
        TMAINdlg main;
        registerDialogs(main);
        const QStringList names = main.dialogs().names();
        QVERIFY(names.size() >= 20);
        QStringList faults;
        for (const QString &name : names) {
            CmmsDialog *dlg = main.dialogs().dialog(name);
            if (auto *details = qobject_cast<TWODetailDlg *>(dlg))
                QVERIFY(details->prepareFor(Query(dm->ZConnection(), QStringLiteral(
                    "select min(ID_WO) from WORK_ORDER where STATUS = 'O'")).scalar().toInt()));
            else if (auto *status = qobject_cast<TWOSTATUSDlg *>(dlg))
                QVERIFY(status->prepareFor(Query(dm->ZConnection(), QStringLiteral(
                    "select first 1 \"code\" from MACHINE order by ID_MCHN")).scalar().toString()));
            else if (name != QLatin1String("TLoginDlg"))
                QVERIFY2(dlg->prepare(), qPrintable(name));
            dlg->show();
            QTest::qWait(20);
            const QSize opened = dlg->size();
            GuiTest::grabIfAsked(dlg, QStringLiteral("window-") + name);
            if (opened.width() > screen.width() || opened.height() > screen.height())
                faults << QStringLiteral("%1 opens at %2 x %3").arg(name).arg(opened.width()).arg(opened.height());
            const QSize least = dlg->minimumSizeHint().expandedTo(dlg->minimumSize());
            if (least.width() > screen.width() * 3 / 4 || least.height() > screen.height() * 3 / 4)
                faults << QStringLiteral("%1 cannot be smaller than %2 x %3").arg(name).arg(least.width()).arg(least.height());
            dlg->resize(least);
            QTest::qWait(20);
            for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>()) {
                if (!b->isVisibleTo(dlg) || qobject_cast<QAbstractItemView *>(b->parentWidget()))
                    continue;
                const QRect at(b->mapTo(dlg, QPoint(0, 0)), b->size());
                if (!dlg->rect().contains(at))
                    faults << QStringLiteral("%1: \"%2\" hidden at %3 x %4").arg(name, b->text()).arg(least.width()).arg(least.height());
            }
            dlg->hide();
            dlg->resize(opened);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        messages->log.clear();
    }
};

QTEST_MAIN(TestLook)
#include "tst_look.moc"
