// Two desks on one record, on an embedded file (two attachments in one process) and, when the test
// script has started one, on the local Firebird server: both changes are logged in the order the
// desks committed them, each with its own desk's user; the desk refused meanwhile logs nothing; a
// desk whose connection was lost logs as its user again once it has attached anew.

#include "LogReader.h"

#include "support/Desk.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include "data/ChangeLogSchema.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/RecordSet.h"

#include <QTest>
#include <memory>

class TestChangeLogMultiDesk : public QObject {
    Q_OBJECT

    ConnectionSettings settings;
    std::unique_ptr<TDataModule1> deskA, deskB;

    static void logIn(TDataModule1 &desk, const QString &user)
    {
        desk.setSessionContext(QLatin1String(ChangeLogSchema::UserIdVariable), 1);
        desk.setSessionContext(QLatin1String(ChangeLogSchema::UserNameVariable), user);
    }
    static void rename(TDataModule1 &desk, const QString &name)
    {
        RecordSet *set = desk.ZQuery_SKILL;
        set->close();
        set->open();
        QVERIFY(set->locate(QStringLiteral("code"), QStringLiteral("MEC")));
        set->edit();
        set->setValue(QStringLiteral("name"), name);
        set->post();
    }

private slots:
    void initTestCase() { TestDatabase::setUpEnvironment(); }
    void initTestCase_data() { TestDatabase::addPlaces(); }
    void init()
    {
        const auto s = TestDatabase::freshForPlace(QStringLiteral("logdesk"));
        if (!s)
            QSKIP(TestDatabase::NoServer);
        settings = *s;
        deskA = Desk::connect(settings, Desk::Unwatched);
        SeedRows::skill(deskA->ZConnection(), QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
        deskA->commit();
        deskB = Desk::connect(settings, Desk::Unwatched);
        logIn(*deskA, QStringLiteral("ANNA"));
        logIn(*deskB, QStringLiteral("LUCA"));
    }
    void cleanup()
    {
        deskA.reset();
        deskB.reset();
        TestDatabase::dropIfOnServer(settings);
    }

    // A changes the record; B, meeting A's unconfirmed change, is refused and logs nothing; A
    // confirms, B reads the record again and changes it too: two changes, A's first, each by its
    // own user, the second starting from what the first left.
    void twoDesksChangingOneRecord()
    {
        const int after = LogReader::lastId(deskA->ZConnection());
        deskA->rollback();
        rename(*deskA, QStringLiteral("MECCANICA A"));
        try {
            rename(*deskB, QStringLiteral("MECCANICA B"));
            QFAIL("the second desk changed a row the first one holds");
        } catch (const DbError &) {
            deskB->ZQuery_SKILL->cancel();
            deskB->rollback();
        }
        QCOMPARE(LogReader::since(settings, after).size(), 0);   // nothing confirmed yet
        deskA->commit();
        rename(*deskB, QStringLiteral("MECCANICA B"));
        deskB->commit();
        const QList<LogReader::Change> changes = LogReader::since(settings, after);
        QCOMPARE(LogReader::texts(changes), QStringList({"SKILL|U|name=MECCANICO>MECCANICA A",
                                                         "SKILL|U|name=MECCANICA A>MECCANICA B"}));
        QCOMPARE(changes.at(0).user, QStringLiteral("ANNA"));
        QCOMPARE(changes.at(1).user, QStringLiteral("LUCA"));
        QVERIFY(changes.at(0).id < changes.at(1).id);
    }

    // Both post, the later one commits first: the log holds what was committed, each change in
    // the order of the desks' own work, both there whatever the order of the commits.
    void commitsInEitherOrder()
    {
        Query(deskA->ZConnection(), QStringLiteral("insert into SKILL (\"code\", \"name\") values ('ELE', 'ELETTRICO')")).exec();
        deskA->commit();
        const int after = LogReader::lastId(deskA->ZConnection());
        deskA->rollback();
        rename(*deskA, QStringLiteral("MECCANICA A"));
        Query(deskB->ZConnection(), QStringLiteral("update SKILL set \"name\" = 'ELETTRICA' where \"code\" = 'ELE'")).exec();
        deskB->commit();
        QCOMPARE(LogReader::texts(LogReader::since(settings, after)), QStringList({"SKILL|U|name=ELETTRICO>ELETTRICA"}));
        deskA->commit();
        const QList<LogReader::Change> changes = LogReader::since(settings, after);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).user, QStringLiteral("ANNA"));
        QCOMPARE(changes.at(1).user, QStringLiteral("LUCA"));
    }

    // The connection cut under a desk: once it has attached again, its changes are still its
    // logged-in user's.
    void reconnectedDeskKeepsItsUser()
    {
        const QVariant own = Query(deskA->ZConnection(), QStringLiteral("select current_connection from rdb$database")).scalar();
        deskA->rollback();
        Query kill(deskB->ZConnection(), QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ID"));
        kill.bind(QStringLiteral("ID"), own).exec();
        deskB->commit();
        try {
            Query(deskA->ZConnection(), QStringLiteral("select 1 from rdb$database")).scalar();
            QFAIL("a statement on a lost connection went through");
        } catch (const DbError &) {
        }
        QVERIFY(deskA->reconnectIfLost());
        const int after = LogReader::lastId(deskA->ZConnection());
        rename(*deskA, QStringLiteral("MECCANICA"));
        deskA->commit();
        const QList<LogReader::Change> changes = LogReader::since(settings, after);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).user, QStringLiteral("ANNA"));
    }
};

QTEST_MAIN(TestChangeLogMultiDesk)
#include "tst_changelog_multidesk.moc"
