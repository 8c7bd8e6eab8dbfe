// Files attached to records: stored whole in the database with who added them and when, listed
// without reading a file's content, opened through a private temporary copy, saved as a copy that
// is whole or not there at all, deleted by administrators and by whoever added them. Every bad
// input gets its message and leaves the database as it was. The "Allegati" window from each of
// the four record windows, and the work order's sheet that lists the files.

#include "AttachmentFixture.h"

#include "support/GuiTest.h"
#include "support/DeskFixture.h"
#include "support/MessageRecorder.h"
#include "support/PrintedPdf.h"
#include "support/TestDatabase.h"

#include "app/AreaRegistration.h"
#include "app/RecordGrid.h"
#include "app/TMAINdlg.h"
#include "assets/TFLdlg.h"
#include "attachments/AttachmentButton.h"
#include "attachments/AttachmentsDlg.h"
#include "data/Clock.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/RecordSet.h"
#include "data/Settings.h"
#include "maintenance/TPMPlanDlg.h"
#include "sheets/SheetPrinter.h"
#include "stores/TSPPDlg.h"
#include "workorders/TWOdlg.h"
#include "workorders/WorkOrderSheet.h"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace AttachmentFixture;

// Lets the kind travel inside a QVariant, which the test data tables need for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(AttachmentOwner::Kind)

class TestAttachments : public QObject, public DeskFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Ids of the rows made for the current test; init fills it anew, so nothing carries over from
    // the test before.
    Records records;
    Attachments::User admin, user;
    // The real day, read once in init, so the expected dates stay the same even if midnight passes
    // during a test.
    QDate today;

    // Asked from `dm` at each call instead of being kept, because init opens a desk and cleanup
    // closes it around each test.
    Connection &c() { return dm->ZConnection(); }
    // Source files go in their own subfolder, apart from the copies that tests write. Valid
    // between init and cleanup, while `dir` exists.
    QString files() const { return dir->path() + QStringLiteral("/in"); }
    // Counts on the test's own connection, so rows added but not yet committed are included.
    int count() { return scalar(c(), QStringLiteral("select count(*) from ATTACHMENT")).toInt(); }
    // Returns the new id, or 0 when the file is refused, with the reason in `refusal` if the
    // caller wants it. A DbError from the database is not caught here, and nothing is committed.
    int add(AttachmentOwner::Kind kind, const QString &path, const Attachments::User &by, QString *refusal = nullptr)
    {
        QString why;
        const int id = Attachments::add(c(), records.owner(kind), path, by, &why);
        if (refusal)
            *refusal = why;
        return id;
    }
    // A main window with every dialog, logged in as `userName` (passwords not checked here).
    std::unique_ptr<TMAINdlg> mainWindow(const QString &userName)
    {
        // The password check is replaced before logIn, since the fixture's users have no real
        // password. A failed login returns null, which the callers test before using the window.
        auto main = std::make_unique<TMAINdlg>();
        registerAllDialogs(*main);
        main->setPasswordCheck([](const QString &, const QString &) { return true; });
        if (!main->logIn(userName, QStringLiteral("x")))
            return nullptr;
        return main;
    }

private slots:
    void initTestCase()
    {
        // The environment is set once, before init opens the first desk.
        TestDatabase::setUpEnvironment();
        qRegisterMetaType<AttachmentOwner::Kind>();
    }
    void init()
    {
        // Drops a fixed clock first, so that `today` is the real day; the time is then pinned to
        // 10:42:07 so that stored and printed times can be compared exactly.
        Clock::reset();
        today = Clock::today();   // the register lists a period that ends today
        Clock::set(today, QTime(10, 42, 7));
        openDesk(Desk::Unwatched);
        dir = std::make_unique<QTemporaryDir>();
        records = Records();
        // The work order is dated yesterday, which keeps it inside the period the register lists.
        records.create(c(), today.addDays(-1));
        // Committed so that a later rollback in a test undoes just that test's own writes and
        // leaves the fixture's rows standing.
        dm->commit();
        admin = Attachments::user(c(), records.admin, true);
        user = Attachments::user(c(), records.user, false);
        // The limit outlives a single test, and refusals() lowers it to 2 MB, so it is put back to
        // 25 MB each time.
        Attachments::setSizeLimit(25 * 1024 * 1024);
    }
    void cleanup()
    {
        // The opener and the two choosers outlive a test, and theWindow() installs functions that
        // refer to its local variables. They are cleared here because cleanup also runs after a
        // failed check, when the test itself has returned early.
        Attachments::setOpener({});
        AttachmentsDlg::setOpenFileChooser({});
        AttachmentsDlg::setSaveFileChooser({});
        Attachments::removeOpenedFiles();
        closeDesk();
        dir.reset();
        Clock::reset();
    }

    // A file on every kind of record: listed with its name, size, day and time and who added it,
    // on its own record only; its content comes back byte for byte.
    void storedOnEveryKindOfRecord_data()
    {
        QTest::addColumn<AttachmentOwner::Kind>("kind");
        QTest::newRow("machine") << AttachmentOwner::Machine;
        QTest::newRow("level 1") << AttachmentOwner::Level1;
        QTest::newRow("level 2") << AttachmentOwner::Level2;
        QTest::newRow("level 3") << AttachmentOwner::Level3;
        QTest::newRow("work order") << AttachmentOwner::WorkOrder;
        QTest::newRow("spare part") << AttachmentOwner::SparePart;
        QTest::newRow("preventive plan") << AttachmentOwner::Plan;
    }
    void storedOnEveryKindOfRecord()
    {
        QFETCH(AttachmentOwner::Kind, kind);
        // The five extra bytes keep the size off a round block boundary, so a lost or padded tail
        // would show. The apostrophe, space and accented letter check that the name passes
        // unchanged through SQL and the file system.
        const QString path = makeFile(files(), QStringLiteral("manuale d'uso è.pdf"), 3 * 1024 * 1024 + 5);
        const int id = add(kind, path, user);
        QVERIFY(id > 0);
        dm->commit();
        const QList<Attachments::Entry> list = Attachments::list(c(), records.owner(kind));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().id, id);
        QCOMPARE(list.first().name, QStringLiteral("manuale d'uso è.pdf"));
        QCOMPARE(list.first().size, qint64(3 * 1024 * 1024 + 5));
        QCOMPARE(list.first().day, today);
        QCOMPARE(list.first().time, QTime(10, 42, 7));
        QCOMPARE(list.first().addedBy, QStringLiteral("LUCA VERDI"));
        // Another record of the same kind has none.
        AttachmentOwner other = records.owner(kind);
        // Only the id changes, so a listing that looked at the kind alone would wrongly return the
        // file here.
        other.id += 1000;
        QVERIFY(Attachments::list(c(), other).isEmpty());
        const QString copy = dir->path() + QStringLiteral("/copia.pdf");
        QString refusal;
        QVERIFY2(Attachments::saveCopy(c(), id, copy, &refusal), qPrintable(refusal));
        QCOMPARE(contentOf(copy), contentOf(path));
        QVERIFY(messages->log.isEmpty());
    }

    // Bad input is refused with its reason, and nothing is written.
    void refusals_data()
    {
        // `make` names the way the bad file is prepared in refusals(); `words` is a piece of the
        // message expected for it.
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("words");
        QTest::newRow("empty") << "empty" << "è vuoto";
        // The file is one byte over 2 MB, which still rounds to 2,0 MB in the message.
        QTest::newRow("over the limit") << "large" << "(2,0 MB) supera il limite di 2 MB";
        QTest::newRow("missing") << "missing" << "non esiste";
        QTest::newRow("a folder") << "folder" << "è una cartella";
        QTest::newRow("not a plain file") << "device" << "non è un file ordinario";
        QTest::newRow("cannot be read") << "unreadable" << "Impossibile leggere il file";
        QTest::newRow("same name twice") << "same name" << "ha già un allegato di nome";
        QTest::newRow("same file twice") << "same content" << "Lo stesso file è già allegato al record, come";
    }
    void refusals()
    {
        QFETCH(QString, make);
        QFETCH(QString, words);
        // A low limit lets a file of 2 MB and one byte stand for an oversized one, without writing
        // more than 25 MB.
        Attachments::setSizeLimit(2 * 1024 * 1024);
        // One good file is on the record in every case: the two "twice" cases need it to clash
        // with, and the others then show that it is left alone.
        const QString first = makeFile(files(), QStringLiteral("foto.jpg"), 1000);
        QVERIFY(add(AttachmentOwner::Machine, first, admin) > 0);
        // The default path is not created here, so the "missing" case needs no branch of its own.
        QString path = files() + QStringLiteral("/nuovo.txt");
        bool dropPrivileges = false;
        if (make == QLatin1String("empty"))
            makeFile(files(), QStringLiteral("nuovo.txt"), 0);
        else if (make == QLatin1String("large"))
            makeFile(files(), QStringLiteral("nuovo.txt"), 2 * 1024 * 1024 + 1);
        else if (make == QLatin1String("folder"))
            QDir().mkpath(path);
        else if (make == QLatin1String("device"))
            path = QStringLiteral("/dev/zero");
        else if (make == QLatin1String("unreadable")) {
            // The file is left with write permission alone. Its folders must be opened to others,
            // because QTemporaryDir makes a folder for its owner only, and the other user would
            // then fail to reach the file instead of failing to read it.
            makeFile(files(), QStringLiteral("nuovo.txt"), 10);
            QFile::setPermissions(path, QFile::WriteOwner);
            dropPrivileges = ::geteuid() == 0;   // root reads anything: read as nobody, who may look in
            for (const QString &folder : {dir->path(), files()})
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::ExeOther);
        } else if (make == QLatin1String("same name")) {
            // Another folder and 2000 fresh random bytes: the name is the one thing this file
            // shares with the first.
            path = makeFile(dir->path() + QStringLiteral("/other"), QStringLiteral("foto.jpg"), 2000);
        } else if (make == QLatin1String("same content")) {
            // The reverse case: the same bytes under a different name.
            QFile::copy(first, path);
        }
        // Taken before the user changes, so the comparison at the end rests on a count made with
        // full rights.
        const int before = count();
        // Changing just the effective user leaves the real one as root, which is what permits the
        // way back after the call.
        if (dropPrivileges && ::seteuid(65534) != 0)
            QSKIP("cannot read as another user here");
        QString refusal;
        const int id = add(AttachmentOwner::Machine, path, admin, &refusal);
        // Root is restored before the results are checked: a failed QCOMPARE leaves the function
        // at once, and the following tests would otherwise run as the other user.
        if (dropPrivileges)
            QVERIFY(::seteuid(0) == 0);
        QCOMPARE(id, 0);
        QVERIFY2(refusal.contains(words), qPrintable(refusal));
        QCOMPARE(count(), before);
    }

    // Two desks racing past the checks meet the database's own keys: the same name or the same
    // content on one record is refused in words.
    void theDatabaseKeepsOneOfEach()
    {
        const QString path = makeFile(files(), QStringLiteral("schema.pdf"), 500);
        const int id = add(AttachmentOwner::SparePart, path, admin);
        QVERIFY(id > 0);
        // Both statements copy the stored row past the checks of Attachments::add. The first keeps
        // the name and changes the hash, the second changes the name and keeps the hash, so each
        // one breaks a single key.
        for (const char *sql : {"insert into ATTACHMENT (ID_SPP, \"name\", \"size\", \"sha256\", \"A_date\", \"time\", "
                                "\"content\") select ID_SPP, \"name\", 1, 'x', \"A_date\", \"time\", \"content\" from "
                                "ATTACHMENT where ID_ATT = ?",
                                "insert into ATTACHMENT (ID_SPP, \"name\", \"size\", \"sha256\", \"A_date\", \"time\", "
                                "\"content\") select ID_SPP, 'altro.pdf', 1, \"sha256\", \"A_date\", \"time\", \"content\" "
                                "from ATTACHMENT where ID_ATT = ?"}) {
            try {
                scalar(c(), QLatin1String(sql), {id});
                // Reached only if the insert went through; QFAIL then ends the test.
                QFAIL("a second one was stored");
            } catch (const DbError &e) {
                QVERIFY2(e.text().startsWith(QStringLiteral("Il record ha già un allegato con lo stesso nome"))
                             || e.text().startsWith(QStringLiteral("Lo stesso file è già allegato")),
                         qPrintable(e.text()));
            }
        }
        // The two failed inserts must leave the first row in place and the connection fit for
        // another query.
        QCOMPARE(count(), 1);
    }

    // A record with files cannot be deleted until they are; a file for a record that is gone is
    // refused by the database.
    void recordsKeepTheirFiles()
    {
        QVERIFY(add(AttachmentOwner::Level3, makeFile(files(), QStringLiteral("a.txt"), 10), admin) > 0);
        try {
            // Goes straight to the table, so it is the database that has to refuse, not a check in
            // a window.
            scalar(c(), QStringLiteral("delete from LEVEL3 where ID_LV3 = ?"), {records.plant.id[QStringLiteral("C")]});
            QFAIL("a part with files was deleted");
        } catch (const DbError &e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Impossibile eliminare la parte funzionale: ha dei file allegati")),
                     qPrintable(e.text()));
        }
        // Takes back the file added above, which was not committed, and starts the second half
        // from the rows of init.
        dm->rollback();
        AttachmentOwner gone = records.owner(AttachmentOwner::Machine);
        // No machine has this id. Attachments::add is expected to let the DbError through here,
        // rather than to return 0 with a refusal.
        gone.id = 999;
        QString refusal;
        try {
            Attachments::add(c(), gone, makeFile(files(), QStringLiteral("b.txt"), 10), admin, &refusal);
            QFAIL("a file for no record was stored");
        } catch (const DbError &e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("La macchina a cui il dato si riferisce non esiste più")),
                     qPrintable(e.text()));
        }
    }

    // Administrators delete any file, a plain user only those he added; one gone meanwhile is
    // told as such.
    void whoMayDelete_data()
    {
        QTest::addColumn<bool>("addedByUser");
        QTest::addColumn<bool>("byAdmin");
        // Empty where the deletion is allowed, otherwise the start of the message. whoMayDelete()
        // derives the expected result from that.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("the adder") << true << false << "";
        QTest::newRow("an administrator") << true << true << "";
        // The file is ANNA's and LUCA tries to delete it: the message has to name who added it.
        QTest::newRow("another user") << false << false << "Solo un amministratore, o chi lo ha aggiunto (ANNA BIANCHI)";
    }
    void whoMayDelete()
    {
        QFETCH(bool, addedByUser);
        QFETCH(bool, byAdmin);
        QFETCH(QString, refusal);
        const int id = add(AttachmentOwner::WorkOrder, makeFile(files(), QStringLiteral("foto.jpg"), 100),
                           addedByUser ? user : admin);
        QString why;
        const bool removed = Attachments::remove(c(), id, byAdmin ? admin : user, &why);
        QCOMPARE(removed, refusal.isEmpty());
        QVERIFY2(refusal.isEmpty() ? why.isEmpty() : why.startsWith(refusal), qPrintable(why));
        QCOMPARE(count(), removed ? 0 : 1);
        if (removed) {
            // The second attempt is made as administrator, so a lack of rights cannot be the
            // reason and the message must be the one for a file that is gone.
            QVERIFY(!Attachments::remove(c(), id, admin, &why));
            QVERIFY2(why.startsWith(QStringLiteral("L'allegato non c'è più")), qPrintable(why));
        }
    }

    // A file opened is a private copy (mode 0600 in a folder of mode 0700) under a name every
    // file system takes; the copies go when the program ends, and so do those of an earlier run
    // that was killed.
    void openedCopiesArePrivate_data()
    {
        // `name` is what the file is called when attached, `opened` what its temporary copy must
        // be called.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("opened");
        QTest::newRow("plain") << "schema.pdf" << "schema.pdf";
        // The colon, the asterisk and the question mark each become an underscore; the space
        // stays.
        QTest::newRow("refused elsewhere") << "turno: 1*2?.txt" << "turno_ 1_2_.txt";
        QTest::newRow("trailing dot") << "nota." << "nota";
        // The letter è takes two bytes in UTF-8. The source name has 120 * 2 + 4 = 244 bytes,
        // which fits a usual Linux limit of 255; the copy's name is cut to 98 * 2 + 4 = 200 bytes,
        // between whole letters and with its extension kept.
        QTest::newRow("too long") << QString(120, QChar(0xe8)) + QStringLiteral(".pdf")
                                  << QString(98, QChar(0xe8)) + QStringLiteral(".pdf");
    }
    void openedCopiesArePrivate()
    {
        QFETCH(QString, name);
        QFETCH(QString, opened);
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        // Imitates the folder of a killed run, with a process id in its name. The place and the
        // pattern have to match those used for opened copies, or the folder would not be found and
        // cleared.
        const QString leftover = (runtime.isEmpty() ? QDir::tempPath() : runtime) + QStringLiteral("/cmms-allegati-999999-abcdef");
        QDir().mkpath(leftover);
        const QString path = makeFile(files(), name, 70000);
        const int id = add(AttachmentOwner::Machine, path, admin);
        QVERIFY(id > 0);
        QString refusal;
        // Returns the path of the copy, or an empty string with the reason in `refusal`.
        const QString copy = Attachments::openCopy(c(), id, &refusal);
        QVERIFY2(!copy.isEmpty(), qPrintable(refusal));
        QCOMPARE(QFileInfo(copy).fileName(), opened);
        QCOMPARE(contentOf(copy), contentOf(path));
        struct stat file, folder;
        QVERIFY(::stat(QFile::encodeName(copy).constData(), &file) == 0);
        QVERIFY(::stat(QFile::encodeName(Attachments::openedFolder()).constData(), &folder) == 0);
        // The mask drops the file type bits that st_mode also carries and leaves the permissions.
        QCOMPARE(file.st_mode & 0777, mode_t(0600));
        QCOMPARE(folder.st_mode & 0777, mode_t(0700));
        QVERIFY(!QFileInfo::exists(leftover));   // pid 999999 is no process here
        // Opened again: written afresh.
        QVERIFY(QFile::remove(copy));
        // With the copy removed from outside, the second opening must give the same path with the
        // content back, not just return a remembered path.
        QCOMPARE(Attachments::openCopy(c(), id, &refusal), copy);
        QCOMPARE(contentOf(copy), contentOf(path));
        // Kept before the removal, as this is the path that must be gone afterwards.
        const QString folderPath = Attachments::openedFolder();
        Attachments::removeOpenedFiles();
        QVERIFY(!QFileInfo::exists(folderPath));
    }

    // A copy is whole or not there: a name the disk refuses and a full disk say so, and an older
    // file of the same name stays as it was.
    void savingACopy_data()
    {
        // `where` picks the target that savingACopy() prepares; empty `words` mean that the copy
        // must succeed.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("words");
        QTest::newRow("saved") << "plain" << "";
        QTest::newRow("no such folder") << "missing" << "Impossibile scrivere il file";
        QTest::newRow("name too long") << "long" << "è troppo lungo per questo disco";
        QTest::newRow("disk full") << "full" << "disco pieno";
    }
    void savingACopy()
    {
        QFETCH(QString, where);
        QFETCH(QString, words);
        // 400 KB is more than the 160 KB file system of the "full" case can hold, so the write has
        // to fail part of the way.
        const QString source = makeFile(files(), QStringLiteral("manuale.pdf"), 400 * 1024);
        const int id = add(AttachmentOwner::Machine, source, admin);
        QString folder = dir->path() + QStringLiteral("/out");
        QDir().mkpath(folder);
        // Unmounts when the test function ends, also when a failed check or a skip returns early;
        // an empty path means nothing was mounted. MNT_DETACH takes the mount away even if
        // something still uses it, so that cleanup can remove the temporary folder.
        struct Unmount {
            QString path;
            ~Unmount()
            {
                if (!path.isEmpty())
                    ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
            }
        } unmount;
        if (where == QLatin1String("full")) {
            // Mounting needs root and may be forbidden even then, as in many containers; the case
            // is skipped, not failed.
            if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=160k") != 0)
                QSKIP("a small file system cannot be mounted here (root only)");
            unmount.path = folder;
        }
        // Built after the mount, though what matters is that the file below is: a file written
        // earlier would be hidden under the mounted file system.
        QString target = folder + QStringLiteral("/manuale.pdf");
        if (where == QLatin1String("missing"))
            target = folder + QStringLiteral("/manca/manuale.pdf");
        else if (where == QLatin1String("long"))
            target = folder + QLatin1Char('/') + QString(250, QLatin1Char('x')) + QStringLiteral(".pdf");
        {
            // Puts an older file at the target, which a good copy replaces and a failed one must
            // leave alone. In the missing folder the open fails and no older file exists. The
            // inner block closes the file before saveCopy runs.
            QFile older(target);
            if (older.open(QIODevice::WriteOnly))
                older.write("older");
        }
        QString refusal;
        const bool saved = Attachments::saveCopy(c(), id, target, &refusal);
        QCOMPARE(saved, words.isEmpty());
        // Where the copy succeeds `words` is empty, and each text contains the empty string, so
        // this check holds there by itself.
        QVERIFY2(refusal.contains(words), qPrintable(refusal));
        if (saved) {
            QCOMPARE(contentOf(target), contentOf(source));
            return;
        }
        // The refusals come in two wordings; either one tells the user that nothing was written.
        QVERIFY2(refusal.contains(QStringLiteral("Nulla è stato scritto")) || refusal.contains(QStringLiteral("nulla è")),
                 qPrintable(refusal));
        if (QFileInfo::exists(target))
            QCOMPARE(contentOf(target), QByteArray("older"));
        // Looks for a partly written file left beside the target. Hidden files are listed too,
        // since a temporary name may begin with a dot. A folder that does not exist gives an empty
        // list.
        QStringList left = QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QFileInfo(target).fileName());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // An image gets a thumbnail (upright, within 96 pixels), any other file none.
    void imagesShowAsThumbnails()
    {
        const int photo = add(AttachmentOwner::WorkOrder, makeImage(files(), QStringLiteral("guasto.png"), QSize(800, 600)), user);
        const int text = add(AttachmentOwner::WorkOrder, makeFile(files(), QStringLiteral("note.txt"), 300), user);
        const QHash<int, QImage> thumbnails = Attachments::thumbnails(c(), records.owner(AttachmentOwner::WorkOrder));
        QCOMPARE(thumbnails.size(), 1);
        // 800 by 600 scaled to a width of 96 gives 96 * 600 / 800 = 72 for the height, so the
        // proportions are kept.
        QCOMPARE(thumbnails.value(photo).size(), QSize(96, 72));
        QVERIFY(!thumbnails.contains(text));
    }

    // The window: opened from a record's window for its current row, it lists the files with
    // their thumbnails, adds what is dropped on it, opens, saves and deletes; its work is confirmed
    // or undone with the record's window.
    void theWindow()
    {
        auto main = mainWindow(QStringLiteral("LUCA"));
        QVERIFY(main);
        auto *dlg = main->dialogs().get<AttachmentsDlg>(QStringLiteral("AttachmentsDlg"));
        QVERIFY(dlg);
        // Set by the runner below to the attachments window it is given; null would mean that the
        // button opened nothing of that type.
        AttachmentsDlg *shown = nullptr;
        // Stands in for the modal loop: the window is prepared but not run, so control comes back
        // and the test can drive it step by step.
        main->setDialogRunner([&shown](CmmsDialog &d) {
            shown = qobject_cast<AttachmentsDlg *>(&d);
            return d.prepare();
        });
        auto *reg = main->dialogs().get<TWOdlg>(QStringLiteral("TWOdlg"));
        QVERIFY(reg->prepare());
        // The button works on the register's current row, so the right work order must be current
        // before it is pressed.
        QVERIFY(dm->ZQuery_WORK_ORDER->locate(QStringLiteral("ID_WO"), records.workOrder));
        auto *button = reg->findChild<AttachmentButton *>();
        QVERIFY(button && button->isEnabled());
        QVERIFY(button->open());
        QCOMPARE(shown, dlg);
        QCOMPARE(dlg->owner().id, records.workOrder);
        QCOMPARE(dlg->Heading->text(), QStringLiteral("Modulo Guasto n. %1 — GUASTO (M1/A)").arg(records.workOrder));
        QVERIFY2(dlg->Hint->text().contains(QStringLiteral("OK della finestra \"Modulo Guasto\"")), qPrintable(dlg->Hint->text()));
        QVERIFY(GuiTest::showActive(dlg));

        // Dropped files: the good ones are attached, the others listed in one warning.
        QMimeData mime;
        // Three files, of which the empty one must be refused without stopping the one that
        // follows it.
        mime.setUrls({QUrl::fromLocalFile(makeImage(files(), QStringLiteral("perdita.png"), QSize(300, 400))),
                      QUrl::fromLocalFile(makeFile(files(), QStringLiteral("vuoto.txt"), 0)),
                      QUrl::fromLocalFile(makeFile(files(), QStringLiteral("relazione.pdf"), 20000))});
        // The events are handed over directly, with no real drag. The cast is needed because
        // event() is public in QObject but protected in QWidget.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject *>(dlg)->event(&enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject *>(dlg)->event(&drop);
        QVERIFY2(dlg->list()->recordCount() == 2, qPrintable(messages->texts().join(QStringLiteral(" | "))));
        QCOMPARE(messages->log.size(), 1);
        QVERIFY2(messages->last().contains(QStringLiteral("vuoto.txt è vuoto")), qPrintable(messages->last()));
        QCOMPARE(dlg->list()->asString(QStringLiteral("name")), QStringLiteral("relazione.pdf"));   // the last added
        // 20000 bytes are 19.5 KB, shown as the whole number 20.
        QCOMPARE(dlg->list()->asInt(QStringLiteral("kb")), 20);
        // Moves to the image, the first of the two files; the steps below open, save and delete
        // this row.
        dlg->list()->first();
        // The image is 300 by 400, taller than wide, so its height is the side that reaches the 48
        // pixels.
        QCOMPARE(dlg->thumbnail(dlg->list()->asInt(QStringLiteral("ID_ATT"))).height(), 48);
        GuiTest::grabIfAsked(dlg, QStringLiteral("attachments-window"));

        // Invio in the list opens the current file with the viewer.
        QString viewed;
        // Keeps a real viewer from starting and records the path it would get. True tells the
        // caller that the file was opened.
        Attachments::setOpener([&viewed](const QString &path) {
            viewed = path;
            return true;
        });
        dlg->Grid->setFocus();
        QTest::keyClick(dlg->Grid, Qt::Key_Return);
        QCOMPARE(QFileInfo(viewed).fileName(), QStringLiteral("perdita.png"));
        // Return must open the file without also pressing a default button that would close the
        // window.
        QVERIFY(dlg->isVisible());
        // "Salva copia…" suggests the attachment's name.
        QString suggested;
        // Replaces the file dialog, which would wait for a user, and answers with a fixed path.
        AttachmentsDlg::setSaveFileChooser([&](QWidget *, const QString &name) {
            suggested = name;
            return dir->path() + QStringLiteral("/copia.png");
        });
        QVERIFY(dlg->saveCurrent());
        QCOMPARE(suggested, QStringLiteral("perdita.png"));
        // `viewed` still exists, because the opened copies stay until cleanup removes them.
        QCOMPARE(contentOf(dir->path() + QStringLiteral("/copia.png")), contentOf(viewed));
        // The plain user deletes his own file (after the question) with Canc.
        QVERIFY(dlg->DeleteBtn->isEnabled());
        // Queued before the key press, since the question is asked and answered while keyClick
        // runs.
        messages->answers.enqueue(true);
        QTest::keyClick(dlg->Grid, Qt::Key_Delete);
        QCOMPARE(dlg->list()->recordCount(), 1);
        dlg->hide();
        // The register's "Cancella" undoes what the window did.
        dm->rollback();
        // None of the window's work was committed, so the rollback to the commit in init also
        // takes back relazione.pdf, which was not deleted by hand.
        QCOMPARE(count(), 0);
    }

    // "Allegati…" stands in every record window and opens its current record's files.
    void everyRecordWindowHasTheButton_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<AttachmentOwner::Kind>("kind");
        QTest::newRow("machines and parts") << "TFLdlg" << AttachmentOwner::Machine;
        QTest::newRow("register") << "TWOdlg" << AttachmentOwner::WorkOrder;
        QTest::newRow("catalogue") << "TSPPDlg" << AttachmentOwner::SparePart;
        QTest::newRow("preventive plans") << "TPMPlanDlg" << AttachmentOwner::Plan;
    }
    void everyRecordWindowHasTheButton()
    {
        QFETCH(QString, dialog);
        QFETCH(AttachmentOwner::Kind, kind);
        auto main = mainWindow(QStringLiteral("ANNA"));
        QVERIFY(main);
        QVERIFY(add(kind, makeFile(files(), QStringLiteral("scheda.pdf"), 1000), admin) > 0);
        dm->commit();
        // -1 tells "the attachments window was not prepared" from a window that lists 0 files.
        int opened = -1;
        // The runner counts the files and returns false on each path, yet open() is expected to be
        // true below: the result of open() is not the runner's answer.
        main->setDialogRunner([&opened](CmmsDialog &d) {
            if (auto *a = qobject_cast<AttachmentsDlg *>(&d)) {
                if (!a->prepare())
                    return false;
                opened = a->list()->recordCount();
            }
            return false;
        });
        CmmsDialog *window = main->dialogs().dialog(dialog);
        QVERIFY(window->prepare());
        QVERIFY(GuiTest::showActive(window));
        AttachmentButton *button = nullptr;
        // A window may hold several of these buttons, so the one for the wanted kind is picked by
        // its owner.
        for (AttachmentButton *b : window->findChildren<AttachmentButton *>())
            if (b->owner().kind == kind)
                button = b;
        QVERIFY(button);
        // Stays null for the plan, where the window has to be on the fixture's plan as soon as it
        // is shown.
        RecordSet *set = nullptr;
        if (kind == AttachmentOwner::WorkOrder)
            set = dm->ZQuery_WORK_ORDER;
        else if (kind == AttachmentOwner::SparePart)
            set = dm->ZQuery_SPARE_PART;
        else if (kind == AttachmentOwner::Machine)
            set = dm->ZQueryM;
        // column() gives the name of the id field for the kind, which is also the field to search
        // in the data set.
        if (set)
            QVERIFY(set->locate(AttachmentOwner::column(kind), records.owner(kind).id));
        // After the move, the button's owner must be the row now current, not the one on which the
        // window opened.
        QCOMPARE(button->owner().id, records.owner(kind).id);
        QVERIFY(button->isEnabled());
        QVERIFY(button->open());
        QCOMPARE(opened, 1);
        window->hide();
    }

    // The work order's sheet lists its files (name, size, when and by whom); one without files
    // has no such section.
    void theSheetListsTheFiles()
    {
        // Builds the sheet again at each call, so it shows what the database holds at that moment.
        auto hasFiles = [this] {
            for (const SheetSection &s : WorkOrderSheet::build(c(), records.workOrder).sections)
                if (s.title == QLatin1String("Allegati"))
                    return true;
            return false;
        };
        QVERIFY(!hasFiles());
        add(AttachmentOwner::WorkOrder, makeImage(files(), QStringLiteral("foto del guasto.png"), QSize(640, 480)), user);
        // 1536 * 1024 bytes are exactly 1,5 MB, the text looked for in the table and in the PDF.
        add(AttachmentOwner::WorkOrder, makeFile(files(), QStringLiteral("rapporto fornitore.pdf"), 1536 * 1024), admin);
        const Sheet sheet = WorkOrderSheet::build(c(), records.workOrder);
        // Points into `sheet`, which must outlive it. From here on the name hides the method
        // files(), so the source files have to be made above.
        const SheetSection *files = nullptr;
        for (const SheetSection &s : sheet.sections)
            if (s.title == QLatin1String("Allegati"))
                files = &s;
        QVERIFY(files);
        QCOMPARE(files->table.rows.size(), 2);
        // The second row is the file added last. The clock stands at 10:42:07, and the sheet
        // leaves out the seconds.
        QCOMPARE(files->table.rows.at(1),
                 (QStringList{QStringLiteral("rapporto fornitore.pdf"), QStringLiteral("1,5 MB"),
                              today.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" alle 10:42"), QStringLiteral("ANNA BIANCHI")}));
        // Reading the PDF back needs outside tools; the checks on the built sheet have already run
        // when this skips.
        if (!PrintedPdf::available())
            QSKIP("pdftotext/pdfinfo (poppler-utils) not installed");
        const QString pdf = dir->path() + QStringLiteral("/sheet.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QVERIFY(SheetPrinter::render(sheet, printer));
        const QString text = PrintedPdf::pages(pdf).join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QStringLiteral("Allegati")) && text.contains(QStringLiteral("foto del guasto.png"))
                     && text.contains(QStringLiteral("1,5 MB")),
                 qPrintable(text));
        // With CMMS_GRAB set to a folder, the PDF is kept there to be looked at. QFile::copy does
        // not replace an existing file, so an earlier one stays.
        if (!qEnvironmentVariable("CMMS_GRAB").isEmpty())
            QFile::copy(pdf, QDir(qEnvironmentVariable("CMMS_GRAB")).filePath(QStringLiteral("sheet-with-attachments.pdf")));
    }

    // The limit of the settings file: whole megabytes from 1 to 1024, else the 25 of the default.
    void sizeLimitSetting_data()
    {
        // The line written to the settings file; an empty one leaves the key out.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("megabytes");
        QTest::newRow("absent") << "" << 25;
        QTest::newRow("set") << "attachment_limit_mb=10" << 10;
        // The upper bound itself is accepted.
        QTest::newRow("largest") << "attachment_limit_mb=1024" << 1024;
        // A value out of range falls back to 25; it is not cut to the nearest bound of 1024.
        QTest::newRow("too large") << "attachment_limit_mb=5000" << 25;
        QTest::newRow("zero") << "attachment_limit_mb=0" << 25;
        QTest::newRow("a text") << "attachment_limit_mb=molti" << 25;
        // A decimal is not rounded or shortened to 2: it counts as invalid and gives the default.
        QTest::newRow("decimals") << "attachment_limit_mb=2,5" << 25;
    }
    void sizeLimitSetting()
    {
        QFETCH(QString, line);
        QFETCH(int, megabytes);
        const QString ini = dir->filePath(QStringLiteral("cmms.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("[General]\n" + line + "\n").toUtf8());
        // Closed before the settings are read, so that the buffered text is on the disk.
        f.close();
        QCOMPARE(Settings::attachmentLimitMb(ini), megabytes);
    }

    // The expected texts have one decimal below ten units and none above, with a comma as
    // separator.
    void sizesInWords_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(850) << "850 byte";
        // 12800 / 1024 = 12.5, which rounds up to 13 because no decimal is shown at this size.
        QTest::newRow("kilobytes") << qint64(12800) << "13 KB";
        QTest::newRow("a few kilobytes") << qint64(1536) << "1,5 KB";
        // 3355443 / 1048576 is just under 3.2, so one decimal is shown.
        QTest::newRow("megabytes") << qint64(3355443) << "3,2 MB";
        QTest::newRow("the limit") << qint64(25 * 1024 * 1024) << "25 MB";
    }
    void sizesInWords()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(Attachments::sizeText(bytes), text);
    }
};

// Supplies main() with the application object that the windows need and runs the private slots as
// tests, with init and cleanup around each data row. The moc file is included below because the
// Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
