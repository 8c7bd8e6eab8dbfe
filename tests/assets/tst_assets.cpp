// The asset hierarchy: the location editor and the failed-part selector driven as a user drives
// them over a small plant, and the linking of the four lists on its own.
//
// The plant of most tests:  M1 - A - B - C,  M2 - D - E - F,  M3 without parts.

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/Navigator.h"
#include "app/RecordGrid.h"
#include "app/SearchLine.h"
#include "assets/AssetLists.h"
#include "assets/AssetSearch.h"
#include "assets/TFLdlg.h"
#include "assets/TFLselectDlg.h"
#include "data/Connection.h"
#include "data/DataModule.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <memory>

using GuiTest::press;
using GuiTest::retype;
using GuiTest::type;

namespace {

// The tests compare these texts whole, spelling included, so a change of wording in the dialogs
// has to be made here as well.
const QString InUse = QStringLiteral("Il codice inserito è gia in uso!");
const QString NoCode = QStringLiteral("Inserire un codice valido!");
const QString Slash = QStringLiteral("Inserire un codice valido [/]!");
const QString NoName = QStringLiteral("Inserire un nome!");
const QString NoShifts = QStringLiteral("Inserire il numero di turni!");
const QString NotPosted = QStringLiteral("I dati non sono stati inviati correttamente!");

} // namespace

// The dialogs, the AssetLists object and the tests all work on the same four record sets of dm. A
// test can therefore drive a dialog and check the state of the list directly, and whatever a
// dialog leaves in a list is still there for the next one.
class TestAssets : public QObject, public DeskFixture {
    Q_OBJECT

private:
    // One table for all levels, so a code must not be used twice in a plant, even at different
    // levels: the later key would replace the earlier one and parts would be added under the wrong
    // parent.
    QHash<QString, int> ids;   // code -> key of the plant's rows

    // Writes straight to the table, past the checks of the editor. The key the database hands out
    // is remembered, so that parts can name their parent by its code.
    int addMachine(const QString &code, const QString &name = QStringLiteral("MACCHINA"))
    {
        const int id = scalar(QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values (?, ?, 2) "
                                             "returning ID_MCHN"),
                              {code, name})
                           .toInt();
        ids.insert(code, id);
        return id;
    }
    // The parent must have been added before, otherwise its key is looked up as 0. The full code
    // is stored as it is passed, not worked out from the parent, so the caller has to spell out
    // the whole path.
    int addPart(int level, const QString &parent, const QString &code, const QString &prefix,
                const QString &name = QStringLiteral("PARTE"))
    {
        // Names of tables and columns cannot be bound as parameters, so they are put into the
        // text, while the values are bound.
        const QString sql = QStringLiteral("insert into %1 (\"code\", \"code_prefix\", \"name\", %2) values (?, ?, ?, ?) "
                                           "returning %3")
                                .arg(AssetLists::tableName(level), AssetLists::parentColumn(level),
                                     AssetLists::keyColumn(level));
        const int id = scalar(sql, {code, prefix, name, ids.value(parent)}).toInt();
        ids.insert(code, id);
        return id;
    }
    // Goes from the top down, because each part needs the key of its parent. Lists that are
    // already open do not show the rows until they are read again.
    void plant()
    {
        addMachine(QStringLiteral("M1"));
        addPart(1, QStringLiteral("M1"), QStringLiteral("A"), QStringLiteral("M1/A"));
        addPart(2, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("M1/A/B"));
        addPart(3, QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("M1/A/B/C"));
        addMachine(QStringLiteral("M2"));
        addPart(1, QStringLiteral("M2"), QStringLiteral("D"), QStringLiteral("M2/D"));
        addPart(2, QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("M2/D/E"));
        addPart(3, QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("M2/D/E/F"));
        addMachine(QStringLiteral("M3"));
    }
    // The stored full code and parent key of a part, by its code.
    QString prefixOf(int level, const QString &code)
    {
        // Looks a row up by its code alone, which is enough because the plant uses a code once per
        // level. A code that is not there gives an empty text.
        return scalar(QStringLiteral("select \"code_prefix\" from %1 where \"code\" = ?").arg(AssetLists::tableName(level)),
                      {code})
            .toString();
    }
    int parentOf(int level, const QString &code)
    {
        // Gives 0 when there is no such part, which is never the key of a parent in the plant.
        return scalar(QStringLiteral("select %1 from %2 where \"code\" = ?")
                          .arg(AssetLists::parentColumn(level), AssetLists::tableName(level)),
                      {code})
            .toInt();
    }
    int rows(int level)
    {
        // Counts in the table, not in the list, so a row that is typed but not posted does not
        // count.
        return scalar(QStringLiteral("select count(*) from %1").arg(AssetLists::tableName(level))).toInt();
    }
    // Gives an empty list for a closed record set as well as for an open one without rows. A test
    // to which the difference matters also asks isActive().
    QStringList codes(RecordSet *set)
    {
        QStringList list;
        if (set->isActive())
            for (int r = 0; r < set->recordCount(); ++r)
                list << set->value(r, QStringLiteral("code")).toString();
        return list;
    }
    RecordSet *list(int level) const
    {
        // Index 0 is the machines and 1 to 3 are the part levels, in the order in which AssetLists
        // takes them. No other level may be asked for.
        RecordSet *sets[4] = {dm->ZQueryM, dm->ZQueryLV1, dm->ZQueryLV2, dm->ZQueryLV3};
        return sets[level];
    }

    void open(CmmsDialog &dlg)
    {
        // A failed check in a helper returns from the helper alone: the test is marked as failed
        // but goes on with its next line.
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
    }
    // Entering a grid as the user does, by giving it the focus.
    void enter(TFLdlg &dlg, int level)
    {
        // Nothing here turns the page: the dialog has to do it when the grid gets the focus, and
        // the check below makes sure it did.
        dlg.levelGrid(level)->setFocus(Qt::MouseFocusReason);
        QCOMPARE(dlg.PageControl1->currentIndex(), level);
    }
    // Clicks a row of a grid with the mouse.
    void clickRow(RecordGrid *grid, int row)
    {
        // Aims at the last column, because the first one is hidden in some grids and has no area
        // to click. Rows count from 0 here but from 1 in setRecNo(), so a click on row 1 makes
        // record 2 current.
        const QRect cell = grid->visualRect(grid->model()->index(row, grid->model()->columnCount() - 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // A double click as the window system delivers it: press and release, then the double click.
    void doubleClickRow(RecordGrid *grid, int row)
    {
        const QRect cell = grid->visualRect(grid->model()->index(row, grid->model()->columnCount() - 1));
        // The single click makes the row current, so the double click then finds the right row to
        // act on, also when it is not the one that was current before.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Insert on the level's page, the fields typed, Post; true when posted.
    bool insertRow(TFLdlg &dlg, int level, const QString &code, const QString &name,
                   const QString &shifts = QStringLiteral("2"))
    {
        // Gives up before typing when Insert could not be pressed, so that the texts do not end up
        // in another row.
        if (!press(dlg.levelNavigator(level), Navigator::Insert))
            return false;
        type(dlg.codeField(level), code);
        // The number of shifts belongs to machines, and the parts have no such field.
        if (level == 0)
            type(dlg.Shifts, shifts);
        type(dlg.nameField(level), name);
        press(dlg.levelNavigator(level), Navigator::Post);
        // A refused Post leaves the list in the insert state, so the state tells whether the row
        // went in.
        return list(level)->state() == RecordSet::Browse;
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init()
    {
        openDesk();
        // The test object lives through all tests, and keys from an earlier plant would point at
        // rows of another database state.
        ids.clear();
    }
    void cleanup() { closeDesk(); }

    // ---- the linking of the lists, without any window

    void listsFollowTheCurrentRows()
    {
        plant();
        AssetLists lists(dm->ZQueryM, dm->ZQueryLV1, dm->ZQueryLV2, dm->ZQueryLV3);
        // Linking is switched on before the first reading, so that reopen() carries on from the
        // machines down to level 3.
        lists.setActive(true);
        lists.reopen();
        // opened: the first machine down to level 3
        QCOMPARE(codes(dm->ZQueryM), QStringList({"M1", "M2", "M3"}));
        QCOMPARE(codes(dm->ZQueryLV1), QStringList{"A"});
        QCOMPARE(codes(dm->ZQueryLV2), QStringList{"B"});
        QCOMPARE(codes(dm->ZQueryLV3), QStringList{"C"});

        // Moves to M2. Nobody touches the lower lists, yet all three have to follow: D, then E
        // below it, then F.
        dm->ZQueryM->setRecNo(2);
        QCOMPARE(codes(dm->ZQueryLV1), QStringList{"D"});
        QCOMPARE(codes(dm->ZQueryLV3), QStringList{"F"});
        QCOMPARE(lists.currentFullCode(AssetLists::Level2), QStringLiteral("M2/D/E"));

        // a machine without parts: an empty level-1 list, nothing below it
        dm->ZQueryM->setRecNo(3);
        // A list without rows and a closed list mean different things. M3 is a valid parent, so
        // level 1 is read and found empty. With no current row there, level 2 has no parent, and
        // it is closed along with level 3.
        QVERIFY(dm->ZQueryLV1->isActive());
        QVERIFY(dm->ZQueryLV1->isEmpty());
        QVERIFY(!dm->ZQueryLV2->isActive());
        QVERIFY(!dm->ZQueryLV3->isActive());
        // Without a current row the full code is a null string, not just an empty one.
        QVERIFY(lists.currentFullCode(AssetLists::Level1).isNull());

        // a level-1 part without children
        dm->ZQueryM->setRecNo(1);
        // Written past the list, which keeps showing A alone until the refresh below.
        addPart(1, QStringLiteral("M1"), QStringLiteral("G"), QStringLiteral("M1/G"));
        dm->ZQueryLV1->refresh();
        // Moving to G is what makes level 2 be read again: it was showing B, the child of A.
        QVERIFY(dm->ZQueryLV1->locate(QStringLiteral("code"), QStringLiteral("G")));
        QVERIFY(dm->ZQueryLV2->isActive() && dm->ZQueryLV2->isEmpty());
        QVERIFY(!dm->ZQueryLV3->isActive());

        // switched off, the lists stay where they are
        lists.setActive(false);
        dm->ZQueryM->setRecNo(2);
        // Level 1 still shows the parts of M1 although M2 is now the current machine.
        QCOMPARE(codes(dm->ZQueryLV1), QStringList({"A", "G"}));
    }

    void noMachinesNoLists()
    {
        AssetLists lists(dm->ZQueryM, dm->ZQueryLV1, dm->ZQueryLV2, dm->ZQueryLV3);
        lists.setActive(true);
        lists.reopen();
        // The machine list is open and empty here, while the ones below it, which have no parent,
        // stay closed.
        QVERIFY(dm->ZQueryM->isActive() && dm->ZQueryM->isEmpty());
        for (int level = 1; level < 4; ++level)
            QVERIFY(!list(level)->isActive());
    }

    // A list holding a row being typed is neither read again nor closed when a list above it
    // moves; its row cannot be posted under a parent that is no longer current.
    void unpostedRowSurvivesTheLinking()
    {
        plant();
        AssetLists lists(dm->ZQueryM, dm->ZQueryLV1, dm->ZQueryLV2, dm->ZQueryLV3);
        lists.setActive(true);
        lists.reopen();
        // The row is begun while A of M1 is the current parent, and it belongs there for the rest
        // of the test.
        dm->ZQueryLV2->insert();
        dm->ZQueryLV2->setValue(QStringLiteral("code"), QStringLiteral("X"));
        QVERIFY(lists.parentIsCurrent(AssetLists::Level2));

        // The two machines try the two ways of losing the row: M2 would have the list read again,
        // M3 would have it closed.
        for (int machine : {2, 3}) {   // M2 with parts, M3 without
            dm->ZQueryM->setRecNo(machine);
            QCOMPARE(dm->ZQueryLV2->state(), RecordSet::Insert);
            QCOMPARE(dm->ZQueryLV2->value(QStringLiteral("code")).toString(), QStringLiteral("X"));
            QVERIFY(!lists.parentIsCurrent(AssetLists::Level2));
        }
        // Level 1 did follow to M3. The list with the open row is held back, not the whole chain.
        QVERIFY(dm->ZQueryLV1->isEmpty());

        dm->ZQueryM->setRecNo(1);
        QVERIFY(lists.parentIsCurrent(AssetLists::Level2));
        // Fills in the parent's key and the full code from the rows that are current now, so M1
        // and A have to be current first. "X" under "M1/A" becomes "M1/A/X".
        lists.composeRow(AssetLists::Level2, QStringLiteral("X"));
        dm->ZQueryLV2->setValue(QStringLiteral("name"), QStringLiteral("N"));
        dm->ZQueryLV2->post();
        QCOMPARE(prefixOf(2, QStringLiteral("X")), QStringLiteral("M1/A/X"));
        QCOMPARE(parentOf(2, QStringLiteral("X")), ids.value(QStringLiteral("A")));
        dm->ZQueryM->setRecNo(2);
        QCOMPARE(codes(dm->ZQueryLV2), QStringList{"E"});   // following again

        // a new row of the list above is no parent until it is posted
        dm->ZQueryLV1->insert();
        dm->ZQueryLV2->insert();
        QVERIFY(!lists.parentIsCurrent(AssetLists::Level2));
    }

    // ---- the location editor

    // A machine typed in and posted, and at once a part of each level below it: every row
    // learns its key at posting, so its children can be posted straight away.
    void fullCodesDownTheLevels()
    {
        TFLdlg dlg;
        open(dlg);
        enter(dlg, 0);
        // Typed in small letters and expected in capitals, both code and name, which is why the
        // query below looks for 'M1'.
        QVERIFY(insertRow(dlg, 0, QStringLiteral("m1"), QStringLiteral("pressa")));
        const int machine = scalar(QStringLiteral("select ID_MCHN from MACHINE where \"code\" = 'M1'")).toInt();
        QVERIFY(machine > 0);
        // Checks name and shifts in one go. No plant was added, so the table holds this one
        // machine.
        QCOMPARE(scalar(QStringLiteral("select \"name\" || '/' || SHIFTS from MACHINE")).toString(),
                 QStringLiteral("PRESSA/2"));

        // The first entry is a filler, so that the level can be used as the index.
        const QStringList partCodes = {QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        const QStringList full = {QString(), QStringLiteral("M1/A"), QStringLiteral("M1/A/B"), QStringLiteral("M1/A/B/C")};
        int parent = machine;
        for (int level = 1; level < 4; ++level) {
            enter(dlg, level);
            // The list below a row just posted must be open already, without the user moving away
            // and back.
            QVERIFY(list(level)->isActive() && list(level)->isEmpty());
            QVERIFY2(insertRow(dlg, level, partCodes[level].toLower(), QStringLiteral("parte")),
                     qPrintable(messages->texts().join('|')));
            QCOMPARE(prefixOf(level, partCodes[level]), full[level]);
            QCOMPARE(parentOf(level, partCodes[level]), parent);
            QCOMPARE(dlg.fullCodeField(level)->text(), full[level]);
            // The key is read from the list, not from the table: it has to be there right after
            // posting, and it is the parent key expected in the next round.
            parent = list(level)->value(AssetLists::keyColumn(level)).toInt();
            QVERIFY(parent > 0);
        }
        // the part just posted can be edited at once and posted again unchanged
        QVERIFY(press(dlg.levelNavigator(3), Navigator::Edit));
        QCOMPARE(GuiTest::focused(&dlg), dlg.codeField(3));
        // Posting again must not report the code as in use because of the row itself.
        QVERIFY(press(dlg.levelNavigator(3), Navigator::Post));
        QCOMPARE(list(3)->state(), RecordSet::Browse);
        QVERIFY(messages->log.isEmpty());
        QCOMPARE(rows(3), 1);
    }

    // A row with a message expects that single warning and the focus in the field named. For the
    // parts the shifts column is ignored.
    void postChecks_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("shifts");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");   // empty: posted
        QTest::addColumn<QString>("focus");     // code, name or shifts
        // Everything is missing here, and only the shifts are reported: the checks stop at the
        // first fault, in the order shifts, code, name.
        QTest::newRow("machine: shifts checked before the code") << 0 << "" << "" << "" << NoShifts << "shifts";
        QTest::newRow("machine: shifts before a bad code") << 0 << "" << "X/Y" << "N" << NoShifts << "shifts";
        QTest::newRow("machine: empty code") << 0 << "1" << "" << "N" << NoCode << "code";
        QTest::newRow("machine: slash") << 0 << "1" << "A/B" << "N" << Slash << "code";
        QTest::newRow("level 1: slash") << 1 << "" << "A/B" << "N" << Slash << "code";
        QTest::newRow("level 2: slash") << 2 << "" << "A/B" << "N" << Slash << "code";
        // The name is missing too, but the slash comes first.
        QTest::newRow("level 3: slash at the end") << 3 << "" << "AB/" << "" << Slash << "code";
        QTest::newRow("level 3: empty code") << 3 << "" << "" << "N" << NoCode << "code";
        QTest::newRow("machine: code in use") << 0 << "1" << "M2" << "N" << InUse << "code";
        // D is a part of M2 while the new row goes under M1: a code may be used once per level,
        // whatever the machine.
        QTest::newRow("level 1: code of another machine's part") << 1 << "" << "D" << "N" << InUse << "code";
        QTest::newRow("level 2: code used under another machine") << 2 << "" << "E" << "N" << InUse << "code";
        QTest::newRow("level 3: code used under another machine") << 3 << "" << "F" << "N" << InUse << "code";
        QTest::newRow("level 2: trailing blank is the same code") << 2 << "" << "E " << "N" << InUse << "code";
        // The same code at another level is no clash, so the row becomes "M1/A/D".
        QTest::newRow("level 2: a level-1 code is free at level 2") << 2 << "" << "D" << "N" << "" << "";
        QTest::newRow("machine: name missing") << 0 << "1" << "M9" << "" << NoName << "name";
        QTest::newRow("level 1: name missing") << 1 << "" << "Z" << "" << NoName << "name";
        // Blanks are kept and not treated as a missing code: the full code expected is "M1/A/B/"
        // followed by two blanks.
        QTest::newRow("level 3: blanks only are a code") << 3 << "" << "  " << "N" << "" << "";
        QTest::newRow("level 3: posted") << 3 << "" << "Z" << "N" << "" << "";
    }
    void postChecks()
    {
        QFETCH(int, level);
        QFETCH(QString, shifts);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        plant();
        TFLdlg dlg;
        open(dlg);
        enter(dlg, level);
        // Taken before the insert, to show afterwards that a refused row did not reach the table.
        const int before = rows(level);

        QVERIFY(press(dlg.levelNavigator(level), Navigator::Insert));
        QCOMPARE(GuiTest::focused(&dlg), dlg.codeField(level));
        type(dlg.codeField(level), code);
        if (level == 0)
            type(dlg.Shifts, shifts);
        type(dlg.nameField(level), name);
        // The result is not checked, since a refusal is what many of the rows expect. The messages
        // and the state of the list decide.
        press(dlg.levelNavigator(level), Navigator::Post);

        if (message.isEmpty()) {
            QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join('|')));
            QCOMPARE(list(level)->state(), RecordSet::Browse);
            QCOMPARE(rows(level), before + 1);
            // The dialog opens at M1 and its first parts, so these are the full codes of the
            // parents. The machine has none and its entry is not used.
            const QString parentFull = QStringList({"", "M1", "M1/A", "M1/A/B"}).at(level);
            if (level > 0)
                QCOMPARE(list(level)->value(QStringLiteral("code_prefix")).toString(), parentFull + '/' + code);
            return;
        }
        // Comparing the whole list of messages also rules out a second warning for another field.
        QCOMPARE(messages->texts(), QStringList{message});
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QCOMPARE(list(level)->state(), RecordSet::Insert);
        QCOMPARE(dlg.codeField(level)->text(), code);   // the typed values stay
        QCOMPARE(dlg.nameField(level)->text(), name);
        QCOMPARE(rows(level), before);
        // The focus has to go to the field to correct. The casts give the three branches of the
        // condition one common type.
        QWidget *expected = focus == "shifts" ? static_cast<QWidget *>(dlg.Shifts)
                          : focus == "name"   ? static_cast<QWidget *>(dlg.nameField(level))
                                              : static_cast<QWidget *>(dlg.codeField(level));
        QCOMPARE(GuiTest::focused(&dlg), expected);
    }

    void editingUnchangedIsAccepted_data()
    {
        QTest::addColumn<int>("level");
        // All four levels run the same test, each named after its table.
        for (int level = 0; level < 4; ++level)
            QTest::newRow(qPrintable(AssetLists::tableName(level))) << level;
    }
    void editingUnchangedIsAccepted()
    {
        QFETCH(int, level);
        plant();
        TFLdlg dlg;
        open(dlg);
        enter(dlg, level);
        QVERIFY(press(dlg.levelNavigator(level), Navigator::Edit));
        QCOMPARE(GuiTest::focused(&dlg), dlg.codeField(level));
        // The row's own code is in the table already, so the check for codes in use has to leave
        // out the row being posted.
        QVERIFY(press(dlg.levelNavigator(level), Navigator::Post));
        QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join('|')));
        QCOMPARE(list(level)->state(), RecordSet::Browse);
        if (level > 0)
            QCOMPARE(prefixOf(level, list(level)->value(QStringLiteral("code")).toString()),
                     QStringList({"", "M1/A", "M1/A/B", "M1/A/B/C"}).at(level));
    }

    // A new code reaches a part's full code only when that part itself is posted again.
    void renamedCodesDoNotCascade()
    {
        plant();
        TFLdlg dlg;
        open(dlg);
        enter(dlg, 0);
        // The navigators are named directly from here on: DBNavigator6 is that of the machines,
        // DBNavigator5 that of level 1 and DBNavigator2 that of level 2.
        QVERIFY(press(dlg.DBNavigator6, Navigator::Edit));
        retype(dlg.codeField(0), QStringLiteral("m9"));
        QVERIFY(press(dlg.DBNavigator6, Navigator::Post));
        QVERIFY(messages->log.isEmpty());
        // The machine is M9 now, but the stored codes of its parts still begin with M1.
        QCOMPARE(prefixOf(1, QStringLiteral("A")), QStringLiteral("M1/A"));
        QCOMPARE(prefixOf(2, QStringLiteral("B")), QStringLiteral("M1/A/B"));
        QCOMPARE(dlg.fullCodeField(1)->text(), QStringLiteral("M1/A"));

        enter(dlg, 1);
        // Nothing is typed between Edit and Post. Posting alone works the full code out again from
        // the parent, which gives "M9/A".
        QVERIFY(press(dlg.DBNavigator5, Navigator::Edit));
        QVERIFY(press(dlg.DBNavigator5, Navigator::Post));
        QCOMPARE(prefixOf(1, QStringLiteral("A")), QStringLiteral("M9/A"));
        QCOMPARE(prefixOf(2, QStringLiteral("B")), QStringLiteral("M1/A/B"));
        QCOMPARE(prefixOf(3, QStringLiteral("C")), QStringLiteral("M1/A/B/C"));

        enter(dlg, 2);
        // B takes its full code from that stored in A. It becomes "M9/A/B" because A was posted
        // before, so the order from the top down matters.
        QVERIFY(press(dlg.DBNavigator2, Navigator::Edit));
        QVERIFY(press(dlg.DBNavigator2, Navigator::Post));
        QCOMPARE(prefixOf(2, QStringLiteral("B")), QStringLiteral("M9/A/B"));
        QCOMPARE(prefixOf(3, QStringLiteral("C")), QStringLiteral("M1/A/B/C"));
        // The link to the parent is the key, which a new code does not change. The parts stay in
        // place even while their full codes are behind.
        QCOMPARE(parentOf(2, QStringLiteral("B")), ids.value(QStringLiteral("A")));
        QVERIFY(messages->log.isEmpty());
    }

    void gridLocking_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("insert");
        QTest::newRow("machine inserted") << 0 << true;
        QTest::newRow("level 2 edited") << 2 << false;
        QTest::newRow("level 3 inserted") << 3 << true;
    }
    void gridLocking()
    {
        QFETCH(int, level);
        QFETCH(bool, insert);
        plant();
        TFLdlg dlg;
        open(dlg);
        enter(dlg, level);
        QVERIFY(press(dlg.levelNavigator(level), insert ? Navigator::Insert : Navigator::Edit));
        // While a row is open, the grid of its own level is the one left enabled, so the parent
        // cannot be changed under it.
        for (int other = 0; other < 4; ++other)
            QCOMPARE(dlg.levelGrid(other)->isEnabled(), other == level);

        // a click on another machine does nothing
        clickRow(dlg.DBGrid1, 1);
        if (level != 0)
            QCOMPARE(dm->ZQueryM->recNo(), 1);
        QCOMPARE(codes(dm->ZQueryLV1), QStringList{"A"});

        QVERIFY(press(dlg.levelNavigator(level), Navigator::Cancel));
        for (int other = 0; other < 4; ++other)
            QVERIFY(dlg.levelGrid(other)->isEnabled());
        // The same click as before now works, which shows that it was the open row that held it
        // back.
        clickRow(dlg.DBGrid1, 1);
        QCOMPARE(dm->ZQueryM->recNo(), 2);
        QCOMPARE(codes(dm->ZQueryLV1), QStringList{"D"});
        QCOMPARE(codes(dm->ZQueryLV3), QStringList{"F"});
        QVERIFY(messages->log.isEmpty());
    }

    // The enabled pages: the first state until a grid is entered, then the page of the grid
    // entered last, kept from one opening to the next.
    void pageSwitching()
    {
        plant();
        TFLdlg dlg;
        // The states of the four pages in level order, so that one comparison covers them all.
        auto pages = [&dlg] {
            QList<bool> enabled;
            for (int level = 0; level < 4; ++level)
                enabled << dlg.page(level)->isEnabled();
            return enabled;
        };
        open(dlg);
        QCOMPARE(dlg.PageControl1->currentIndex(), 0);
        // Level 1 is disabled at first and the other three are enabled, so a user can be on more
        // than one page before entering a grid.
        QCOMPARE(pages(), QList<bool>({true, false, true, true}));
        QVERIFY(!dlg.DBNavigator5->button(Navigator::Insert)->isEnabled());

        enter(dlg, 2);
        QCOMPARE(pages(), QList<bool>({false, false, true, false}));
        QVERIFY(!dlg.DBNavigator6->button(Navigator::Insert)->isEnabled());
        type(dlg.codeField(0), QStringLiteral("X"));   // a disabled page takes no input
        QCOMPARE(dlg.codeField(0)->text(), QStringLiteral("M1"));

        // OK hides the window but the object lives on, so the second opening can show what is
        // remembered.
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QVERIFY(!dlg.isVisible());
        open(dlg);
        QCOMPARE(dlg.PageControl1->currentIndex(), 2);
        QCOMPARE(pages(), QList<bool>({false, false, true, false}));
        // Entering another grid moves the single enabled page along with it.
        enter(dlg, 0);
        QCOMPARE(pages(), QList<bool>({true, false, false, false}));
    }

    void okGuardOverTheFourLists_data()
    {
        QTest::addColumn<int>("level");
        for (int level = 0; level < 4; ++level)
            QTest::newRow(qPrintable(AssetLists::tableName(level))) << level;
    }
    void okGuardOverTheFourLists()
    {
        QFETCH(int, level);
        plant();
        TFLdlg dlg;
        open(dlg);
        enter(dlg, level);
        QVERIFY(press(dlg.levelNavigator(level), Navigator::Insert));
        type(dlg.codeField(level), QStringLiteral("NEW"));
        // OK is not allowed to close over an open row. It tells the user and keeps the row as it
        // was typed, whichever of the four lists it is in.
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QCOMPARE(messages->texts(), QStringList{NotPosted});
        QCOMPARE(messages->lastKind(), Messages::Information);
        QVERIFY(dlg.isVisible());
        QCOMPARE(list(level)->state(), RecordSet::Insert);

        // Dropping the row is enough to let OK through: nothing of the refusal stays behind.
        QVERIFY(press(dlg.levelNavigator(level), Navigator::Cancel));
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // "Cancella" closes with an unposted row; the next opening starts from the database.
    void cancelLeavesNothingBehind()
    {
        plant();
        // The rollback further down would otherwise take the plant away along with the unposted
        // row.
        dm->commit();
        TFLdlg dlg;
        open(dlg);
        enter(dlg, 1);
        QVERIFY(press(dlg.DBNavigator5, Navigator::Insert));
        type(dlg.codeField(1), QStringLiteral("NEW"));
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("Cancella")));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        dm->rollback();
        open(dlg);
        // The record sets outlive the dialog, so the row left in the insert state would still be
        // open if the next opening did not start them again.
        QCOMPARE(dm->ZQueryLV1->state(), RecordSet::Browse);
        QCOMPARE(codes(dm->ZQueryLV1), QStringList{"A"});
        QCOMPARE(codes(dm->ZQueryLV3), QStringList{"C"});
        QVERIFY(messages->log.isEmpty());
    }

    // Before any grid is entered two pages are open at once: a part typed on one of them is
    // not lost when a machine is posted on the other, and it is not posted under a row it does
    // not belong to.
    void partTypedWhileAMachineIsPosted()
    {
        plant();
        TFLdlg dlg;
        open(dlg);
        // The page is turned directly and not with enter(), because giving a grid the focus would
        // disable the other pages and the case could not arise.
        dlg.PageControl1->setCurrentIndex(2);
        QVERIFY(press(dlg.DBNavigator2, Navigator::Insert));
        type(dlg.codeField(2), QStringLiteral("X"));
        type(dlg.nameField(2), QStringLiteral("N"));
        dlg.PageControl1->setCurrentIndex(0);
        // Posting makes M4 the current machine, so the row being typed at level 2 loses the parent
        // it was begun under.
        QVERIFY(insertRow(dlg, 0, QStringLiteral("M4"), QStringLiteral("NUOVA")));
        QCOMPARE(dm->ZQueryLV2->state(), RecordSet::Insert);
        QCOMPARE(dlg.codeField(2)->text(), QStringLiteral("X"));

        dlg.PageControl1->setCurrentIndex(2);
        // M4 has no level-1 part that could be the parent, so the row is refused with a message of
        // its own and stays open.
        press(dlg.DBNavigator2, Navigator::Post);
        QCOMPARE(messages->texts(), QStringList{TFLdlg::parentMovedMessage()});
        QCOMPARE(dm->ZQueryLV2->state(), RecordSet::Insert);
        // Still B and E, the two parts of the plant.
        QCOMPARE(rows(2), 2);
        QVERIFY(press(dlg.DBNavigator2, Navigator::Cancel));
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // The database refuses to delete a machine that still has parts; one without parts goes.
    void deleteMachine()
    {
        plant();
        TFLdlg dlg;
        open(dlg);
        enter(dlg, 0);
        // Two answers in advance, one for each of the two deletions that ask for confirmation.
        messages->answers << true << true;
        QVERIFY(press(dlg.DBNavigator6, Navigator::Delete));
        // The question and then the refusal by the database. M1 still has the part A, so all three
        // machines remain.
        QCOMPARE(messages->log.size(), 2);
        QCOMPARE(messages->lastKind(), Messages::Error);
        QCOMPARE(rows(0), 3);
        QCOMPARE(codes(dm->ZQueryLV1), QStringList{"A"});

        // Row 2 is M3, the one without parts.
        clickRow(dlg.DBGrid1, 2);
        QVERIFY(press(dlg.DBNavigator6, Navigator::Delete));
        QCOMPARE(rows(0), 2);
        QCOMPARE(codes(dm->ZQueryM), QStringList({"M1", "M2"}));
        QCOMPARE(codes(dm->ZQueryLV1), QStringList{"D"});   // the lists follow the new current row
    }

    // ---- the failed-part selector

    void selectorOpensOnTheFirstMachine()
    {
        // The first machine is taken without a click, and its chain is opened down to level 3.
        plant();
        TFLselectDlg dlg;
        open(dlg);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Selezione della macchina o sua parte funzionale guastata"));
        QCOMPARE(dlg.Heading->text(), QStringLiteral("SCELTA DELLA MACCHINA O PARTE FUNZIONALE GUASTATA"));
        QVERIFY(dlg.Heading->font().bold());
        QVERIFY(dlg.Hint->font().italic());
        QCOMPARE(codes(dm->ZQueryLV3), QStringList{"C"});
        QCOMPARE(dlg.DBGrid4->model()->rowCount(), 1);
        // the level grids hold the full code in a hidden first column
        QCOMPARE(dlg.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("code"));
        for (RecordGrid *grid : {dlg.DBGrid2, dlg.DBGrid3, dlg.DBGrid4}) {
            // The full code is what the selector hands back, so the grid has to hold it. The user
            // sees the columns from the second one on.
            QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("code_prefix"));
            QVERIFY(grid->isColumnHidden(0));
            QVERIFY(!grid->isColumnHidden(1));
        }
        QStringList headings;
        for (QLabel *label : dlg.findChildren<QLabel *>())
            headings << label->text();
        // The two blanks before the last word are part of the label's text, and the comparison
        // needs them as they are.
        QVERIFY(headings.contains(QStringLiteral("Secondo livello di  scomposizione")));
    }

    void doubleClickHandsBackTheCode_data()
    {
        QTest::addColumn<int>("machineRow");   // clicked first; -1: none
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("row");          // double-clicked
        QTest::addColumn<QString>("code");
        QTest::newRow("first machine") << -1 << 0 << 0 << "M1";
        QTest::newRow("another machine, moved to by the double click") << -1 << 0 << 1 << "M2";
        QTest::newRow("level 1 of the second machine") << 1 << 1 << 0 << "M2/D";
        // The expected "M1/A/B" is the hidden full code, while the code the user sees in that row
        // is just "B".
        QTest::newRow("level 2: its full code, not its code") << -1 << 2 << 0 << "M1/A/B";
        QTest::newRow("level 3") << 1 << 3 << 0 << "M2/D/E/F";
    }
    void doubleClickHandsBackTheCode()
    {
        QFETCH(int, machineRow);
        QFETCH(int, level);
        QFETCH(int, row);
        QFETCH(QString, code);
        plant();
        TFLselectDlg dlg;
        // The codes are collected in a list and not in a single text, so that a second call for
        // the same double click would be noticed.
        QStringList handedBack;
        dlg.setFailedPartHandler([&handedBack](const QString &c) { handedBack << c; });
        open(dlg);
        // Choosing the machine first fills the lower grids with its parts, so the row numbers
        // below refer to that machine.
        if (machineRow >= 0)
            clickRow(dlg.DBGrid1, machineRow);
        doubleClickRow(dlg.levelGrid(level), row);
        QCOMPARE(handedBack, QStringList{code});
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // Without a mouse: the arrows move to the row, Invio chooses it, once.
    void returnHandsBackTheCode()
    {
        plant();
        TFLselectDlg dlg;
        QStringList handedBack;
        dlg.setFailedPartHandler([&handedBack](const QString &c) { handedBack << c; });
        open(dlg);
        RecordGrid *grid = dlg.levelGrid(0);
        grid->setFocus();
        // The first machine is current on opening, so one step down leads to M2.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Return);
        // One entry: the key must not be handled twice, once by the grid and once by the window.
        QCOMPARE(handedBack, QStringList{QStringLiteral("M2")});
        QVERIFY(!dlg.isVisible());
    }

    void nothingHandedBack_data()
    {
        QTest::addColumn<bool>("anyMachine");
        QTest::addColumn<int>("level");
        // The three ways of having no row to choose: the machine list is empty, level 1 is open
        // and empty, and level 3 is closed.
        QTest::newRow("no machines at all") << false << 0;
        QTest::newRow("machine without parts") << true << 1;
        QTest::newRow("closed level list") << true << 3;
    }
    void nothingHandedBack()
    {
        QFETCH(bool, anyMachine);
        QFETCH(int, level);
        if (anyMachine)
            plant();
        TFLselectDlg dlg;
        QStringList handedBack;
        dlg.setFailedPartHandler([&handedBack](const QString &c) { handedBack << c; });
        open(dlg);
        if (anyMachine)
            clickRow(dlg.DBGrid1, 2);   // M3
        // M3 has no parts, so the machine grid alone has rows. A closed list shows 0 rows just
        // like an empty one.
        for (int l = 0; l < 4; ++l)
            QCOMPARE(dlg.levelGrid(l)->model()->rowCount(), (anyMachine && l == 0) ? 3 : 0);
        // With no row there is no cell to aim at, so the double click goes to a fixed point near
        // the top left corner.
        QTest::mouseDClick(dlg.levelGrid(level)->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        // The handlers are then called directly as well, one for each level, so that their own
        // check for a current row is tried even if the grid swallows a click on empty ground.
        void (TFLselectDlg::*handlers[4])() = {&TFLselectDlg::DBGrid1DblClick, &TFLselectDlg::DBGrid2DblClick,
                                               &TFLselectDlg::DBGrid3DblClick, &TFLselectDlg::DBGrid4DblClick};
        (dlg.*handlers[level])();
        QVERIFY(handedBack.isEmpty());
        QVERIFY(dlg.isVisible());

        // closed by the window frame: nothing either
        dlg.close();
        // Closing the window counts as a refusal and must not hand over the current machine.
        QVERIFY(handedBack.isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(messages->log.isEmpty());
    }

    // The search finds a machine or part by its code or name at any level (case and accents
    // aside; a typed "/" looks in the full codes too) and opens the four lists at it: Invio in
    // the line opens the first match, Invio in the list then chooses it. The editor opens at it
    // too, on the page of its level.
    void searchOpensTheListsAtIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");   // empty: nothing
        QTest::addColumn<int>("level");
        QTest::newRow("name of a level-3 part, accents aside") << "valvola ancora" << "M2/D/E/G" << 3;
        QTest::newRow("code of a level-1 part") << "d" << "M2/D" << 1;
        // The codes of the parts below begin in the same way, as in "M2/D/E/F", so the exact one
        // has to come first in the matches.
        QTest::newRow("full code") << "m2/d/e" << "M2/D/E" << 2;
        QTest::newRow("a machine by name") << "pressa" << "M3" << 0;
        QTest::newRow("nothing") << "zzz" << "" << -1;
    }
    void searchOpensTheListsAtIt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        QFETCH(int, level);
        plant();
        // Gives E a second part next to F, so the search has to move within the level-3 list and
        // not just open it.
        addPart(3, QStringLiteral("E"), QStringLiteral("G"), QStringLiteral("M2/D/E/G"), QStringLiteral("VALVOLA ÀNCORA"));
        // A name that the other machines do not have. The statement returns nothing that is needed
        // here.
        scalar(QStringLiteral("update MACHINE set \"name\" = 'PRESSA' where \"code\" = 'M3'"));
        TFLselectDlg dlg;
        QStringList handedBack;
        dlg.setFailedPartHandler([&handedBack](const QString &c) { handedBack << c; });
        open(dlg);
        type(dlg.Search->line(), typed);
        // The first Invio opens the match and must not choose it yet: the window stays open with
        // the lists moved.
        QTest::keyClick(dlg.Search->line(), Qt::Key_Return);
        if (found.isEmpty()) {
            QVERIFY(dlg.Search->hits().isEmpty());
            QVERIFY(dlg.isVisible());
            QVERIFY(messages->log.isEmpty());
            return;
        }
        QVERIFY2(!dlg.Search->hits().isEmpty(), qPrintable(messages->texts().join(QLatin1Char('|'))));
        QCOMPARE(dlg.Search->hits().first().fullCode, found);
        QCOMPARE(dlg.lists()->currentFullCode(level), found);
        // For "M2/D/E/G" the levels above have to stand at "M2", "M2/D" and "M2/D/E". With the
        // slash added, a code that merely begins alike, such as "M2" and "M20", would not pass.
        for (int above = 0; above < level; ++above)
            QVERIFY(found.startsWith(dlg.lists()->currentFullCode(above) + QLatin1Char('/')));
        // The second Invio goes to the grid that has the focus, so this has to be the one of the
        // level found.
        QCOMPARE(QApplication::focusWidget(), dlg.levelGrid(level));
        GuiTest::grabIfAsked(&dlg, QStringLiteral("selector-search-level%1").arg(level));
        QTest::keyClick(dlg.levelGrid(level), Qt::Key_Return);
        QCOMPARE(handedBack, QStringList{found});
        QVERIFY(messages->log.isEmpty());

        // Forgotten when the window closed; the editor finds the same.
        QVERIFY(dlg.Search->line()->text().isEmpty());
        // The editor uses the same record sets but has a search line of its own, so it has to
        // search again.
        TFLdlg editor;
        open(editor);
        editor.Search->search(typed);
        // Opens the first match by its position, in place of the key pressed in the selector.
        QVERIFY(editor.Search->open(0));
        QCOMPARE(editor.lists()->currentFullCode(level), found);
        QCOMPARE(editor.PageControl1->currentIndex(), level);
    }

    // Pictures of both windows over a three-level plant, saved when CMMS_GRAB names a folder.
    void screenshots()
    {
        const QString m[3] = {QStringLiteral("PR01"), QStringLiteral("TR02"), QStringLiteral("CO03")};
        // Parents come before their parts here too. POMPA is the only part with something below it
        // at level 3.
        addMachine(m[0], QStringLiteral("PRESSA IDRAULICA 400 T"));
        addPart(1, m[0], QStringLiteral("IDR"), QStringLiteral("PR01/IDR"), QStringLiteral("CENTRALINA IDRAULICA"));
        addPart(2, QStringLiteral("IDR"), QStringLiteral("POMPA"), QStringLiteral("PR01/IDR/POMPA"),
                QStringLiteral("POMPA A PISTONI"));
        addPart(3, QStringLiteral("POMPA"), QStringLiteral("TENUTA"), QStringLiteral("PR01/IDR/POMPA/TENUTA"),
                QStringLiteral("TENUTA ALBERO"));
        addPart(3, QStringLiteral("POMPA"), QStringLiteral("MOTORE"), QStringLiteral("PR01/IDR/POMPA/MOTORE"),
                QStringLiteral("MOTORE ELETTRICO 15 KW"));
        addPart(2, QStringLiteral("IDR"), QStringLiteral("FILTRO"), QStringLiteral("PR01/IDR/FILTRO"),
                QStringLiteral("FILTRO DI RITORNO"));
        addPart(1, m[0], QStringLiteral("ELE"), QStringLiteral("PR01/ELE"), QStringLiteral("QUADRO ELETTRICO"));
        addMachine(m[1], QStringLiteral("TORNIO CNC"));
        addPart(1, m[1], QStringLiteral("MAND"), QStringLiteral("TR02/MAND"), QStringLiteral("MANDRINO"));
        addMachine(m[2], QStringLiteral("COMPRESSORE"));

        TFLdlg editor;
        open(editor);
        // Each page is entered through its grid, since the others are disabled from then on. The
        // file names count from 1, so the page of the machines is page1.
        for (int level = 0; level < 4; ++level) {
            enter(editor, level);
            GuiTest::grabIfAsked(&editor, QStringLiteral("TFLdlg-page%1").arg(level + 1));
        }
        // Closed before the selector opens, because both windows show the same four lists.
        editor.close();
        TFLselectDlg selector;
        open(selector);
        GuiTest::grabIfAsked(&selector, QStringLiteral("TFLselectDlg"));
        // The two rows are TENUTA and MOTORE, so the lists stand at PR01, IDR and POMPA and the
        // picture shows all four of them filled.
        QCOMPARE(selector.DBGrid4->model()->rowCount(), 2);
        QVERIFY(messages->log.isEmpty());
    }
};

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
