// Two desks on the local Firebird server: the re-read before editing starts from what the other
// desk committed, and a row the other desk deleted is never replaced by another one.

#include "support/DeskFixture.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include "app/LongWork.h"
#include "app/BoundFields.h"
#include "app/EditorDialog.h"
#include "app/RecordGrid.h"
#include "data/Connection.h"
#include "data/DataModule.h"

#include <memory>

namespace {

// Presses the edit key in a small skill editor after a second connection has changed the same row
// behind it. The dialog works on the fixture's data module, while the other connection seeds three
// skills and later renames or deletes one. The row must be located before that change, so that F2
// starts from a row already out of date. A rename must then show up in the edit field, and a
// deletion must end in one message with nothing being edited.
class SkillDlg : public EditorDialog {
public:
    DBEdit *Name;
    explicit SkillDlg(TDataModule1 &dm)
    {
        setRecordSet(dm.ZQuery_SKILL);
        grid()->addColumn(QStringLiteral("code"), QStringLiteral("Codice"));
        grid()->addColumn(QStringLiteral("name"), QStringLiteral("Nome"));
        Name = addField(QStringLiteral("Nome:"), new DBEdit(recordSet(), QStringLiteral("name")));
        setEditFocus(Name);
    }
};

} // namespace

class TestKitMultidesk : public QObject, public DeskFixture {
    Q_OBJECT

private:
    std::optional<ConnectionSettings> server;
    std::unique_ptr<Connection> other;   // the second desk

    // The commit ends the second desk's transaction; until then the first desk cannot see the
    // change, and the row stays locked.
    void onOther(const QString &sql, const QVariantList &params = {})
    {
        exec(*other, sql, params);
        other->commit();
    }

private slots:
    void initTestCase()
    {
        TestDatabase::setUpEnvironment();
        // Skipping here skips the whole class, so init never tries a server that is not
        // configured.
        if (qEnvironmentVariable("CMMS_TEST_SERVER").isEmpty())
            QSKIP("no test server: set CMMS_TEST_SERVER, CMMS_TEST_SERVER_USER, CMMS_TEST_SERVER_PASSWORD");
    }
    void init()
    {
        server = TestDatabase::freshOnServer(QStringLiteral("kit"));
        QVERIFY(server);
        openDesk(*server);
        other = std::make_unique<Connection>();
        other->open(*server);
        SeedRows::skill(*other, QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        SeedRows::skill(*other, QStringLiteral("IDR"), QStringLiteral("IDRAULICO"));
        SeedRows::skill(*other, QStringLiteral("ELE"), QStringLiteral("ELETTRICISTA"));
        other->commit();
    }
    void cleanup()
    {
        // Both connections go before the drop, since Firebird refuses to drop a database that is
        // still in use.
        closeDesk();
        other.reset();
        if (server)
            TestDatabase::dropOnServer(*server);
    }

    void editStartsFromTheOtherDesksRow_data()
    {
        QTest::addColumn<bool>("deleted");   // else renamed
        QTest::newRow("renamed by the other desk") << false;
        QTest::newRow("deleted by the other desk") << true;
    }
    void editStartsFromTheOtherDesksRow()
    {
        QFETCH(bool, deleted);
        SkillDlg dlg(*dm);
        QVERIFY(dlg.prepare());
        QVERIFY(GuiTest::showActive(&dlg));
        RecordSet *set = dm->ZQuery_SKILL;
        QVERIFY(set->locate(QStringLiteral("code"), QStringLiteral("IDR")));

        if (deleted)
            onOther(QStringLiteral("delete from SKILL where \"code\" = 'IDR'"));
        else
            onOther(QStringLiteral("update SKILL set \"name\" = 'IDRAULICO CAPO' where \"code\" = 'IDR'"));

        dlg.grid()->setFocus();
        QTest::keyClick(dlg.grid(), Qt::Key_F2);
        if (deleted) {
            QCOMPARE(messages->log.size(), 1);
            QVERIFY(messages->last().startsWith(QStringLiteral("Il record non esiste più")));
            QCOMPARE(set->state(), RecordSet::Browse);
            // Three skills were seeded and one is gone, so 2 shows that the stale row left the
            // list and no other was lost.
            QCOMPARE(set->recordCount(), 2);
            return;
        }
        QVERIFY(messages->log.isEmpty());
        QCOMPARE(set->state(), RecordSet::Edit);
        // Checking the code as well proves that the re-read stayed on IDR and did not open a
        // neighbouring row for editing.
        QCOMPARE(set->value(QStringLiteral("code")).toString(), QStringLiteral("IDR"));
        QCOMPARE(dlg.Name->text(), QStringLiteral("IDRAULICO CAPO"));
    }
};

QTEST_MAIN(TestKitMultidesk)
#include "tst_kit_multidesk.moc"
