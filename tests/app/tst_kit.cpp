// The record-editor kit driven as a user drives it: small editor dialogs over the skills and the
// operators of a fresh embedded database, typed into, navigated and posted.

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/SeedRows.h"
#include "support/TestClock.h"
#include "support/TestDatabase.h"

#include "app/BoundFields.h"
#include "app/CheckedEdit.h"
#include "app/DatePicker.h"
#include "app/EditorDialog.h"
#include "app/LongWork.h"
#include "app/Navigator.h"
#include "app/RecordCounter.h"
#include "app/RecordGrid.h"
#include "app/SearchLine.h"
#include "app/TextLimit.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/TableCatalogue.h"
#include "data/TypedInput.h"

#include <QClipboard>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

using GuiTest::press;
using GuiTest::retype;
using GuiTest::type;

namespace {

// The skills editor as every reference editor is built: code checks, unique code, required name.
class SkillDlg : public EditorDialog {
public:
    // Each pointer is set in the constructor from what addField returns, and is public so that a
    // test can type into one field or read its text without searching the dialog for it.
    DBEdit *Name, *Code;
    DBMemo *Description;
    // postChecks reads this flag at each Post, so a test may clear it after construction.
    // databaseErrorAtPostKeepsTheRow does so to let a row without a name get as far as the NOT
    // NULL rule of the table.
    bool checkName = true;

    explicit SkillDlg(TDataModule1 &dm)
    {
        setWindowTitle(QStringLiteral("Tipologia OPERATORE"));
        setHeading(QStringLiteral("Inserisci la tipologia di caratteristica che un operatore può avere"));
        // The record set is given first because the fields below are built on recordSet(), which
        // has to return the skills by then.
        setRecordSet(dm.ZQuery_SKILL);
        grid()->addColumn(QStringLiteral("code"), QStringLiteral("Codice"));
        grid()->addColumn(QStringLiteral("name"), QStringLiteral("Nome"));
        grid()->addColumn(QStringLiteral("description"), QStringLiteral("Descrizione"));
        Name = addField(QStringLiteral("Nome:"), new DBEdit(recordSet(), QStringLiteral("name")));
        // Letters change while they are typed and not at Post, so a test that types "ele" must
        // look for "ELE" both in the field and in the table.
        Name->setUpperCase(true);
        Code = addField(QStringLiteral("Codice:"), new DBEdit(recordSet(), QStringLiteral("code")));
        Code->setUpperCase(true);
        // Eight is less than the column can hold. lengthLimits stores a code of twelve characters
        // by SQL and finds it again whole, while typing "abcdefghij" here stops at "ABCDEFGH".
        Code->setMaxLength(8);
        Description = addField(QStringLiteral("Descrizione:"), new DBMemo(recordSet(), QStringLiteral("description")));
        // Insert and Edit both put the focus on the name, wherever it was before. The keyboard
        // tests rely on this: they send letters to the focused widget right after the Ins key.
        setInsertFocus(Name);
        setEditFocus(Name);
    }

protected:
    // The checks are joined with && and stop at the first that fails, so their order decides which
    // message appears. With the code "AB/" and no name, only the message about the code is shown
    // and the name is not looked at. Each refusal gives exactly one message.
    bool postChecks() override
    {
        // The uniqueness check is also told the key column, and a row can keep its own code when
        // it is edited: after the refused "IDR", the row ELE posts "ELE" again without a warning.
        return codeChecks(Code)
            && uniquenessCheck(Code, QStringLiteral("SKILL"), QStringLiteral("code"), QStringLiteral("ID_SK"))
            && (!checkName || requiredCheck(Name, QStringLiteral("Inserire un nome!")));
    }
};

// Operators: a number field, a masked phone and a look-up of the skill.
class OperatorDlg : public EditorDialog {
public:
    // Public like the fields of SkillDlg. Rate is the number field and Phone the masked one; both
    // can hold text that does not convert to a value, and that case is handled before postChecks.
    DBEdit *FirstName, *Code, *Phone, *Rate;
    DBLookupComboBox *Skill;

    explicit OperatorDlg(TDataModule1 &dm)
    {
        setRecordSet(dm.ZQuery_OPERATOR);
        // The skills are listed beside the operators because the Skill box takes its choices from
        // them, so the dialog depends on the rows of both sets.
        setReopenSets({dm.ZQuery_OPERATOR, dm.ZQuery_SKILL});
        grid()->addColumn(QStringLiteral("code"));
        grid()->addColumn(QStringLiteral("fullname"));
        RecordSet *set = recordSet();
        FirstName = addField(QStringLiteral("Nome:"), new DBEdit(set, QStringLiteral("first_name")));
        Code = addField(QStringLiteral("Codice:"), new DBEdit(set, QStringLiteral("code")));
        Phone = addField(QStringLiteral("Numero di telefono:"), new DBEdit(set, QStringLiteral("mobile_phone")));
        Rate = addField(QStringLiteral("Tariffa oraria:"), new DBEdit(set, QStringLiteral("hourly_cost")));
        // The first ID_SK is the operator's column that is written, the second is the column of
        // the skills' set it is matched with, and the name is what the user sees. Choosing
        // "IDRAULICO" therefore puts the key of that skill in the operator's row.
        Skill = addField(QStringLiteral("Specializzazione:"),
                         new DBLookupComboBox(set, QStringLiteral("ID_SK"), dm.ZQuery_SKILL, QStringLiteral("ID_SK"),
                                              QStringLiteral("name")));
        setInsertFocus(FirstName);
        setEditFocus(FirstName);
    }

protected:
    // A bad rate or phone number is refused before this runs. badValueRefusedBeforeChecks leaves
    // the first name empty on purpose and still expects just the message about the value, not
    // "Inserire il nome!".
    bool postChecks() override { return requiredCheck(FirstName, QStringLiteral("Inserire il nome!")); }
};

} // namespace

class TestKit : public QObject, public DeskFixture {
    Q_OBJECT

private:
    int addSkill(const QString &code, const QString &name)
    {
        return SeedRows::skill(own(), code, name);
    }
    int skillsWithCode(const QString &code)
    {
        return scalar(QStringLiteral("select count(*) from SKILL where \"code\" = ? and char_length(\"code\") = ?"),
                      {code, code.size()})
            .toInt();
    }
    void open(EditorDialog &dlg)
    {
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void init() { openDesk(); }
    void cleanup() { closeDesk(); }

    // Fields refuse input while browsing; after Insert the focus is on the first field, typed
    // letters turn upper case where they are typed, and the row follows the typing.
    void typingFollowsTheState()
    {
        addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        SkillDlg dlg(*dm);
        // The default is set on the dialog and not on a row. It appears in the description as soon
        // as Insert is pressed, with nothing typed there.
        dlg.setInsertDefault(QStringLiteral("description"), QStringLiteral("nuova"));
        open(dlg);
        RecordSet *set = dm->ZQuery_SKILL;

        // The field shows the current row but takes no letters in Browse, and the attempt does not
        // start an edit by itself: both the text and the state stay as they were.
        type(dlg.Name, QStringLiteral("xyz"));
        QCOMPARE(dlg.Name->text(), QStringLiteral("MECCANICO"));
        QCOMPARE(set->state(), RecordSet::Browse);
        // press reports whether the button could be pressed. There is nothing to post while
        // browsing, so false is the expected answer here.
        QVERIFY(!press(dlg.navigator(), Navigator::Post));

        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        QCOMPARE(set->state(), RecordSet::Insert);
        QCOMPARE(GuiTest::focused(&dlg), dlg.Name);
        QCOMPARE(dlg.Name->text(), QString());
        QCOMPARE(dlg.Description->toPlainText(), QStringLiteral("nuova"));
        // A letter is typed at the front of existing text: "ab" gives "AB", then Home and "c" give
        // "CAB" with the cursor at 1. Each letter is turned to upper case and written to the row,
        // and neither step may throw the cursor to the end, or the next letter would land in the
        // wrong place.
        QTest::keyClicks(dlg.Name, QStringLiteral("ab"));
        QTest::keyClick(dlg.Name, Qt::Key_Home);
        QTest::keyClicks(dlg.Name, QStringLiteral("c"));
        QCOMPARE(dlg.Name->text(), QStringLiteral("CAB"));
        QCOMPARE(dlg.Name->cursorPosition(), 1);
        QCOMPARE(set->value(QStringLiteral("name")).toString(), QStringLiteral("CAB"));

        // only Post and Cancel while inserting; the grid stays on the new row
        for (Navigator::Button b : Navigator::allButtons())
            QCOMPARE(dlg.navigator()->button(b)->isEnabled(), b == Navigator::Post || b == Navigator::Cancel);
        // Moving to another row in the middle of an insert would lose or post the new row unasked,
        // so the grid refuses and the set stays in Insert.
        QVERIFY(!dlg.grid()->selectRow(1));
        QCOMPARE(set->state(), RecordSet::Insert);

        retype(dlg.Name, QString());
        QVERIFY(set->isNull(QStringLiteral("name")));   // an emptied field is NULL again
        QVERIFY(messages->log.isEmpty());
    }

    // The data for postChecks, run against a table that already holds MEC. The focus column is
    // read just for the refused rows and names the field the user must correct.
    void postChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");   // empty: posted
        QTest::addColumn<QString>("focus");
        QTest::newRow("new code") << "ELE" << "ELETTRICISTA" << "" << "";
        // Three blanks pass both code checks: the text is not empty, and it equals no stored code.
        // skillsWithCode(code) then looks for a code that is exactly three characters long.
        QTest::newRow("blanks only are not empty") << "   " << "X" << "" << "";
        // The blank typed after MEC does not make a new code, because the comparison in the
        // database ignores it. The row is refused like the plain "MEC" further down.
        QTest::newRow("trailing blank is the same code") << "MEC " << "X" << "Il codice inserito è gia in uso!" << "code";
        QTest::newRow("empty code") << "" << "X" << "Inserire un codice valido!" << "code";
        QTest::newRow("slash inside") << "A/B" << "X" << "Inserire un codice valido [/]!" << "code";
        // Two things are wrong in this row. The code is checked first and the chain stops there,
        // so one message and one focus are expected.
        QTest::newRow("slash at the end, name missing too") << "AB/" << "" << "Inserire un codice valido [/]!" << "code";
        QTest::newRow("code in use") << "MEC" << "X" << "Il codice inserito è gia in uso!" << "code";
        QTest::newRow("name missing") << "NEW" << "" << "Inserire un nome!" << "name";
    }
    void postChecks()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        SkillDlg dlg(*dm);
        open(dlg);
        RecordSet *set = dm->ZQuery_SKILL;

        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.Name, name);
        type(dlg.Code, code);
        // The note has nothing to do with the checks. It is there to show, further down, that a
        // refused Post leaves the other fields of the row untouched.
        type(dlg.Description, QStringLiteral("nota"));
        press(dlg.navigator(), Navigator::Post);

        if (message.isEmpty()) {
            QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('|'))));
            QCOMPARE(set->state(), RecordSet::Browse);
            QCOMPARE(skillsWithCode(code), 1);
            QVERIFY(!set->isNull(QStringLiteral("ID_SK")));   // the key read back at once
            return;
        }
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QCOMPARE(messages->last(), message);
        QCOMPARE(GuiTest::focused(&dlg), focus == QLatin1String("code") ? dlg.Code : dlg.Name);
        // After a refusal the row is still being inserted and holds everything typed, so the user
        // can correct one field and press Post again.
        QCOMPARE(set->state(), RecordSet::Insert);
        QCOMPARE(dlg.Code->text(), code);
        QCOMPARE(set->value(QStringLiteral("code")).toString(), code);
        QCOMPARE(set->value(QStringLiteral("description")).toString(), QStringLiteral("nota"));
        // MEC, added at the start, is still the one row in the table: a refused row must not have
        // reached the database.
        QCOMPARE(scalar(QStringLiteral("select count(*) from SKILL")).toInt(), 1);
    }

    // A row inserted in this visit is found again by the re-read before editing, knows its key,
    // keeps its own code, and may not take another row's code.
    void editAfterInsertRereadsAndWrites()
    {
        addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        addSkill(QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        SkillDlg dlg(*dm);
        open(dlg);
        RecordSet *set = dm->ZQuery_SKILL;
        // The insert goes in front of the current row, so standing on the last row is what makes
        // the new row's place in memory differ from its place in the database.
        set->last();

        QVERIFY(press(dlg.navigator(), Navigator::Insert));   // inserted before the last row
        type(dlg.Name, QStringLiteral("elettricista"));
        type(dlg.Code, QStringLiteral("ele"));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        // The rows held are now MEC, ELE, IDR, while the database returns them as MEC, IDR, ELE.
        // The reading that Edit does first must therefore find the row by its key; going by its
        // place would open IDR for editing.
        QCOMPARE(set->recNo(), 2);

        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        QCOMPARE(set->state(), RecordSet::Edit);
        QCOMPARE(set->recNo(), 3);   // read again: the new row is now the last one
        QCOMPARE(set->value(QStringLiteral("code")).toString(), QStringLiteral("ELE"));
        QCOMPARE(GuiTest::focused(&dlg), dlg.Name);
        QCOMPARE(dlg.grid()->currentIndex().row(), 2);

        // The field turns this into "IDR", the code of another row. Post is refused and the set
        // stays in Edit, so the next retype needs no second press of Edit.
        retype(dlg.Code, QStringLiteral("idr"));
        press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Il codice inserito è gia in uso!")});
        QCOMPARE(set->state(), RecordSet::Edit);

        retype(dlg.Code, QStringLiteral("ele"));
        retype(dlg.Name, QStringLiteral("elettrotecnico"));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        // Still the one message from the refused attempt: posting the row with its own code added
        // none.
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(scalar(QStringLiteral("select \"name\" from SKILL where \"code\" = 'ELE'")).toString(),
                 QStringLiteral("ELETTROTECNICO"));
    }

    // OK must not close over a row that is neither posted nor cancelled. The user is told, the
    // dialog stays open and the insert goes on; once Cancel has ended the insert, the same button
    // closes the dialog with Accepted.
    void okGuard()
    {
        SkillDlg dlg(*dm);
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->lastKind(), Messages::Information);
        QCOMPARE(messages->last(), QStringLiteral("I dati non sono stati inviati correttamente!"));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dm->ZQuery_SKILL->state(), RecordSet::Insert);

        QVERIFY(press(dlg.navigator(), Navigator::Cancel));
        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("OK")));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // Both ways out of the dialog without accepting, which must behave alike even with an insert
    // under way.
    void cancelAlwaysRejects_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancella") << false;
        QTest::newRow("close box") << true;
    }
    void cancelAlwaysRejects()
    {
        QFETCH(bool, closeBox);
        SkillDlg dlg(*dm);
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        // Neither way asks anything or complains about the unfinished row, unlike OK in okGuard:
        // the window closes at once with Rejected and the log stays empty.
        if (closeBox)
            QVERIFY(dlg.close());
        else
            QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("Cancella")));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(messages->log.isEmpty());
        // the next showing discards the unfinished row
        QVERIFY(dlg.prepare());
        // The table was empty, so the abandoned row was the only one held. A count of zero shows
        // that it is gone, not merely hidden.
        QCOMPARE(dm->ZQuery_SKILL->state(), RecordSet::Browse);
        QCOMPARE(dm->ZQuery_SKILL->recordCount(), 0);
    }

    // A long list's count comes a moment after its first rows, counted away from the window:
    // until it has come the counter says that the rows are being counted, never the rows read so
    // far as if they were all; then the list's own count. The same after a filter.
    void counterWaitsForTheCount_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("count");
        QTest::newRow("opened") << QString() << 750;
        QTest::newRow("filtered") << QStringLiteral("T0") << 300;
    }
    void counterWaitsForTheCount()
    {
        QFETCH(QString, filter);
        QFETCH(int, count);
        {
            Query insert(dm->ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, 'N')"));
            for (int i = 1; i <= 750; ++i)
                insert.bind(0, QStringLiteral("%1%2").arg(i <= 450 ? 'S' : 'T').arg(i <= 450 ? i : i - 450, 4, 10, QLatin1Char('0')))
                    .exec();
        }
        dm->commit();
        SkillDlg dlg(*dm);
        QVERIFY(dlg.prepare());   // (the count may come as soon as events are processed)
        if (!filter.isEmpty()) {
            QVERIFY(GuiTest::showActive(&dlg));
            QTRY_COMPARE(dlg.counter()->text(), QStringLiteral("Record n° 1 di 750"));
            dlg.grid()->setFilterText(filter);
        }
        QCOMPARE(dlg.counter()->text(), RecordCounter::countingText(1));
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 1 di …"));
        QVERIFY(GuiTest::showActive(&dlg));
        QTRY_COMPARE(dlg.counter()->text(), QStringLiteral("Record n° 1 di %1").arg(count));
    }

    // The counter and the grid follow the current row, whichever moves it.
    void counterAndGridFollowTheRow()
    {
        SkillDlg dlg(*dm);
        // Before prepare there is no position to show, so the counter has just its label. After
        // it, an empty set reads "0 di 0" and not "1 di 0".
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Records:"));
        QCOMPARE(dlg.counter()->objectName(), QStringLiteral("records"));
        open(dlg);
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 0 di 0"));
        // The dialog is hidden while rows are added behind its back. Opening it again goes through
        // prepare, which reads them.
        dlg.hide();

        // The arguments of arg are a width of 2, base 10 and a zero as filler, giving C01 to C12.
        // The names are not padded, so the two columns can be told apart when a field is compared.
        for (int i = 1; i <= 12; ++i)
            addSkill(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("SKILL %1").arg(i));
        open(dlg);
        RecordSet *set = dm->ZQuery_SKILL;
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 1 di 12"));
        QVERIFY(press(dlg.navigator(), Navigator::Next));
        QVERIFY(press(dlg.navigator(), Navigator::Next));
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 3 di 12"));
        // Record numbers count from 1 and grid rows from 0: after two presses of Next the set is
        // at record 3 and the grid at row 2. The same shift explains record 6 for the cell in row
        // 5 below.
        QCOMPARE(dlg.grid()->currentIndex().row(), 2);
        QCOMPARE(dlg.Code->text(), QStringLiteral("C03"));

        // The rectangle is in viewport coordinates, so the click has to go to the grid's viewport
        // and not to the grid itself. It is kept for the second click, made while editing.
        const QRect cell = dlg.grid()->visualRect(dlg.grid()->model()->index(5, 1));
        QTest::mouseClick(dlg.grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(set->recNo(), 6);
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 6 di 12"));
        QCOMPARE(dlg.Name->text(), QStringLiteral("SKILL 6"));

        QVERIFY(press(dlg.navigator(), Navigator::Last));
        QCOMPARE(dlg.grid()->currentIndex().row(), 11);
        // On the last row there is nowhere further to go, and the buttons say so: Next is disabled
        // while First can be pressed.
        QVERIFY(!dlg.navigator()->button(Navigator::Next)->isEnabled());
        QVERIFY(dlg.navigator()->button(Navigator::First)->isEnabled());
        GuiTest::grabIfAsked(&dlg, QStringLiteral("kit-skills"));

        // while editing, a click on another row does not move away
        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        QTest::mouseClick(dlg.grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(set->recNo(), 12);
        QCOMPARE(set->state(), RecordSet::Edit);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, answer);
        addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        addSkill(QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        SkillDlg dlg(*dm);
        open(dlg);
        // The answer is queued before the button is pressed because the question is asked and
        // answered inside that press.
        messages->answers.enqueue(answer);
        // True for both answers: it says that the button could be pressed, not that a row was
        // deleted.
        QCOMPARE(press(dlg.navigator(), Navigator::Delete), true);
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Delete record?")});
        QCOMPARE(messages->lastKind(), Messages::Confirmation);
        // With "yes" the first row goes and the one after it becomes current, so the counter reads
        // "1 di 1". With "no" nothing moves and it reads "1 di 2".
        const int left = answer ? 1 : 2;
        QCOMPARE(scalar(QStringLiteral("select count(*) from SKILL")).toInt(), left);
        QCOMPARE(dm->ZQuery_SKILL->recordCount(), left);
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 1 di %1").arg(left));
    }

    // A NOT NULL column that no check covers: the database refuses, its text is shown as an
    // error, and the row stays in Insert with what was typed.
    void databaseErrorAtPostKeepsTheRow()
    {
        SkillDlg dlg(*dm);
        // With the check off, the missing name passes postChecks and the insert really goes to the
        // database.
        dlg.checkName = false;
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.Code, QStringLiteral("mec"));
        press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages->log.size(), 1);
        // An error and not a warning: the kit's own refusals come as warnings in these tests,
        // while this text comes from the database. Its wording is not the kit's, so the test looks
        // only for the column's name in it.
        QCOMPARE(messages->lastKind(), Messages::Error);
        QVERIFY(messages->last().contains(QStringLiteral("name"), Qt::CaseInsensitive));
        QCOMPARE(dm->ZQuery_SKILL->state(), RecordSet::Insert);
        QCOMPARE(dlg.Code->text(), QStringLiteral("MEC"));
        QVERIFY(dlg.navigator()->button(Navigator::Post)->isEnabled());
        // The count also shows that the connection still answers after the refused insert, with no
        // row left behind.
        QCOMPARE(scalar(QStringLiteral("select count(*) from SKILL")).toInt(), 0);
    }

    // Typing stops at the limit (a smaller one given, or the column's), while a longer value
    // already stored is shown and posted whole; a memo is cut to its column when posted.
    void lengthLimits()
    {
        // Twelve characters, four more than the field lets a user type. Such a row can come from
        // SQL or another program and must survive being edited here.
        addSkill(QStringLiteral("LONGCODE1234"), QStringLiteral("OLD"));
        SkillDlg dlg(*dm);
        open(dlg);
        QCOMPARE(dlg.Code->text(), QStringLiteral("LONGCODE1234"));
        QVERIFY(press(dlg.navigator(), Navigator::Edit));
        // Just the name is changed. Posting must not write back the code cut to eight characters,
        // which is what the count on the full twelve-character code confirms.
        retype(dlg.Name, QStringLiteral("new"));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QCOMPARE(skillsWithCode(QStringLiteral("LONGCODE1234")), 1);

        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.Code, QStringLiteral("abcdefghij"));
        QCOMPARE(dlg.Code->text(), QStringLiteral("ABCDEFGH"));
        // This field has no limit of its own, so the column's applies: of 105 letters the first
        // 100 stay.
        type(dlg.Name, QString(105, QLatin1Char('n')));
        QCOMPARE(dlg.Name->text().size(), 100);
        // 3190 letters and 15 marked characters make 3205, five more than fit. The end is made of
        // different characters so that the comparison shows which ones were dropped: the digits
        // stay and "ABCDE" is lost.
        const QString longText = QString(3190, QLatin1Char('d')) + QStringLiteral("0123456789ABCDE");
        type(dlg.Description, longText);
        QCOMPARE(dlg.Description->toPlainText(), longText.left(3200));   // the memo stops at its column's size
        // The message arrives through the event loop after the typing, so the test waits for it.
        // It speaks of one character although five are lost, because it is given at the first key
        // that does not fit and not repeated for the others. The limits reached in the code and
        // the name left no message.
        QTRY_COMPARE(messages->texts(), QStringList{QStringLiteral(
            "Il testo è troppo lungo: il campo \"Descrizione\" contiene al massimo 3200 caratteri. "
            "L'ultimo carattere non è stato inserito.")});   // told once, not at every key
        // Emptied so that the next check sees only what Post itself reports.
        messages->clear();
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QVERIFY(messages->log.isEmpty());
        QCOMPARE(dlg.Description->toPlainText(), longText.left(3200));
        QCOMPARE(scalar(QStringLiteral("select \"description\" from SKILL where \"code\" = 'ABCDEFGH'")).toString(),
                 longText.left(3200));
    }

    // Text that does not fit is never dropped without a word: a paste keeps what fits and tells
    // how much was left out, in a bound field, a memo and a plain line edit with a limit.
    void pasteBeyondTheLimit_data()
    {
        QTest::addColumn<QString>("field");   // "name" (100), "description" (3200), "plain" (10)
        QTest::addColumn<QString>("before");  // the field's text, the cursor at its end
        QTest::addColumn<int>("pasted");      // characters pasted
        QTest::addColumn<int>("kept");        // the field's length afterwards
        QTest::addColumn<QString>("message"); // empty: none
        // Chained calls of arg fill %1, %2 and %3 in turn with the field, its limit and the number
        // of characters left out. The field is named by its label without the colon, so "Nome:"
        // appears as "Nome".
        const QString cut = QStringLiteral("Il testo è troppo lungo: il campo \"%1\" contiene al massimo %2 caratteri. "
                                           "Gli ultimi %3 caratteri non sono stati inseriti.");
        // Exactly at the limit: all 100 characters fit, so nothing is said.
        QTest::newRow("fits") << "name" << "" << 100 << 100 << "";
        QTest::newRow("300 into 100") << "name" << "" << 300 << 100 << cut.arg("Nome").arg(100).arg(200);
        // 3 characters are there and 99 are pasted, 102 in all for a limit of 100, so 2 are left
        // out. What was there before counts towards the limit.
        QTest::newRow("after some text") << "name" << "ABC" << 99 << 100 << cut.arg("Nome").arg(100).arg(2);
        // 1 and 5000 make 5001; the column takes 3200 and 1801 are left out.
        QTest::newRow("memo") << "description" << "x" << 5000 << 3200 << cut.arg("Descrizione").arg(3200).arg(1801);
        QTest::newRow("plain line edit") << "plain" << "" << 25 << 10 << cut.arg("Budget").arg(10).arg(15);
    }
    void pasteBeyondTheLimit()
    {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(int, pasted);
        QFETCH(int, kept);
        QFETCH(QString, message);
        SkillDlg dlg(*dm);
        // A line edit that belongs to no record set but gets its limit from TextLimit. Its label
        // is given to addField without a colon and shows up unchanged in the message.
        auto *plain = dlg.addField(QStringLiteral("Budget"), new QLineEdit);
        TextLimit::apply(plain, 10);
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        // The casts give the three branches one common pointer type, which the conditional
        // operator needs.
        QWidget *target = field == QLatin1String("name") ? static_cast<QWidget *>(dlg.Name)
            : field == QLatin1String("plain")            ? static_cast<QWidget *>(plain)
                                                         : static_cast<QWidget *>(dlg.Description);
        if (!before.isEmpty())
            type(target, before);
        // Capitals, because the name field turns letters to upper case: with small ones the
        // comparison with the pasted text would fail for that field.
        const QString text = QString(pasted, QLatin1Char('N'));
        QGuiApplication::clipboard()->setText(text);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        auto *line = qobject_cast<QLineEdit *>(target);
        const QString now = line ? line->text() : dlg.Description->toPlainText();
        QCOMPARE(now.size(), kept);
        QCOMPARE(now, (before + text).left(kept));
        // Messages of this kind come a moment after the paste. Where none is expected the test
        // lets the event loop run for 20 ms first, so that a late one would still be caught.
        if (message.isEmpty())
            QTest::qWait(20);
        else
            QTRY_VERIFY(!messages->log.isEmpty());
        QCOMPARE(messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // The plain line edit has no column behind it, so there is no row value to compare.
        if (field != QLatin1String("plain"))
            QCOMPARE(dm->ZQuery_SKILL->asString(field), now);   // the row holds what is shown
    }

    // Bad number and mask input is refused before the dialog's own checks, with the focus on
    // the field and the row still being inserted.
    void badValueRefusedBeforeChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("two decimal commas") << "hourly_cost" << "1,2,3" << "'1,2,3' non è un numero valido";
        QTest::newRow("letters are kept and refused") << "hourly_cost" << "1a2-" << "'1a2-' non è un numero valido";
        QTest::newRow("phone not filled") << "mobile_phone" << "12345" << "'12345' non è un valore valido";
    }
    void badValueRefusedBeforeChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        OperatorDlg dlg(*dm);
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        auto *edit = GuiTest::field<DBEdit>(&dlg, field);
        QVERIFY(edit);
        type(edit, typed);
        type(dlg.Code, QStringLiteral("OP1"));   // other typing in the row keeps the bad text
        press(dlg.navigator(), Navigator::Post);
        QCOMPARE(messages->texts(), QStringList{message});
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QCOMPARE(GuiTest::focused(&dlg), edit);
        QCOMPARE(dm->ZQuery_OPERATOR->state(), RecordSet::Insert);
    }

    // A whole operator: number typed with the decimal comma, ten-digit phone, skill chosen by
    // name and stored by key.
    void operatorPostsTypedValues()
    {
        // The key is kept to prove later that the choice made by name is stored as a number in the
        // operator's row.
        const int idr = addSkill(QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        OperatorDlg dlg(*dm);
        open(dlg);
        QCOMPARE(dlg.Skill->count(), 2);
        QVERIFY(!dlg.Skill->choose(QStringLiteral("IDRAULICO")));   // browsing
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.FirstName, QStringLiteral("Mario"));
        type(dlg.Code, QStringLiteral("OP1"));
        type(dlg.Phone, QStringLiteral("0123456789"));
        type(dlg.Rate, QStringLiteral("12,5"));
        QVERIFY(dlg.Skill->choose(QStringLiteral("IDRAULICO")));
        QCOMPARE(dm->ZQuery_OPERATOR->value(QStringLiteral("ID_SK")).toInt(), idr);
        // The full name is worked out from its parts while the row is still being inserted. There
        // is no second name yet, so the blank that joins the two is left at the end.
        QCOMPARE(dm->ZQuery_OPERATOR->value(QStringLiteral("fullname")).toString(), QStringLiteral("Mario "));
        GuiTest::grabIfAsked(&dlg, QStringLiteral("kit-operators-inserting"));
        QVERIFY(press(dlg.navigator(), Navigator::Post));
        QVERIFY2(messages->log.isEmpty(), qPrintable(messages->texts().join(QLatin1Char('|'))));
        QCOMPARE(scalar(QStringLiteral("select \"hourly_cost\" from OPERATOR")).toDouble(), 12.5);
        QCOMPARE(scalar(QStringLiteral("select \"mobile_phone\" from OPERATOR")).toString(), QStringLiteral("0123456789"));
        QCOMPARE(scalar(QStringLiteral("select ID_SK from OPERATOR")).toInt(), idr);
        // While the row is edited the field holds plain number text such as "12,5". After the post
        // it shows the same value as money in the current locale, so the expected text is built
        // with QLocale and not written out.
        QCOMPARE(dlg.Rate->text(), QLocale().toCurrencyString(12.5));   // display format once posted
        QCOMPARE(dlg.Skill->currentText(), QStringLiteral("IDRAULICO"));

        // the list follows the rows of the skills' record set
        RecordSet *skills = dm->ZQuery_SKILL;
        // The skill is added through the record set and not in the dialog. The box must take up
        // the third entry without losing the choice it already shows.
        skills->insert();
        skills->setValue(QStringLiteral("code"), QStringLiteral("ELE"));
        skills->setValue(QStringLiteral("name"), QStringLiteral("ELETTRICISTA"));
        skills->post();
        QCOMPARE(dlg.Skill->count(), 3);
        QCOMPARE(dlg.Skill->currentText(), QStringLiteral("IDRAULICO"));
    }

    // Leaving a number field with Tab writes its value, or refuses a bad one at once.
    void leavingANumberField()
    {
        OperatorDlg dlg(*dm);
        open(dlg);
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        type(dlg.Rate, QStringLiteral("1,2,3"));
        QTest::keyClick(dlg.Rate, Qt::Key_Tab);
        // The refusal follows the loss of focus through the event loop, so the test waits for it.
        // By then the focus is back on the rate, with the bad text there to be corrected.
        QTRY_COMPARE(messages->texts(), QStringList{QStringLiteral("'1,2,3' non è un numero valido")});
        QCOMPARE(GuiTest::focused(&dlg), dlg.Rate);
        retype(dlg.Rate, QStringLiteral("7,25"));
        QTest::keyClick(dlg.Rate, Qt::Key_Tab);
        // The box after the rate gets the focus because the fields are visited in the order they
        // were added. The value is in the row as a number already, before any Post.
        QCOMPARE(GuiTest::focused(&dlg), dlg.Skill);
        QCOMPARE(dm->ZQuery_OPERATOR->asDouble(QStringLiteral("hourly_cost")), 7.25);
        // Still the first refusal alone: the good value added no message.
        QCOMPARE(messages->log.size(), 1);
    }

    // Radio group, check box, date picker and a time mask on a work order.
    void otherFieldsWriteOnlyWhileEditing()
    {
        const int skill = addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        // A work order refers to an operator and the operator to a skill, so the rows are made in
        // that order and each key is passed on to the next insert.
        const int op = scalar(QStringLiteral("insert into OPERATOR (\"first_name\", \"code\", ID_SK) values "
                                             "('A', 'A', ?) returning ID_OP"), {skill}).toInt();
        scalar(QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                              "\"short_descr\", STATUS, MACHINE_STATUS, PRIORITY) values (?, 'M1', '2024-03-01', "
                              "'08:00', 'guasto', 'O', 'Y', 'H') returning ID_WO"), {op});
        RecordSet *set = dm->ZQuery_WORK_ORDER;
        set->open();
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        // The two lists go by position: "Ferma" stands for the stored "Y", "Rallentata" for "H"
        // and "In marcia" for "N". A caption moved without its value would write the wrong status.
        auto *machine = new DBRadioGroup(set, QStringLiteral("MACHINE_STATUS"),
                                         {QStringLiteral("Ferma"), QStringLiteral("Rallentata"), QStringLiteral("In marcia")},
                                         {QStringLiteral("Y"), QStringLiteral("H"), QStringLiteral("N")});
        machine->setColumns(3);
        auto *closed = new DBCheckBox(set, QStringLiteral("STATUS"), QStringLiteral("Chiuso"));
        // The first value is the one for a checked box. The row starts with "O", so the box is
        // shown unchecked.
        closed->setValues(QStringLiteral("C"), QStringLiteral("O"));
        auto *day = new DBDateEdit(set, QStringLiteral("start_date"));
        auto *time = new DBEdit(set, QStringLiteral("start_time"));
        // The casts are needed because a braced list must have a single element type, and these
        // are four different widget classes.
        for (QWidget *w : {static_cast<QWidget *>(machine), static_cast<QWidget *>(closed),
                           static_cast<QWidget *>(day), static_cast<QWidget *>(time)})
            layout->addWidget(w);
        QVERIFY(GuiTest::showActive(&form));
        QVERIFY(machine->button(0)->isChecked());
        QCOMPARE(time->text(), QStringLiteral("08:00"));
        QCOMPARE(day->entryText(), QStringLiteral("01/03/2024"));

        // The set is in Browse, so both clicks must be undone at once: the controls go back to the
        // stored values and the row is not changed. The same two clicks are repeated after edit(),
        // where they count.
        GuiTest::toggle(machine->button(1));
        GuiTest::toggle(closed);
        QVERIFY(machine->button(0)->isChecked());
        QVERIFY(!closed->isChecked());
        QCOMPARE(set->value(QStringLiteral("MACHINE_STATUS")).toString(), QStringLiteral("Y"));

        set->edit();
        GuiTest::toggle(machine->button(1));
        GuiTest::toggle(closed);
        day->setDate(QDate(2024, 3, 5));
        // The mask puts in the colon, so the four digits alone become "09:30".
        retype(time, QStringLiteral("0930"));
        QCOMPARE(time->text(), QStringLiteral("09:30"));
        // commitAll writes what the fields on the form still hold as text into the row, and
        // answers false when one of them is refused. The checks on the row come after it for that
        // reason.
        QVERIFY(BoundField::commitAll(&form, set));
        QCOMPARE(set->value(QStringLiteral("MACHINE_STATUS")).toString(), QStringLiteral("H"));
        QCOMPARE(set->value(QStringLiteral("STATUS")).toString(), QStringLiteral("C"));
        // A look-up worked out from STATUS. It already follows the new "C" although the row has
        // not been posted.
        QCOMPARE(set->value(QStringLiteral("Lookupstatus")).toString(), QStringLiteral("CHIUSO"));
        QCOMPARE(set->asDate(QStringLiteral("start_date")), QDate(2024, 3, 5));
        QCOMPARE(set->asTime(QStringLiteral("start_time")), QTime(9, 30));
        // Nothing was posted, so cancelling must bring back the stored values in the widgets as
        // well as in the row.
        set->cancel();
        QVERIFY(machine->button(0)->isChecked());
        QCOMPARE(time->text(), QStringLiteral("08:00"));
        QVERIFY(messages->log.isEmpty());
    }

    // The entry mask has three parts between semicolons: the pattern, a flag and the character
    // shown for an empty place. Only the first and the last go into the Qt mask; the flag and a
    // leading "!" are left out.
    void entryMasks_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("inputMask");
        // The digits change meaning between the two notations. In the entry mask 9 is an optional
        // digit and 0 a required one; in a Qt input mask it is the other way round, so "90:00"
        // becomes "09:99".
        QTest::newRow("time") << "!90:00;1;_" << "09:99;_";
        QTest::newRow("ten digits") << "0000000000;1;_" << "9999999999;_";
        // L, a required letter, is A in Qt, and c, an optional character, is x. The literal A must
        // keep its backslash, as Qt would otherwise read it as a place for a letter. The sign for
        // upper case is the same in both.
        QTest::newRow("letters and a literal A") << ">LL\\A-cc;1;*" << ">AA\\A-xx;*";
    }
    void entryMasks()
    {
        QFETCH(QString, mask);
        QFETCH(QString, inputMask);
        QCOMPARE(DBEdit::inputMaskFor(mask), inputMask);
    }

    // A bound field and a grid column showing a look-up follow its source whatever the order
    // the record sets are opened in: the source opened after the list, read again, or changed.
    void lookupsFollowTheirSource()
    {
        const int skill = addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        const int op = scalar(QStringLiteral("insert into OPERATOR (\"first_name\", \"second_name\", \"code\", ID_SK) "
                                             "values ('ALESSANDRO MARIA', 'DELLA ROVERE CASTELLANI', 'A', ?) returning ID_OP"),
                              {skill}).toInt();
        scalar(QStringLiteral("insert into EXTRA_COST (ID_OP, \"expense_value\", \"A_date\") values (?, 5, '2026-01-02') "
                              "returning ID_EXCOST"), {op});
        RecordSet *costs = dm->ZQueryEXTRAcost, *operators = dm->ZQuery_OPERATOR;
        // The look-up's source is closed on purpose before the list opens, so the list starts with
        // no names to show.
        operators->close();
        costs->open();
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *name = new DBEdit(costs, QStringLiteral("LookupOPEname"));
        auto *grid = new RecordGrid(costs);
        grid->addColumn(QStringLiteral("LookupOPEname"), QStringLiteral("Operatore"));
        grid->addColumn(QStringLiteral("notes"), QStringLiteral("Note"));
        layout->addWidget(name);
        layout->addWidget(grid);
        form.resize(700, 300);
        QVERIFY(GuiTest::showActive(&form));
        // With the source closed the look-up is empty and not an error.
        QCOMPARE(name->text(), QString());

        // Opening the source is enough: the field and the grid cell fill in without the costs
        // being read again, and the column grows to fit a text that was not there when the grid
        // was shown.
        operators->open();
        const QString full = QStringLiteral("ALESSANDRO MARIA DELLA ROVERE CASTELLANI");
        QCOMPARE(name->text(), full);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), full);
        QVERIFY(grid->columnWidth(0) > grid->fontMetrics().horizontalAdvance(full));

        // The change is not posted, yet the look-up shows it at once. It reads the rows held by
        // the operators' record set and not the database.
        operators->edit();
        operators->setValue(QStringLiteral("second_name"), QStringLiteral("ROSSI"));
        QCOMPARE(name->text(), QStringLiteral("ALESSANDRO MARIA ROSSI"));
        operators->cancel();
        // Closing the source empties the look-up again, in the field and in the grid alike.
        operators->close();
        QCOMPARE(name->text(), QString());
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QString());
        QVERIFY(messages->log.isEmpty());
    }

    // The date picker of every window: a whole date typed over the selected date or pasted is
    // taken; a text that is no date is refused in words and the picker keeps its date.
    void datePickerTakesWholeDates_data()
    {
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");   // null: refused, the date unchanged
        QTest::newRow("typed over the date") << true << false << "01/11/2026" << QDate(2026, 11, 1);
        QTest::newRow("one-digit day and month") << true << false << "1/2/2026" << QDate(2026, 2, 1);
        QTest::newRow("points") << true << false << "1.11.2026" << QDate(2026, 11, 1);
        QTest::newRow("pasted over the date") << true << true << "01/11/2026" << QDate(2026, 11, 1);
        // The cursor is on the day and nothing is selected. The paste must replace the whole date
        // and not just that part, and the blanks around the text are ignored.
        QTest::newRow("pasted on the day") << false << true << " 01/11/2026 " << QDate(2026, 11, 1);
        QTest::newRow("pasted text") << false << true << "domani" << QDate();
        // Right in form but not in the calendar: the refusal must not turn it into a day of March.
        QTest::newRow("no such day") << true << true << "31/02/2026" << QDate();
        // The year is missing when Tab is pressed. The picker does not fill it in from the old
        // date; it refuses the text.
        QTest::newRow("left unfinished") << true << false << "01/11" << QDate();
    }
    void datePickerTakesWholeDates()
    {
        QFETCH(bool, selectAll);
        QFETCH(bool, pasted);
        QFETCH(QString, text);
        QFETCH(QDate, day);
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *picker = new DatePicker(QDate(2025, 3, 15));
        auto *after = new QLineEdit;
        layout->addWidget(picker);
        layout->addWidget(after);
        QVERIFY(GuiTest::showActive(&form));
        // Focus given as if by the Tab key, the way a user would reach the picker from the field
        // before it.
        picker->setFocus(Qt::TabFocusReason);
        if (selectAll)
            picker->selectAll();
        if (pasted) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(picker, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(picker, text);
        }
        // Leaving the picker is what ends a typed entry. An accepted date lets the focus go on to
        // the next field in one step.
        QTest::keyClick(picker, Qt::Key_Tab);
        if (day.isValid()) {
            QCOMPARE(picker->date(), day);
            QCOMPARE(GuiTest::focused(&form), after);
            QVERIFY(messages->log.isEmpty());
            return;
        }
        // The wait allows for a message that comes after the key, and the size of 1 makes sure
        // that pasting and then leaving does not complain twice about the same text.
        QTRY_COMPARE(messages->log.size(), 1);
        QCOMPARE(messages->last(),
                 QStringLiteral("'%1' non è una data valida: scrivere la data come 01/11/2026.").arg(text.trimmed()));
        // After a refusal the picker still has the date it started with, not a half-read one.
        QCOMPARE(picker->date(), QDate(2025, 3, 15));
    }

    // Tab and Shift+Tab leave the picker in one step; the arrows move between day, month and
    // year and change the part under the cursor.
    void datePickerKeys()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *before = new QLineEdit;
        auto *picker = new DatePicker(QDate(2025, 3, 15));
        auto *after = new QLineEdit;
        for (QWidget *w : {static_cast<QWidget *>(before), static_cast<QWidget *>(picker), static_cast<QWidget *>(after)})
            layout->addWidget(w);
        QVERIFY(GuiTest::showActive(&form));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(GuiTest::focused(&form), picker);
        // Reached with Tab, the picker has its cursor on the day, so Up turns the 15th into the
        // 16th.
        QTest::keyClick(picker, Qt::Key_Up);                 // the day
        QCOMPARE(picker->date(), QDate(2025, 3, 16));
        // Three steps cross the two digits of the day and the slash. The cursor is then on the
        // month, and Up turns March into April.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(picker, Qt::Key_Right);          // on to the month
        QTest::keyClick(picker, Qt::Key_Up);
        QCOMPARE(picker->date(), QDate(2025, 4, 16));
        // One Tab leaves the picker although the cursor is in the month and the year lies further
        // on. The parts of the date are not tab stops.
        QTest::keyClick(picker, Qt::Key_Tab);
        QCOMPARE(GuiTest::focused(&form), after);
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(GuiTest::focused(&form), picker);
        QTest::keyClick(picker, Qt::Key_Backtab);
        QCOMPARE(GuiTest::focused(&form), before);
        QVERIFY(messages->log.isEmpty());
    }

    // Whatever is typed into a picker, key by key as a user types it: the day typed is taken, or
    // the user is told that it is not a day and the text stays, with the focus, for correction;
    // never another day in its place. Steps in angle brackets are keys and clicks; "<day>" puts
    // the cursor on the day, as a click on it does.
    void datePickerKeepsWhatIsTyped_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QDate>("day");        // the picker's day at the end
        QTest::addColumn<QString>("shown");    // the text it shows
        QTest::addColumn<QString>("told");     // the message ("" none)
        QTest::addColumn<bool>("leaves");      // the focus went on to the next field
        const QDate before(2025, 3, 15);
        const QString notADay = QStringLiteral("'%1' non è una data valida: scrivere la data come 01/11/2026.");
        using L = QStringList;
        QTest::newRow("cleared, then typed") << L{"<ctrl+a>", "<backspace>", "27/12/2026", "<tab>"} << QDate(2026, 12, 27)
                                             << "27/12/2026" << "" << true;
        QTest::newRow("typed over the selection") << L{"27/12/2026", "<tab>"} << QDate(2026, 12, 27) << "27/12/2026" << ""
                                                  << true;
        QTest::newRow("cleared, typed, Invio") << L{"<ctrl+a>", "<delete>", "1/2/2027", "<enter>"} << QDate(2027, 2, 1)
                                               << "01/02/2027" << "" << false;
        QTest::newRow("day 32") << L{"32/01/2027", "<tab>"} << before << "32/01/2027" << notADay.arg("32/01/2027") << false;
        QTest::newRow("letters") << L{"abc", "<tab>"} << before << "abc" << notADay.arg("abc") << false;
        QTest::newRow("31 February") << L{"31/02/2027", "<tab>"} << before << "31/02/2027" << notADay.arg("31/02/2027")
                                     << false;
        QTest::newRow("two-digit year") << L{"01/01/27", "<tab>"} << before << "01/01/27" << notADay.arg("01/01/27") << false;
        QTest::newRow("not a day, Invio") << L{"32/01/2027", "<enter>"} << before << "32/01/2027"
                                          << notADay.arg("32/01/2027") << false;
        QTest::newRow("corrected after the message")
            << L{"32/01/2027", "<tab>", "<ctrl+a>", "31/01/2027", "<tab>"} << QDate(2027, 1, 31) << "31/01/2027"
            << notADay.arg("32/01/2027") << true;
        QTest::newRow("mended key by key") << L{"32/01/2027", "<home>", "<delete>", "<delete>", "28", "<tab>"}
                                           << QDate(2027, 1, 28) << "28/01/2027" << "" << true;
        QTest::newRow("Esc gives the day back") << L{"32/01/2027", "<esc>"} << before << "15/03/2025" << "" << false;
        QTest::newRow("cleared and left") << L{"<ctrl+a>", "<backspace>", "<tab>"} << before << "15/03/2025" << "" << true;
        QTest::newRow("over the day") << L{"<day>", "20", "<tab>"} << QDate(2025, 3, 20) << "20/03/2025" << "" << true;
        QTest::newRow("day 32 over the day") << L{"<day>", "32", "<tab>"} << before << "32/03/2025"
                                             << notADay.arg("32/03/2025") << false;
        QTest::newRow("a letter over the day") << L{"<day>", "x", "<tab>"} << before << "x/03/2025"
                                               << notADay.arg("x/03/2025") << false;
    }
    void datePickerKeepsWhatIsTyped()
    {
        QFETCH(QStringList, steps);
        QFETCH(QDate, day);
        QFETCH(QString, shown);
        QFETCH(QString, told);
        QFETCH(bool, leaves);
        QDialog form;
        auto *layout = new QVBoxLayout(&form);
        auto *before = new QLineEdit;
        auto *picker = new DatePicker(QDate(2025, 3, 15));
        auto *after = new QLineEdit;
        auto *ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        for (QWidget *w : {static_cast<QWidget *>(before), static_cast<QWidget *>(picker), static_cast<QWidget *>(after),
                           static_cast<QWidget *>(ok)})
            layout->addWidget(w);
        int pressed = 0;
        QObject::connect(ok, &QPushButton::clicked, &form, [&pressed] { ++pressed; });
        form.setResult(-1);
        QVERIFY(GuiTest::showActive(&form));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);   // the whole date selected
        QCOMPARE(picker->findChild<QLineEdit *>()->selectedText(), QStringLiteral("15/03/2025"));
        const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> keys{
            {"<ctrl+a>", {Qt::Key_A, Qt::ControlModifier}}, {"<backspace>", {Qt::Key_Backspace, {}}},
            {"<delete>", {Qt::Key_Delete, {}}},  {"<home>", {Qt::Key_Home, {}}},  {"<tab>", {Qt::Key_Tab, {}}},
            {"<enter>", {Qt::Key_Return, {}}},   {"<esc>", {Qt::Key_Escape, {}}}};
        for (const QString &step : steps) {
            QWidget *focus = QApplication::focusWidget();
            if (keys.contains(step))
                QTest::keyClick(focus, keys.value(step).first, keys.value(step).second);
            else if (step == QLatin1String("<day>"))
                picker->setSelectedSection(QDateTimeEdit::DaySection);
            else
                QTest::keyClicks(focus, step);
            QCoreApplication::processEvents();
        }
        QCOMPARE(picker->date(), day);
        QCOMPARE(picker->text(), shown);
        QCOMPARE(messages->log.size(), told.isEmpty() ? 0 : 1);
        if (!told.isEmpty())
            QCOMPARE(messages->last(), told);
        if (steps.contains(QStringLiteral("<esc>")))
            QCOMPARE(form.result(), int(QDialog::Rejected));   // Esc reached the window
        else
            QCOMPARE(GuiTest::focused(&form), leaves ? static_cast<QWidget *>(after) : static_cast<QWidget *>(picker));
        // Invio pressed the default button only with a day in the picker.
        QCOMPARE(pressed, steps.contains(QStringLiteral("<enter>")) && told.isEmpty() ? 1 : 0);
    }

    // While a text that is not a day is shown, a click elsewhere in the window does nothing but
    // tell so, and the text stays; once corrected, the click works again. A window closed gives
    // the day back.
    void datePickerHoldsBackClicks()
    {
        QDialog form;
        auto *layout = new QVBoxLayout(&form);
        auto *picker = new DatePicker(QDate(2025, 3, 15));
        auto *after = new QLineEdit;
        auto *ok = new QPushButton(QStringLiteral("Conferma"));
        for (QWidget *w : {static_cast<QWidget *>(picker), static_cast<QWidget *>(after), static_cast<QWidget *>(ok)})
            layout->addWidget(w);
        int pressed = 0;
        QObject::connect(ok, &QPushButton::clicked, &form, [&pressed] { ++pressed; });
        QVERIFY(GuiTest::showActive(&form));
        // Clicked into, the date typed starts afresh.
        QTest::mouseClick(picker->findChild<QLineEdit *>(), Qt::LeftButton, {}, QPoint(4, picker->height() / 2));
        QCOMPARE(GuiTest::focused(&form), static_cast<QWidget *>(picker));
        QTest::keyClicks(picker, QStringLiteral("32/01/2027"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE(messages->log.size(), 1);
        QCOMPARE(messages->last(), QStringLiteral("'32/01/2027' non è una data valida: scrivere la data come 01/11/2026."));
        QCOMPARE(pressed, 0);
        QTRY_COMPARE(GuiTest::focused(&form), static_cast<QWidget *>(picker));
        QCOMPARE(picker->text(), QStringLiteral("32/01/2027"));
        QCOMPARE(picker->date(), QDate(2025, 3, 15));
        // A post checks every picker of its window (a click that bypassed the picker's focus).
        QVERIFY(!DatePicker::takeAllTyped(&form));
        QCOMPARE(messages->log.size(), 2);

        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker, QStringLiteral("31/01/2027"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(pressed, 1);
        QCOMPARE(picker->date(), QDate(2027, 1, 31));
        QVERIFY(DatePicker::takeAllTyped(&form));

        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker, QStringLiteral("abc"));
        form.hide();
        QCOMPARE(picker->text(), QStringLiteral("31/01/2027"));
        QCOMPARE(messages->log.size(), 2);
    }

    // A day stays the same day in every time zone, on the days daylight saving starts and ends
    // too: given, stepped with the arrows, typed, and as a period's start with its time of day.
    void datePickerKeepsTheDayInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        for (const QByteArray &zone : TestClock::InZone::zones()) {
            QTest::addRow("%s, an ordinary day", zone.constData()) << zone << QDate(2025, 3, 15);
            QTest::addRow("%s, summer time starts", zone.constData()) << zone << QDate(2025, 3, 30);
            QTest::addRow("%s, summer time ends", zone.constData()) << zone << QDate(2025, 10, 26);
            QTest::addRow("%s, New York's change", zone.constData()) << zone << QDate(2025, 3, 9);
        }
    }
    void datePickerKeepsTheDayInEveryZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        const TestClock::InZone inZone(zone);
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *picker = new DatePicker(day);
        auto *period = new DatePicker(QDateTime(day, QTime(0, 30)));
        layout->addWidget(picker);
        layout->addWidget(period);
        QVERIFY(GuiTest::showActive(&form));
        QCOMPARE(picker->date(), day);
        QCOMPARE(picker->text(), day.toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(period->date(), day);
        QCOMPARE(period->value(), QDateTime(day, QTime(0, 30)));
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker, Qt::Key_Up);
        QCOMPARE(picker->date(), day.addDays(1));
        QTest::keyClick(picker, Qt::Key_Down);
        QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(picker->date(), day.addDays(-1));
        picker->selectAll();
        QTest::keyClicks(picker, day.toString(QStringLiteral("d/M/yyyy")));
        QCOMPARE(picker->date(), day);
        picker->setDate(day.addDays(1));
        QCOMPARE(picker->text(), day.addDays(1).toString(QStringLiteral("dd/MM/yyyy")));
    }

    // A time of day is taken written with a point or a colon, typed or pasted; the mask never
    // turns "9.30" into "93:0".
    void timeOfDayWithPointOrColon_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QTime>("time");   // null: refused
        // The mask has two places for the hour. The point ends the hour after one digit, so the 9
        // moves to the second place with a zero before it, and 30 goes to the minutes.
        QTest::newRow("9.30") << "9.30" << false << "09:30" << QTime(9, 30);
        QTest::newRow("9:30") << "9:30" << false << "09:30" << QTime(9, 30);
        QTest::newRow("11.05") << "11.05" << false << "11:05" << QTime(11, 5);
        QTest::newRow("digits alone") << "0930" << false << "09:30" << QTime(9, 30);
        QTest::newRow("9.30 pasted") << "9.30" << true << "09:30" << QTime(9, 30);
        QTest::newRow("14:45 pasted") << " 14:45 " << true << "14:45" << QTime(14, 45);
        // The text fits the mask and is shown as "25:10"; no such hour exists, so the refusal
        // comes when the value is written and not while typing.
        QTest::newRow("25.10") << "25.10" << false << "25:10" << QTime();
    }
    void timeOfDayWithPointOrColon()
    {
        QFETCH(QString, text);
        QFETCH(bool, pasted);
        QFETCH(QString, shown);
        QFETCH(QTime, time);
        RecordSet *set = dm->ZQuery_WORK_ORDER;
        set->open();
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *edit = new DBEdit(set, QStringLiteral("start_time"));
        layout->addWidget(edit);
        QVERIFY(GuiTest::showActive(&form));
        // The field takes no input while browsing, so the set must be inserting before the first
        // key.
        set->insert();
        edit->setFocus();
        // A masked field writes at the cursor, between its fixed characters. Starting anywhere but
        // at the front would put the first digit in the wrong place.
        edit->home(false);
        if (pasted) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(edit, text);
        }
        QCOMPARE(edit->text(), shown);
        // The one call covers both outcomes: true for a time that exists, false for the row with a
        // null time, whose message is compared below.
        QCOMPARE(BoundField::commitAll(&form, set), time.isValid());
        if (time.isValid())
            QCOMPARE(set->asTime(QStringLiteral("start_time")), time);
        else
            QCOMPARE(messages->texts(), QStringList{QStringLiteral("'25:10' non è un orario valido")});
        set->cancel();
    }

    // Two hundred thousand rows: the grid follows the record set to the end and through an
    // insert and cancel there. Its speed is measured by the benchmark program, not here.
    // Ctrl+F in a list shows its filter line: what is typed keeps the rows containing it (after
    // a pause in typing), the counter and the navigator follow, Invio goes back to the list and
    // Esc clears the line, neither closes the window. A click on a column title sorts by it (the
    // title shows which way), a second click the other way. Closing the window forgets both.
    void gridFindsAndSorts()
    {
        for (int i = 1; i <= 12; ++i)
            addSkill(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("SKILL %1").arg(i));
        SkillDlg dlg(*dm);
        open(dlg);
        RecordSet *set = dm->ZQuery_SKILL;
        RecordGrid *grid = dlg.grid();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(grid->findLine()->isVisible());
        QCOMPARE(QApplication::focusWidget(), grid->findLine());
        QTest::keyClicks(grid->findLine(), QStringLiteral("skill 1"));
        // The filter waits for a pause in typing, so the count is awaited. Small letters find the
        // names in capitals.
        QTRY_COMPARE(set->recordCount(), 4);   // 1, 10, 11, 12
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 1 di 4"));
        QTest::keyClick(grid->findLine(), Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QCOMPARE(QApplication::focusWidget(), grid);

        const int codeColumn = 0;
        // The point lies 5 pixels inside the title. At the very edge a press would take hold of
        // the border for resizing and not sort. sectionViewportPosition keeps it right if the
        // columns are scrolled.
        const QPoint title = grid->horizontalHeader()->rect().topLeft()
            + QPoint(grid->horizontalHeader()->sectionViewportPosition(codeColumn) + 5, 5);
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(set->value(0, QStringLiteral("code")).toString(), QStringLiteral("C01"));
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(set->value(0, QStringLiteral("code")).toString(), QStringLiteral("C12"));
        // The same row stays current, where the order puts it.
        QCOMPARE(dlg.Code->text(), QStringLiteral("C01"));
        // The order is now C12, C11, C10, C01, so the current row has moved from first to fourth
        // although it is the same record.
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 4 di 4"));
        QVERIFY(press(dlg.navigator(), Navigator::First));
        QCOMPARE(dlg.Code->text(), QStringLiteral("C12"));

        grid->findLine()->setFocus();
        QTest::keyClick(grid->findLine(), Qt::Key_Escape);
        QVERIFY(dlg.isVisible());
        QVERIFY(!grid->findLine()->isVisible());
        // Esc takes away the filter alone. All twelve rows are back and the order chosen on the
        // title remains.
        QCOMPARE(set->recordCount(), 12);
        QCOMPARE(set->value(0, QStringLiteral("code")).toString(), QStringLiteral("C12"));   // still sorted

        // While a row is typed the list neither sorts nor filters under it.
        QVERIFY(press(dlg.navigator(), Navigator::Insert));
        // The same click that turned the order before does nothing during an insert. Moving rows
        // then could carry the unposted one away from under the typing.
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(press(dlg.navigator(), Navigator::Cancel));

        QVERIFY(GuiTest::clickButton(&dlg, QStringLiteral("Cancella")));
        // The record set belongs to the data module and outlives this showing of the dialog. A
        // filter or order left on it would be met by whatever opens the set next.
        QVERIFY(!set->hasView());
        open(dlg);
        QCOMPARE(set->value(0, QStringLiteral("code")).toString(), QStringLiteral("C01"));
        QVERIFY(!grid->horizontalHeader()->isSortIndicatorShown());
        QVERIFY(messages->log.isEmpty());
    }

    void largeRecordSetFollowsCurrentRow()
    {
        RecordSet *set = dm->ZQuery_SKILL;
        // The rows are made by the query and none is stored. d yields the digits 0 to 9 and is
        // joined with itself once for each of six decimal places; the highest digit is held below
        // 2, which gives 2 × 100000 rows with keys from 1 to 200000.
        set->setSql(QStringLiteral(
            "with recursive d (i) as (select 0 from rdb$database union all select i + 1 from d where i < 9) "
            "select a.i + 10 * b.i + 100 * c.i + 1000 * e.i + 10000 * f.i + 100000 * g.i + 1 as ID_SK, "
            "'C' || (a.i + 10 * b.i + 100 * c.i + 1000 * e.i + 10000 * f.i + 100000 * g.i) as \"code\", "
            "'NAME' as \"name\" from d a, d b, d c, d e, d f, d g where g.i < 2"));
        set->open();
        QCOMPARE(set->recordCount(), 200000);

        RecordGrid grid(set);
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        set->last();
        // grab paints the grid, which makes it ask the record set for the rows at the end. Doing
        // so both before the insert and after the cancel checks the view on either side of the
        // change.
        grid.grab();
        set->insert();
        set->cancel();
        grid.grab();
        // Rows count from zero, so this is the last of the 200000: the cancelled insert left the
        // grid on the same row as before.
        QCOMPARE(grid.currentIndex().row(), 199999);
    }

    // Ctrl+Fine on a long list, right after it opens: its last row, without reading the rows in
    // between, whether or not the count has come.
    void ctrlEndReachesTheLastRowOfALongList()
    {
        // The gap is a setting shared by all record sets. It is made small here so that 1500 rows
        // count as a long list, and goes back to its default at the end of the test.
        RecordSet::setTailGap(300);
        {
            // One statement is used for all the rows: bind returns the query, so each turn sets
            // the code and runs it again. The block ends the statement before the commit.
            Query insert(dm->ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, 'N')"));
            for (int i = 1; i <= 1500; ++i)
                insert.bind(0, QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0'))).exec();
        }
        dm->commit();
        SkillDlg dlg(*dm);
        open(dlg);
        RecordSet *set = dm->ZQuery_SKILL;
        dlg.grid()->setFocus();
        QTest::keyClick(dlg.grid(), Qt::Key_End, Qt::ControlModifier);
        // The number and the code together show that it is the right row: S1500 was inserted last,
        // and its position is exact even though the rows before it have not been read.
        QCOMPARE(set->recNo(), 1500);
        QCOMPARE(set->asString(QStringLiteral("code")), QStringLiteral("S1500"));
        // Fewer than 1000 of the 1500 rows are in memory, so the jump did not read its way to the
        // end.
        QVERIFY(set->rowsHeld() < 1000);
        QCOMPARE(dlg.grid()->currentIndex().row(), 1499);
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 1500 di 1500"));
        RecordSet::setTailGap(RecordSet::DefaultTailGap);
    }

    // A keyboard alone edits records: the navigator's keys work from the grid and from the
    // fields, Esc cancels an edit (and closes the dialog only while browsing), Ctrl+Del asks.
    void keyboardDrivesTheNavigator()
    {
        addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        addSkill(QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        addSkill(QStringLiteral("ELE"), QStringLiteral("ELETTRICISTA"));
        SkillDlg dlg(*dm);
        open(dlg);
        RecordSet *set = dm->ZQuery_SKILL;
        dlg.grid()->setFocus();

        // The four keys walk over three rows: to the end at 3, one up to 2, home at 1, one down to
        // 2.
        QTest::keyClick(dlg.grid(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(set->recNo(), 3);
        QTest::keyClick(dlg.grid(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(set->recNo(), 2);
        QTest::keyClick(dlg.grid(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(set->recNo(), 1);
        QTest::keyClick(dlg.grid(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(set->recNo(), 2);
        QCOMPARE(dlg.counter()->text(), QStringLiteral("Record n° 2 di 3"));

        // Ins: a new row, the focus on the first field; Ctrl+Enter posts it from the field.
        QTest::keyClick(dlg.grid(), Qt::Key_Insert);
        QCOMPARE(set->state(), RecordSet::Insert);
        QCOMPARE(GuiTest::focused(&dlg), dlg.Name);
        QTest::keyClicks(GuiTest::focused(&dlg), QStringLiteral("saldatore"));
        // Tab goes from the name to the code, the order in which the constructor added the two
        // fields.
        QTest::keyClick(GuiTest::focused(&dlg), Qt::Key_Tab);
        QCOMPARE(GuiTest::focused(&dlg), dlg.Code);
        QTest::keyClicks(dlg.Code, QStringLiteral("sal"));
        QTest::keyClick(dlg.Code, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(set->state(), RecordSet::Browse);
        QCOMPARE(skillsWithCode(QStringLiteral("SAL")), 1);

        // F2 edits (the focus on the name), Esc cancels the edit and leaves the dialog open.
        QTest::keyClick(dlg.Code, Qt::Key_F2);
        QCOMPARE(set->state(), RecordSet::Edit);
        QCOMPARE(GuiTest::focused(&dlg), dlg.Name);
        retype(dlg.Name, QStringLiteral("altro"));
        QTest::keyClick(dlg.Name, Qt::Key_Escape);
        QCOMPARE(set->state(), RecordSet::Browse);
        // The text typed during the edit is gone from the field too, which again shows the stored
        // name.
        QCOMPARE(dlg.Name->text(), QStringLiteral("SALDATORE"));
        QVERIFY(dlg.isVisible());

        // Ctrl+Del asks first; the answer decides.
        messages->answers.enqueue(false);
        QTest::keyClick(dlg.Name, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("Delete record?")});
        QCOMPARE(skillsWithCode(QStringLiteral("SAL")), 1);
        // Each question uses up one queued answer, so the second Ctrl+Del gets one of its own.
        // This time the key is sent to the grid and not to a field.
        messages->answers.enqueue(true);
        dlg.grid()->setFocus();
        QTest::keyClick(dlg.grid(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(skillsWithCode(QStringLiteral("SAL")), 0);
        // The three rows added at the start: the fourth was posted and then deleted.
        QCOMPARE(set->recordCount(), 3);

        // Esc while browsing is the dialog's own: it closes with Cancel.
        QTest::keyClick(dlg.grid(), Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    // Two navigators in one window: the keys go to the record set of the focused widget, else
    // to the one being edited; a key whose button is hidden does nothing.
    void keysGoToTheFocusedRecordSet()
    {
        const int mec = addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        addSkill(QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        scalar(QStringLiteral("insert into OPERATOR (\"first_name\", \"code\", ID_SK) values ('A', 'A1', ?) "
                              "returning ID_OP"), {mec});
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        RecordSet *skills = dm->ZQuery_SKILL;
        RecordSet *operators = dm->ZQuery_OPERATOR;
        skills->open();
        operators->open();
        auto *skillGrid = new RecordGrid(skills);
        auto *skillNav = new Navigator(skills);
        auto *skillName = new DBEdit(skills, QStringLiteral("name"));
        auto *opNav = new Navigator(operators);
        // Insert is left out, so the Ins key has no visible button on this bar. It must neither
        // insert an operator nor pass on to the skills' bar, which has that button.
        opNav->setVisibleButtons({Navigator::Edit, Navigator::Post, Navigator::Cancel});
        auto *opName = new DBEdit(operators, QStringLiteral("first_name"));
        for (QWidget *w : {static_cast<QWidget *>(skillGrid), static_cast<QWidget *>(skillNav),
                           static_cast<QWidget *>(skillName), static_cast<QWidget *>(opNav),
                           static_cast<QWidget *>(opName)})
            layout->addWidget(w);
        QVERIFY(GuiTest::showActive(&window));

        opName->setFocus();
        QTest::keyClick(opName, Qt::Key_Insert);   // hidden on the operators' bar
        QCOMPARE(operators->state(), RecordSet::Browse);
        QCOMPARE(skills->state(), RecordSet::Browse);
        QTest::keyClick(opName, Qt::Key_F2);
        QCOMPARE(operators->state(), RecordSet::Edit);
        QCOMPARE(skills->state(), RecordSet::Browse);

        // The focus elsewhere (the skills' grid): Ctrl+Down moves the skills; with the focus on
        // neither, Ctrl+Enter posts the row being edited.
        skillGrid->setFocus();
        // The operators are being edited at this moment, yet the key moves the skills, because the
        // focused grid belongs to them. Focus counts before an edit under way.
        QTest::keyClick(skillGrid, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(skills->recNo(), 2);
        // The skills are in Browse. Esc must not look further and cancel the operators' edit,
        // which the user is not in.
        QTest::keyClick(skillGrid, Qt::Key_Escape);   // nothing of the skills to cancel
        QCOMPARE(operators->state(), RecordSet::Edit);
        // The window itself belongs to neither record set, so the keys now have to look for the
        // one being edited.
        window.setFocus();
        QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(operators->state(), RecordSet::Browse);
        QVERIFY(messages->log.isEmpty());
    }

    // The bar is one tab stop with Italian names; Left/Right move along the pressable buttons,
    // Return presses the focused one without closing the dialog; a click leaves the focus alone.
    void navigatorIsOneTabStop()
    {
        addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        addSkill(QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        SkillDlg dlg(*dm);
        open(dlg);
        Navigator *nav = dlg.navigator();
        QStringList names;
        for (Navigator::Button b : Navigator::allButtons())
            names << nav->button(b)->accessibleName();
        // allButtons fixes the order in which the names are compared, the same as on the bar.
        // Screen readers speak these names.
        QCOMPARE(names, QStringList({"Primo", "Precedente", "Successivo", "Ultimo", "Inserisci", "Elimina",
                                     "Modifica", "Conferma", "Annulla", "Aggiorna"}));
        QCOMPARE(nav->button(Navigator::Post)->toolTip(), QStringLiteral("Conferma modifiche (Ctrl+Invio)"));

        // Tab from the grid reaches the bar once, then goes on to the fields.
        dlg.grid()->setFocus();
        QList<QWidget *> stops;
        // Tab is pressed until a widget comes up a second time, which means the round is complete.
        // The limit of 12 ends the loop should that not happen.
        for (int i = 0; i < 12 && !stops.contains(GuiTest::focused(&dlg)); ++i) {
            stops << GuiTest::focused(&dlg);
            QTest::keyClick(GuiTest::focused(&dlg), Qt::Key_Tab);
        }
        int onBar = 0;
        // The buttons are children of the bar, so the parent tells which stops lie on it. One in a
        // full round means that Tab does not visit each button.
        for (QWidget *w : std::as_const(stops))
            onBar += w->parentWidget() == nav ? 1 : 0;
        QCOMPARE(onBar, 1);

        // The current row is the first of two, so Next, Last and Insert can all be pressed and the
        // arrows have somewhere to go.
        nav->button(Navigator::Next)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(nav->button(Navigator::Next), Qt::Key_Right);   // Last, then Insert
        QCOMPARE(GuiTest::focused(&dlg), nav->button(Navigator::Last));
        QTest::keyClick(nav->button(Navigator::Last), Qt::Key_Right);
        QCOMPARE(GuiTest::focused(&dlg), nav->button(Navigator::Insert));
        QTest::keyClick(nav->button(Navigator::Insert), Qt::Key_Left);
        // Left has gone back from Insert to Last, and Return presses it: the set moves to record
        // 2. The dialog stays open, so the key did not reach its default button.
        QTest::keyClick(nav->button(Navigator::Last), Qt::Key_Return);
        QCOMPARE(dm->ZQuery_SKILL->recNo(), 2);
        QVERIFY(dlg.isVisible());
        // Last is disabled now: the focus moved to a button that can be pressed.
        QVERIFY(GuiTest::focused(&dlg)->parentWidget() == nav && GuiTest::focused(&dlg)->isEnabled());

        // A click keeps the focus in the field being typed.
        QVERIFY(press(nav, Navigator::Insert));
        QCOMPARE(GuiTest::focused(&dlg), dlg.Name);
        QTest::keyClicks(dlg.Name, QStringLiteral("x"));
        // The click ends the insert but does not take the focus, which stays in the name field.
        press(nav, Navigator::Cancel);
        QCOMPARE(GuiTest::focused(&dlg), dlg.Name);
        QVERIFY(messages->log.isEmpty());
    }

    // Return in the grid must not press the default button (OK would close and commit).
    void returnInGridKeepsTheDialogOpen()
    {
        addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        SkillDlg dlg(*dm);
        open(dlg);
        // The grid has to report the key as an activation. This shows that it used Return itself
        // and did not merely swallow it.
        QSignalSpy activated(dlg.grid(), &QAbstractItemView::activated);
        dlg.grid()->setFocus();
        QTest::keyClick(dlg.grid(), Qt::Key_Return);
        // Enter on the number pad is a different key for Qt and would press a default button just
        // the same, so it is tried as well.
        QTest::keyClick(dlg.grid(), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(dlg.isVisible());
        // 0 is also the value of QDialog::Rejected, so this line alone would not prove that the
        // dialog is still open; the visibility checked before it does.
        QCOMPARE(dlg.result(), 0);
        QCOMPARE(activated.size(), 2);
        QVERIFY(messages->log.isEmpty());
    }

    // The row to edit was deleted by another desk since it was read: the user is told and no
    // other row is put into editing.
    void editOfAVanishedRowIsRefused()
    {
        addSkill(QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        const int idr = addSkill(QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        addSkill(QStringLiteral("ELE"), QStringLiteral("ELETTRICISTA"));
        // A second connection cannot see or delete rows that are not committed yet.
        dm->commit();
        SkillDlg dlg(*dm);
        open(dlg);
        RecordSet *set = dm->ZQuery_SKILL;
        // The row in the middle is made current, so that there are neighbours on both sides which
        // could be edited by mistake.
        QVERIFY(set->locate(QStringLiteral("ID_SK"), idr));

        // A connection of its own with the same settings acts as the other desk. Its delete is
        // committed before Edit is pressed, or the re-read would still find the row.
        Connection other;
        other.open(dm->ZConnection().settings());
        Query(other, QStringLiteral("delete from SKILL where ID_SK = ?")).bind(0, idr).exec();
        other.commit();

        press(dlg.navigator(), Navigator::Edit);
        QCOMPARE(messages->log.size(), 1);
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QVERIFY(messages->last().startsWith(QStringLiteral("Il record non esiste più")));
        QCOMPARE(set->state(), RecordSet::Browse);
        // The set has been read again and shows the two rows that are left. It is back in Browse
        // with Edit enabled, so the user can go on with another row.
        QCOMPARE(set->recordCount(), 2);
        QVERIFY(dlg.navigator()->button(Navigator::Edit)->isEnabled());
    }

    // Number text: no thousands separator, no "nan" or "inf", nothing beyond an integer
    // column's range; the field's message, the focus kept, the row's value untouched.
    void badNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("field");   // hourly_cost (double) or SHIFTS (integer)
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<bool>("cLocale");
        QTest::addColumn<QString>("message");   // empty: taken
        const QString number = QStringLiteral("'%1' non è un numero valido");
        const QString integer = QStringLiteral("'%1' non è un numero intero valido");
        QTest::newRow("point under Italian") << "hourly_cost" << "30.5" << false << false << number.arg("30.5");
        QTest::newRow("grouped thousands") << "hourly_cost" << "1.234" << false << false << number.arg("1.234");
        QTest::newRow("grouped with decimals") << "hourly_cost" << "1.234,5" << true << false << number.arg("1.234,5");
        QTest::newRow("comma under C") << "hourly_cost" << "1,234" << false << true << number.arg("1,234");
        QTest::newRow("point under C is decimal") << "hourly_cost" << "30.5" << false << true << "";
        QTest::newRow("decimal comma") << "hourly_cost" << "30,5" << false << false << "";
        QTest::newRow("nan") << "hourly_cost" << "nan" << true << false << number.arg("nan");
        // Typed key by key: no letter vanishes to leave another number ("0x10" is not 10).
        QTest::newRow("nan typed") << "hourly_cost" << "nan" << false << false << number.arg("nan");
        QTest::newRow("hexadecimal typed") << "hourly_cost" << "0x10" << false << false << number.arg("0x10");
        QTest::newRow("integer hexadecimal typed") << "SHIFTS" << "0x10" << false << false << integer.arg("0x10");
        QTest::newRow("letters typed") << "hourly_cost" << "12 euro" << false << false << number.arg("12 euro");
        QTest::newRow("inf") << "hourly_cost" << "-inf" << true << false << number.arg("-inf");
        QTest::newRow("too large") << "hourly_cost" << "1e400" << true << false << number.arg("1e400");
        QTest::newRow("integer grouped") << "SHIFTS" << "1.000" << false << false << integer.arg("1.000");
        QTest::newRow("integer beyond range") << "SHIFTS" << "2147483648" << false << false << integer.arg("2147483648");
        QTest::newRow("integer below range") << "SHIFTS" << "-2147483649" << false << false << integer.arg("-2147483649");
        QTest::newRow("integer at the limit") << "SHIFTS" << "2147483647" << false << false << "";
    }
    void badNumbersAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, pasted);
        QFETCH(bool, cLocale);
        QFETCH(QString, message);
        const QLocale italian;
        if (cLocale)
            QLocale::setDefault(QLocale::c());
        auto restore = qScopeGuard([&italian] { QLocale::setDefault(italian); });

        RecordSet *set = field == QLatin1String("SHIFTS") ? dm->ZQueryM : dm->ZQuery_OPERATOR;
        set->open();
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *edit = new DBEdit(set, field);
        auto *other = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        QVERIFY(GuiTest::showActive(&form));
        set->insert();
        if (pasted) {
            QGuiApplication::clipboard()->setText(text);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            type(edit, text);
        }
        QCOMPARE(edit->text(), text);
        const bool taken = BoundField::commitAll(&form, set);
        QCOMPARE(taken, message.isEmpty());
        if (taken) {
            QVERIFY(messages->log.isEmpty());
            QVERIFY(!set->isNull(field));
            return;
        }
        QCOMPARE(messages->texts(), QStringList{message});
        QCOMPARE(messages->lastKind(), Messages::Warning);
        QCOMPARE(GuiTest::focused(&form), edit);
        QVERIFY(set->isNull(field));
        set->cancel();
    }

    // A checked number field keeps bad text as typed and writes nothing of it: the post rule tells,
    // or the field itself with its own message. A value the user did not touch is the row's own in
    // every number field, neither refused nor rounded, even one stored beyond the typed limits.
    void checkedFieldKeepsTheRowsValue_data()
    {
        QTest::addColumn<QString>("field");      // "checked" (the post rule tells), "own message", "plain"
        QTest::addColumn<QVariant>("stored");    // the row's hourly_cost before the edit
        QTest::addColumn<QString>("typed");      // null: untouched
        QTest::addColumn<bool>("taken");         // what the post's commit of the fields gives
        QTest::addColumn<QVariant>("row");       // the row's value afterwards
        QTest::addColumn<QVariant>("read");      // what the post rule reads (null: no number)
        const QVariant none, twenty(20.0);
        const double digits = 0.1 + 0.2;   // more digits than a field shows
        QTest::newRow("bad text left to the post rule") << "checked" << twenty << "1.5" << true << twenty << none;
        QTest::newRow("letters left to the post rule") << "checked" << twenty << "12 euro" << true << twenty << none;
        QTest::newRow("bad text refused by the field") << "own message" << twenty << "tre" << false << twenty << none;
        QTest::newRow("beyond the limit, refused by the field") << "own message" << twenty << "10000000" << false
                                                                << twenty << none;
        QTest::newRow("good text written") << "own message" << twenty << "22,5" << true << QVariant(22.5) << QVariant(22.5);
        QTest::newRow("blanks are nothing typed") << "checked" << twenty << "  " << true << none << none;
        for (const QString field : {"checked", "own message", "plain"}) {
            const bool plain = field == QLatin1String("plain");
            QTest::newRow(qPrintable("untouched beyond the limit, " + field))
                << field << QVariant(1e8) << QString() << true << QVariant(1e8) << (plain ? none : QVariant(1e8));
            QTest::newRow(qPrintable("untouched with more digits than shown, " + field))
                << field << QVariant(digits) << QString() << true << QVariant(digits) << (plain ? none : QVariant(digits));
        }
    }
    void checkedFieldKeepsTheRowsValue()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, stored);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(QVariant, row);
        QFETCH(QVariant, read);
        const int skill = addSkill(QStringLiteral("ELE"), QStringLiteral("ELETTRICISTA"));
        scalar(QStringLiteral("insert into OPERATOR (\"code\", \"first_name\", \"second_name\", ID_SK, \"hourly_cost\") "
                              "values ('OP1', 'MARIO', 'ROSSI', ?, ?) returning ID_OP"),
               {skill, stored});
        RecordSet *set = dm->ZQuery_OPERATOR;
        set->open();
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        CheckedEdit *checked = nullptr;
        DBEdit *edit = nullptr;
        if (field == QLatin1String("plain"))
            edit = new DBEdit(set, QStringLiteral("hourly_cost"));
        else
            edit = checked = new CheckedEdit(set, QStringLiteral("hourly_cost"));
        const QString own = QStringLiteral("Tariffa non valida!");
        if (field == QLatin1String("own message"))
            checked->setInvalidMessage(own);
        layout->addWidget(edit);
        layout->addWidget(new QLineEdit);
        QVERIFY(GuiTest::showActive(&form));
        set->edit();
        if (!typed.isNull())
            retype(edit, typed);
        QCOMPARE(BoundField::commitAll(&form, set), taken);
        QCOMPARE(messages->texts(), taken ? QStringList() : QStringList{own});
        if (!taken)
            QCOMPARE(GuiTest::focused(&form), edit);
        // To the last digit: a fuzzy comparison would pass a value rounded to what the field shows.
        auto exact = [](const QVariant &v) { return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 17); };
        QCOMPARE(exact(set->value(QStringLiteral("hourly_cost"))), exact(row));
        if (checked) {
            double number = 0;
            QCOMPARE(checked->number(&number), !read.isNull());
            if (!read.isNull())
                QCOMPARE(exact(number), exact(read));
        }
        QCOMPARE(edit->text(), typed.isNull() ? TypedInput::numberText(stored.toDouble()) : typed);
        set->cancel();
    }

    // Columns as wide as their titles and texts; squeezed into a narrow grid, the widest give
    // way first and none goes below its title.
    void columnsFitTitlesAndTexts_data()
    {
        QTest::addColumn<int>("gridWidth");
        QTest::newRow("room for everything") << 1100;
        QTest::newRow("narrow") << 420;
    }
    void columnsFitTitlesAndTexts()
    {
        QFETCH(int, gridWidth);
        const QString longName = QStringLiteral("OFFICINA MECCANICA E CARPENTERIA METALLICA FRATELLI ROSSI");
        addSkill(QStringLiteral("MEC"), longName);
        addSkill(QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        RecordSet *set = dm->ZQuery_SKILL;
        set->open();
        RecordGrid grid(set);
        // The 40 is less than this title needs, and the 150 less than the long name. The fitting
        // has to go beyond both.
        grid.addColumn(QStringLiteral("code"), QStringLiteral("Codice del tipo"), 40);
        grid.addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 150);
        grid.addColumn(QStringLiteral("description"), QStringLiteral("Descrizione"));
        grid.resize(gridWidth, 300);
        QVERIFY(GuiTest::showActive(&grid));
        GuiTest::grabIfAsked(&grid, QStringLiteral("kit-columns-%1").arg(gridWidth));

        const QFontMetrics cells = grid.fontMetrics();
        // The titles have a font of their own, which may be wider than that of the cells, so each
        // text is measured with the font it is drawn in.
        const QFontMetrics titles = grid.horizontalHeader()->fontMetrics();
        int total = 0;
        for (int c = 0; c < 3; ++c) {
            const QString title = grid.model()->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(grid.columnWidth(c) > titles.horizontalAdvance(title), qPrintable(title));
            total += grid.columnWidth(c);
        }
        if (gridWidth > 1000) {
            QVERIFY(grid.columnWidth(1) > cells.horizontalAdvance(longName));
            QVERIFY(grid.columnWidth(0) > titles.horizontalAdvance(QStringLiteral("Codice del tipo")));
        } else {
            // In the narrow grid all three columns must fit without scrolling. The name gives up
            // width, but it had the most and is still at least as wide as the code.
            QVERIFY2(total <= grid.viewport()->width(), qPrintable(QString::number(total)));
            QVERIFY(grid.columnWidth(1) >= grid.columnWidth(0));
        }

        // A width the user drags on the titles stays through the next fitting and reading.
        QWidget *titleBar = grid.horizontalHeader()->viewport();
        // The section is resized while the mouse button is down on the titles, so the change
        // counts as the user's drag. A width set by the grid's own fitting would be open to change
        // again.
        QTest::mousePress(titleBar, Qt::LeftButton, {}, QPoint(2, 2));
        grid.horizontalHeader()->resizeSection(0, 333);
        QTest::mouseRelease(titleBar, Qt::LeftButton, {}, QPoint(2, 2));
        // Both a new size and a new reading would normally fit the columns again. The dragged 333
        // must outlast them.
        grid.resize(gridWidth + 40, 300);
        set->refresh();
        QCOMPARE(grid.columnWidth(0), 333);
    }

    // Every list exports: "Copia" gives the selected row as tab-separated text, "Esporta CSV…"
    // every row with the titles, in UTF-8 with a byte-order mark and ";" between fields, quoting
    // what needs it, so a spreadsheet in an Italian locale opens it as it is.
    void gridExportsRows()
    {
        // Both rows hold what breaks a naive export: the field separator and quotes in the first,
        // an accented letter and a line break in the second.
        addSkill(QStringLiteral("A;1"), QStringLiteral("Tornio \"grande\""));
        addSkill(QStringLiteral("B2"), QStringLiteral("Perché\nsu due righe"));
        RecordSet *set = dm->ZQuery_SKILL;
        set->open();
        RecordGrid grid(set);
        grid.addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 60);
        grid.addColumn(QStringLiteral("name"), QStringLiteral("Nome; esteso"), 150);
        // The key is known to the grid but not displayed, so it must be missing from the menu's
        // copy and from the file.
        grid.addHiddenColumn(QStringLiteral("ID_SK"));
        QVERIFY(GuiTest::showActive(&grid));

        // The menu is made without a parent, so the test owns it and the smart pointer deletes it.
        std::unique_ptr<QMenu> menu(grid.createContextMenu(nullptr));
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("Copia"), QStringLiteral("Esporta CSV…")}));

        set->first();
        QCOMPARE(grid.selectedRowsText(), QStringLiteral("A;1\tTornio \"grande\""));
        menu->actions().at(0)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A;1\tTornio \"grande\""));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("elenco"));
        // The chooser takes the place of the file dialog, which would wait for a user. It returns
        // a name without an ending, and the export adds ".csv" to it. Being shared by all grids,
        // it is cleared again right after use.
        RecordGrid::setSaveFileChooser([&path](QWidget *) { return path; });
        menu->actions().at(1)->trigger();
        RecordGrid::setSaveFileChooser({});
        QFile file(path + QStringLiteral(".csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The byte-order mark is three bytes long in UTF-8, which is why the text is compared from
        // byte 3 on.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // A field with a separator, a quote or a line break is put in quotes and each quote inside
        // is doubled. B2 needs none and has none. Rows end with a carriage return and a line feed,
        // while the break inside the field stays as it was stored.
        QCOMPARE(QString::fromUtf8(bytes.mid(3)),
                 QStringLiteral("Codice;\"Nome; esteso\"\r\n"
                                "\"A;1\";\"Tornio \"\"grande\"\"\"\r\n"
                                "B2;\"Perché\nsu due righe\"\r\n"));
        // A file that cannot be written: a warning, no file.
        QVERIFY(messages->log.isEmpty());
        // The folder "manca" does not exist, so the file cannot be opened for writing. The result
        // is false and the user gets one message.
        QVERIFY(!grid.exportCsv(dir.filePath(QStringLiteral("manca/elenco.csv"))));
        QCOMPARE(messages->log.size(), 1);
        QVERIFY(messages->log.first().second.startsWith(QStringLiteral("Impossibile scrivere il file")));
    }

    // Exported cells are safe in a spreadsheet and add up there: a text that a spreadsheet would
    // take for a formula is marked as text, numbers and money are plain numbers (never marked,
    // even when negative), titles lose their leading blanks.
    void exportedCellsAreSafeAndAddUp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("amount");   // money
        QTest::addColumn<QVariant>("hours");    // a decimal with significant digits
        QTest::addColumn<QVariant>("count");    // a whole number
        QTest::addColumn<QString>("line");
        // Money has two decimals. The hours have eight significant digits, so 171.428571428571
        // becomes 171,42857: three digits before the comma and five after it.
        QTest::newRow("plain") << "TORNITORE" << QVariant(23630.0) << QVariant(171.428571428571) << QVariant(3)
                               << "TORNITORE;23630,00;171,42857;3";
        // The apostrophe that marks text goes in first, then the field is quoted as a whole
        // because it contains ";" and quotes.
        QTest::newRow("formula") << "=HYPERLINK(\"http://x\";\"y\")" << QVariant(1171.36) << QVariant(1.5) << QVariant(0)
                                 << "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";1171,36;1,5;0";
        // A leading plus marks the name as text, but the count of -2 stays bare: with an
        // apostrophe a spreadsheet would not add it up.
        QTest::newRow("plus") << "+39 0123" << QVariant(0.0) << QVariant(0.0) << QVariant(-2) << "'+39 0123;0,00;0;-2";
        QTest::newRow("minus, negative money") << "-SCONTO" << QVariant(-1234.5) << QVariant(-0.25) << QVariant(1)
                                               << "'-SCONTO;-1234,50;-0,25;1";
        // No thousands separator appears even in a million, and 12345678.9 is rounded to its eight
        // digits, which leaves no decimals.
        QTest::newRow("at") << "@SOMMA(A1)" << QVariant(1e6) << QVariant(12345678.9) << QVariant(1000000)
                            << "'@SOMMA(A1);1000000,00;12345679;1000000";
        // Null values give empty cells and not zeros. A leading tab is marked as text like the
        // formula signs.
        QTest::newRow("tab") << "\tX" << QVariant() << QVariant() << QVariant() << "'\tX;;;";
        QTest::newRow("inside is fine") << "A=B-C" << QVariant(0.5) << QVariant(2.0) << QVariant(7) << "A=B-C;0,50;2;7";
    }
    void exportedCellsAreSafeAndAddUp()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, amount);
        QFETCH(QVariant, hours);
        QFETCH(QVariant, count);
        QFETCH(QString, line);
        addSkill(QStringLiteral("X1"), name);
        // A record set of the test's own over the same table, because the calculated columns and
        // their formats must be in place before it opens.
        RecordSet set(dm->ZConnection(), QStringLiteral("exported"), QStringLiteral("select * from SKILL"));
        set.setColumns(*TableCatalogue::table(QStringLiteral("SKILL")));
        set.addCalculated(QStringLiteral("amount"), FieldType::Double).format = DisplayFormat::Money;
        FieldDef &digits = set.addCalculated(QStringLiteral("hours"), FieldType::Double);
        digits.format = DisplayFormat::Digits;
        digits.digits = 8;
        set.addCalculated(QStringLiteral("count"), FieldType::Integer);
        // The handler supplies the three values of the data row for whichever row is being
        // calculated. It refers to locals of this function, which live longer than the set
        // declared beside them needs.
        set.setCalcHandler([&](RecordSet &s, int row) {
            s.setCalculatedValue(row, QStringLiteral("amount"), amount);
            s.setCalculatedValue(row, QStringLiteral("hours"), hours);
            s.setCalculatedValue(row, QStringLiteral("count"), count);
        });
        set.open();
        RecordGrid grid(&set);
        grid.addColumn(QStringLiteral("name"), QStringLiteral("Nome"));
        // The blanks in front are there on purpose, here and in the next title. The first line of
        // the file is expected without them.
        grid.addColumn(QStringLiteral("amount"), QStringLiteral("  Totale"));
        grid.addColumn(QStringLiteral("hours"), QStringLiteral(" MTBF (ore)"));
        grid.addColumn(QStringLiteral("count"), QStringLiteral("Guasti"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("elenco.csv"));
        QVERIFY(grid.exportCsv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll().mid(3)),
                 QStringLiteral("Nome;Totale;MTBF (ore);Guasti\r\n") + line + QStringLiteral("\r\n"));
        // "Copia" gives the same cells, tab-separated.
        set.first();
        // The expected copy is made from the expected line by changing the separator. That works
        // just for names without quotes, since a quoted name may contain ";" itself. A tab inside
        // a name is copied as a blank, as it would otherwise start a new cell: "'\tX" becomes "'
        // X".
        QString copied = line;
        copied.replace(QLatin1Char(';'), QLatin1Char('\t'));
        if (!name.contains(QLatin1Char('"')))
            QCOMPARE(grid.selectedRowsText(), copied.replace(QStringLiteral("'\t"), QStringLiteral("' ")));
    }

    // A statement whose answer is late, on the windows' connection: the wait cursor, the windows
    // drawn meanwhile, then the progress window saying what is waited for; "Annulla" only for long
    // work, which names itself. An answer that comes at once shows none of it.
    void lateAnswerIsShown_data()
    {
        QTest::addColumn<bool>("longWork");
        QTest::newRow("a statement alone") << false;
        QTest::newRow("long work") << true;
    }
    void lateAnswerIsShown()
    {
        QFETCH(bool, longWork);
        const int delay = LongWork::setDelay(200);
        auto restore = qScopeGuard([delay] { LongWork::setDelay(delay); });
        Connection &c = dm->ZConnection();
        bool waitCursor = false, cancelShown = false, drawn = false;
        QStringList said;
        QTimer look;
        look.setInterval(20);
        connect(&look, &QTimer::timeout, this, [&] {
            drawn = true;
            waitCursor = waitCursor || (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
            if (QDialog *progress = LongWork::progressWindow()) {
                for (QLabel *label : progress->findChildren<QLabel *>())
                    if (label->isVisible() && !label->text().isEmpty() && !said.contains(label->text()))
                        said << label->text();
                for (QPushButton *button : progress->findChildren<QPushButton *>())
                    cancelShown = cancelShown || (button->text() == "Annulla" && button->isVisible());
            }
        });
        look.start();
        // At once: nothing.
        for (int i = 0; i < 20; ++i)
            Query(c, QStringLiteral("select 1 from RDB$DATABASE")).scalar();
        QVERIFY(!drawn && !QGuiApplication::overrideCursor() && !LongWork::progressWindow());
        auto late = [&c] {
            Query(c, QStringLiteral("select count(*) from RDB$TYPES a, RDB$TYPES b, "
                                    "(select first 200 1 x from RDB$TYPES) d")).scalar();
        };
        if (longWork) {
            LongWork work(nullptr, QStringLiteral("Prova"));
            late();
        } else {
            late();
        }
        look.stop();
        QVERIFY(drawn);
        QVERIFY(waitCursor);
        QCOMPARE(said.value(0), longWork ? QStringLiteral("Prova") : LongWork::waitingText(Connection::Activity::Reading));
        QVERIFY2(said.join('|').contains(QStringLiteral("In attesa della risposta del database da")), qPrintable(said.join('|')));
        QCOMPARE(cancelShown, longWork);
        // All gone with the answer.
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!LongWork::progressWindow());
        QVERIFY(messages->log.isEmpty());
    }

    // Long work keeps the program alive and can be stopped: a statement that runs for seconds
    // shows the progress window, "Annulla" stops it at once without a word, and the connection
    // goes on working (no cancel left over for the next statement).
    void longWorkCanBeStopped()
    {
        const int delay = LongWork::setDelay(0);
        auto restore = qScopeGuard([delay] { LongWork::setDelay(delay); });
        Connection &c = dm->ZConnection();
        bool shown = false;
        QTimer annulla;
        annulla.setInterval(20);
        connect(&annulla, &QTimer::timeout, this, [&] {
            if (QDialog *progress = LongWork::progressWindow()) {
                shown = progress->isVisible();
                for (QPushButton *button : progress->findChildren<QPushButton *>())
                    if (button->text() == "Annulla" && button->isVisible())
                        QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        annulla.start();
        QElapsedTimer clock;
        clock.start();
        bool cancelled = false, read = true;
        {
            LongWork work(nullptr, QStringLiteral("Prova"));
            read = Messages::guard([&] {
                Query q(c, QStringLiteral("select count(*) from RDB$TYPES a, RDB$TYPES b, RDB$TYPES c, RDB$TYPES d"));
                q.scalar();
            });
            cancelled = work.cancelled();
        }
        annulla.stop();
        QVERIFY(shown);
        QVERIFY(cancelled);
        QVERIFY(!read);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(messages->log.isEmpty());
        QVERIFY(!LongWork::progressWindow());
        QCOMPARE(Query(c, QStringLiteral("select 1 from RDB$DATABASE")).scalar().toInt(), 1);

        // Stopped between rows (the next statement or row after "Annulla"), the same.
        LongWork::setStopAt(3);
        {
            LongWork work(nullptr);
            QVERIFY(!Messages::guard([&] {
                Query q(c, QStringLiteral("select RDB$TYPE_NAME from RDB$TYPES"));
                q.exec();
                while (q.next()) {
                }
            }));
            QVERIFY(work.cancelled());
        }
        LongWork::setStopAt(0);
        QVERIFY(messages->log.isEmpty());
        QCOMPARE(Query(c, QStringLiteral("select count(*) from RDB$DATABASE")).scalar().toInt(), 1);
    }

    // A list that was empty when shown widens its columns for the first row posted in it.
    void columnsFollowAPostedRow()
    {
        RecordSet *set = dm->ZQuery_SKILL;
        set->open();
        RecordGrid grid(set);
        // The set is empty when the grid is shown, so the first fitting has titles and given
        // widths to go by but no texts.
        grid.addColumn(QStringLiteral("code"), QStringLiteral("Codice"), 40);
        grid.addColumn(QStringLiteral("name"), QStringLiteral("Nome"), 150);
        grid.resize(1100, 300);
        QVERIFY(GuiTest::showActive(&grid));
        const QString longName = QStringLiteral("CUSCINETTO A SFERE OBLIQUO A DUE CORONE");
        // The row comes in through the record set and not by reading it again, so the grid must
        // fit its columns on the post itself.
        set->insert();
        set->setValue(QStringLiteral("code"), QStringLiteral("CUS"));
        set->setValue(QStringLiteral("name"), longName);
        set->post();
        QVERIFY(grid.columnWidth(1) > grid.fontMetrics().horizontalAdvance(longName));
    }
};

// Supplies main with a QApplication, which the widgets need, and runs the private slots. The moc
// output is included after it because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(TestKit)
#include "tst_kit.moc"
