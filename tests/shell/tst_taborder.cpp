// The keyboard walk of every registered dialog that has a navigator: Tab from stop to stop, on
// every page of its tabs. A navigator stands with the list it drives (next to its grid), never
// between two fields of a form, where a Space pressed on "Conferma" would post a half-filled row.
// The walk of the preventive maintenance windows follows their fields as they stand on screen.

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/AreaRegistration.h"
#include "app/BoundFields.h"
#include "app/DialogRegistry.h"
#include "app/Navigator.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QCheckBox>
#include <QTabWidget>
#include <functional>
#include <memory>

namespace {

bool isFormField(QWidget *w)
{
    for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
        if (dynamic_cast<BoundField *>(p))
            return true;
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
        || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w);
}

QString nameOf(QWidget *w)
{
    if (auto *nav = qobject_cast<Navigator *>(w->parentWidget()))
        return QStringLiteral("[") + nav->objectName() + QStringLiteral("]");
    const QString name = !w->accessibleName().isEmpty() ? w->accessibleName() : w->objectName();
    return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

} // namespace

class TestTabOrder : public QObject, public DeskFixture {
    Q_OBJECT

private:
    // Tab from the first stop until the walk comes back to it; the stops in order.
    static QList<QWidget *> walk(QWidget *dialog)
    {
        QWidget *start = nullptr;
        for (QWidget *w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && w->window() == dialog) {
                start = w;
                break;
            }
        }
        QList<QWidget *> stops;
        if (!start)
            return stops;
        start->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 200; ++i) {
            QWidget *now = QApplication::focusWidget();
            if (!now || stops.contains(now))
                break;
            stops << now;
            QTest::keyClick(now, Qt::Key_Tab);
        }
        return stops;
    }

    // Every navigator in the walk: next to its grid when the window shows one for its record
    // set, otherwise at least not between two fields.
    // A step of the walk that goes back on screen: to a field on the same line further left, or to
    // one above in the same column. Moving on to the top of the next column is a step forward.
    static QString backSteps(QWidget *dialog, const QList<QWidget *> &stops)
    {
        QStringList found;
        for (int i = 1; i < stops.size(); ++i) {
            QWidget *from = stops.at(i - 1), *to = stops.at(i);
            const QRect a(from->mapTo(dialog, QPoint(0, 0)), from->size());
            const QRect b(to->mapTo(dialog, QPoint(0, 0)), to->size());
            const bool sameLine = a.top() < b.bottom() && b.top() < a.bottom();
            const bool sameColumn = a.left() < b.right() && b.left() < a.right();
            if ((sameLine && b.right() <= a.left()) || (sameColumn && !sameLine && b.bottom() <= a.top()))
                found << QStringLiteral("%1 -> %2").arg(nameOf(from), nameOf(to));
        }
        return found.join(QStringLiteral("; "));
    }

    static QString faults(QWidget *dialog, const QList<QWidget *> &stops)
    {
        QStringList found;
        const auto grids = dialog->findChildren<RecordGrid *>();
        for (int i = 0; i < stops.size(); ++i) {
            auto *nav = qobject_cast<Navigator *>(stops.at(i)->parentWidget());
            if (!nav)
                continue;
            QWidget *prev = stops.at((i + stops.size() - 1) % stops.size());
            QWidget *next = stops.at((i + 1) % stops.size());
            RecordGrid *grid = nullptr;
            for (RecordGrid *g : grids)
                if (g->recordSet() == nav->recordSet() && g->isVisible() && g->focusPolicy() != Qt::NoFocus)
                    grid = g;
            const bool placed = grid ? (prev == grid || next == grid) : !(isFormField(prev) && isFormField(next));
            if (!placed)
                found << QStringLiteral("%1 between %2 and %3").arg(nav->objectName(), nameOf(prev), nameOf(next));
        }
        return found.join(QStringLiteral("; "));
    }

    // Prepares a dialog as it opens; dialogs opened for one row (the details of a work order, of
    // a part) bind their lists when opened for it: an empty list serves the walk as well.
    static void prepareWithLists(CmmsDialog *dialog)
    {
        dialog->prepare();
        for (Navigator *n : dialog->findChildren<Navigator *>()) {
            if (n->window() == dialog && n->recordSet() && !n->recordSet()->isActive()) {
                try {
                    n->recordSet()->open();
                } catch (const DbError &) {
                }
            }
        }
    }

    // Shows the dialog and runs `check` on every page of its tabs, the dialog the active window.
    static bool onEveryPage(CmmsDialog *dialog, const std::function<void(int page)> &check)
    {
        if (!GuiTest::showActive(dialog))
            return false;
        QList<QTabWidget *> tabs = dialog->findChildren<QTabWidget *>();
        const int pages = tabs.isEmpty() ? 1 : tabs.first()->count();
        for (int page = 0; page < pages; ++page) {
            if (!tabs.isEmpty())
                tabs.first()->setCurrentIndex(page);
            QApplication::setActiveWindow(dialog);
            if (!QTest::qWaitForWindowActive(dialog))
                return false;
            check(page);
        }
        return true;
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init() { openDesk(); }
    void cleanup() { closeDesk(); }

    void navigatorsStandWithTheirLists()
    {
        TMAINdlg window;
        registerAllDialogs(window);
        int walked = 0;
        QStringList problems;
        for (const QString &name : window.dialogs().names()) {
            CmmsDialog *dialog = window.dialogs().dialog(name);
            QList<Navigator *> navigators;
            for (Navigator *n : dialog->findChildren<Navigator *>())
                if (n->window() == dialog)
                    navigators << n;
            if (navigators.isEmpty())
                continue;
            prepareWithLists(dialog);
            QVERIFY2(onEveryPage(dialog, [&](int page) {
                         const QList<QWidget *> stops = walk(dialog);
                         QString fault = stops.size() > 1 ? faults(dialog, stops) : QStringLiteral("no Tab walk");
                         if (!fault.isEmpty())
                             problems << name + QStringLiteral(" (page ") + QString::number(page) + QStringLiteral("): ") + fault;
                     }),
                     qPrintable(name));
            dialog->hide();
            ++walked;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY(walked >= 15);   // every editor, the boards and the budget summary
    }

    // Invio in a list, or in a field standing in a list's cell, is the list's own: it never
    // presses a button of the window (its default button would close it, record or import).
    void invioInAListPressesNoButton()
    {
        TMAINdlg window;
        registerAllDialogs(window);
        QStringList problems;
        int lists = 0;
        for (const QString &name : window.dialogs().names()) {
            CmmsDialog *dialog = window.dialogs().dialog(name);
            prepareWithLists(dialog);
            // A window's own "Aggiungi" buttons put rows with their fields in its tables.
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                if (b->text().startsWith(QLatin1String("Aggiungi")) && b->isEnabled())
                    b->click();
            int pressed = 0;
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                connect(b, &QPushButton::pressed, dialog, [&pressed] { ++pressed; });
            QVERIFY2(onEveryPage(dialog, [&](int) {
                         for (QWidget *stop : walk(dialog)) {
                             bool inList = false;
                             for (QWidget *w = stop; w && w != dialog && !inList; w = w->parentWidget())
                                 inList = qobject_cast<QAbstractItemView *>(w) != nullptr;
                             if (!inList)
                                 continue;
                             ++lists;
                             pressed = 0;
                             stop->setFocus(Qt::TabFocusReason);
                             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                             // (A field's check may refuse what it holds, with its message.)
                             if (pressed || !dialog->isVisible() || dialog->result() != 0)
                                 problems << QStringLiteral("%1: Invio in %2 pressed a button (%3)")
                                                 .arg(name, nameOf(stop), messages->last());
                             if (!dialog->isVisible())
                                 GuiTest::showActive(dialog);
                             dialog->setResult(0);
                             messages->clear();
                         }
                     }),
                     qPrintable(name));
            dialog->hide();
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY(lists >= 30);
    }

    void maintenanceWindowsFollowTheScreen()
    {
        TMAINdlg window;
        registerAllDialogs(window);
        QStringList problems;
        int walked = 0;
        for (const QString &name : window.dialogs().names()) {
            if (!name.startsWith(QLatin1String("TPM")))
                continue;
            CmmsDialog *dialog = window.dialogs().dialog(name);
            dialog->prepare();
            QVERIFY2(GuiTest::showActive(dialog), qPrintable(name));
            QApplication::setActiveWindow(dialog);
            QVERIFY2(QTest::qWaitForWindowActive(dialog), qPrintable(name));
            const QList<QWidget *> stops = walk(dialog);
            const QString fault = stops.size() > 1 ? backSteps(dialog, stops) : QStringLiteral("no Tab walk");
            if (!fault.isEmpty())
                problems << name + QStringLiteral(": ") + fault;
            dialog->hide();
            ++walked;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(walked, 6);   // plans, readings, due list, execution, history, costs
    }
};

QTEST_MAIN(TestTabOrder)
#include "tst_taborder.moc"
