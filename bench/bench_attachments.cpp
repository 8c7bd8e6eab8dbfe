// Files attached to records on the large plant: 2,000 files of 1 MB on 200 work orders. The
// "Allegati" window opening on a record with ten of them (its list and thumbnails, as the window
// reads them), against a plain read of the same rows; a 10 MB file added, on the large plant and on
// the local Firebird server when the test script has started one; and the nightly backup's time
// and size with and without the files, printed once as they are made.

#include "BenchSupport.h"

#include "attachments/Attachments.h"
#include "attachments/AttachmentsDlg.h"
#include "data/DatabaseBackup.h"
#include "data/DataModule.h"
#include "data/DatabaseSchema.h"
#include "data/RecordSet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int Records = 200, PerRecord = 10, FileBytes = 1024 * 1024;

QString makeFile(const QString &path, qint64 size)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    QRandomGenerator random(quint32(qHash(path)));
    for (qint64 left = size; left > 0; left -= chunk.size()) {
        for (int i = 0; i < chunk.size(); i += 4)
            *reinterpret_cast<quint32 *>(chunk.data() + i) = random.generate();
        f.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
    }
    return path;
}

struct State {
    QTemporaryDir dir;
    QList<int> workOrders;
    bool ready = false;
};

QString backupFigures(Connection &c, const QString &file)
{
    QElapsedTimer t;
    t.start();
    const qint64 bytes = DatabaseBackup::backup(c.settings(), file);
    const QString text = QStringLiteral("%1 s, %2 MB").arg(t.elapsed() / 1000.0, 0, 'f', 1).arg(bytes / (1024.0 * 1024.0), 0, 'f', 0);
    QFile::remove(file);
    return text;
}

// Once per run: the backup without files, 2,000 files of 1 MB on 200 work orders, the backup with
// them. Files of an earlier run are deleted first, so both backups are measured every time.
void prepare(State &state, TDataModule1 &dm)
{
    if (state.ready)
        return;
    state.ready = true;
    Connection &c = dm.ZConnection();
    Query(c, QStringLiteral("delete from ATTACHMENT")).exec();
    dm.commit();
    const QString backup = state.dir.filePath(QStringLiteral("plant.fbk"));
    out << "attachments: backup without files: " << backupFigures(c, backup) << "\n";
    out.flush();
    Query wo(c, QStringLiteral("select first %1 ID_WO from WORK_ORDER order by ID_WO desc").arg(Records));
    wo.exec();
    while (wo.next())
        state.workOrders << wo.value(0).toInt();
    QElapsedTimer t;
    t.start();
    Attachments::User user;
    int n = 0;
    for (int id : std::as_const(state.workOrders)) {
        for (int k = 0; k < PerRecord; ++k) {
            const QString path =
                makeFile(state.dir.filePath(QStringLiteral("documento %1.pdf").arg(++n)), FileBytes);
            QString refusal;
            if (Attachments::add(c, AttachmentOwner{AttachmentOwner::WorkOrder, id, QString()}, path, user, &refusal) <= 0)
                throw DbError(refusal);
            QFile::remove(path);
        }
        dm.commit();
    }
    out << "attachments: " << n << " files of 1 MB added in " << QString::number(t.elapsed() / 1000.0, 'f', 1)
        << " s; backup with them: " << backupFigures(c, backup) << "\n";
    out.flush();
}

// A 10 MB file added and committed; the setup takes away the one added before.
Path addTen(const QString &name, std::shared_ptr<TDataModule1> desk, TDataModule1 *shared, int workOrder,
            std::shared_ptr<State> state, bool large)
{
    TDataModule1 *dm = desk ? desk.get() : shared;
    const QString file = state->dir.filePath(QStringLiteral("schema %1.pdf").arg(large ? 1 : 2));
    Path p;
    p.name = name;
    p.limit = 1.0;
    p.setup = [dm, file, workOrder, state, shared, large] {
        if (large)
            prepare(*state, *shared);
        if (!QFileInfo::exists(file))
            makeFile(file, 10 * FileBytes);
        Query(dm->ZConnection(), QStringLiteral("delete from ATTACHMENT where \"name\" = ?")).bind(0, QFileInfo(file).fileName()).exec();
        dm->commit();
    };
    p.ours = [dm, file, workOrder, desk] {
        QString refusal;
        const int id = Attachments::add(dm->ZConnection(), AttachmentOwner{AttachmentOwner::WorkOrder, workOrder, QString()},
                                        file, Attachments::User(), &refusal);
        dm->commit();
        return id > 0 ? QStringLiteral("10 MB stored") : refusal;
    };
    return p;
}

} // namespace

static BenchPaths attachmentPaths(90, [](std::vector<Path> &paths, BenchContext &context) {
    auto state = std::make_shared<State>();
    TDataModule1 *dm = &context.dm;
    auto window = std::shared_ptr<AttachmentsDlg>(new AttachmentsDlg(nullptr, dm));
    auto record = [state] { return state->workOrders.value(state->workOrders.size() / 2); };
    paths.push_back({QStringLiteral("attachments: window of a record"),
                     [window, record] {
                         window->setOwner(AttachmentOwner{AttachmentOwner::WorkOrder, record(), QString()});
                         if (!window->prepare())
                             return QStringLiteral("not opened");
                         qint64 bytes = 0;
                         window->list()->fetchAll();   // read to the end: the count may not have come
                         for (int r = 0; r < window->list()->recordCount(); ++r)
                             bytes += window->list()->value(r, QStringLiteral("size")).toLongLong();
                         return QStringLiteral("%1 files, %2 bytes").arg(window->list()->recordCount()).arg(bytes);
                     },
                     {},
                     [dm, record] {
                         const Rows rows = readAll(dm->ZConnection(),
                                                   QStringLiteral("select ID_ATT, \"name\", \"size\", \"A_date\", \"time\", "
                                                                  "\"added_by\", ID_USER from ATTACHMENT where ID_WO = ?"),
                                                   {record()});
                         qint64 bytes = 0;
                         for (const auto &r : rows)
                             bytes += r[2].toLongLong();
                         return QStringLiteral("%1 files, %2 bytes").arg(rows.size()).arg(bytes);
                     },
                     0.1,
                     [state, dm] { prepare(*state, *dm); }});
    const int firstWorkOrder = Query(context.c, QStringLiteral("select min(ID_WO) from WORK_ORDER")).scalar().toInt();
    paths.push_back(addTen(QStringLiteral("attachments: add 10 MB, embedded"), nullptr, dm, firstWorkOrder, state, true));

    // On the local server: a database of its own with one work order.
    const QByteArray server = qgetenv("CMMS_TEST_SERVER");
    if (server.isEmpty())
        return;
    ConnectionSettings s;
    s.database = QString::fromLocal8Bit(server) + QStringLiteral("/cmms-bench-files-%1.fdb").arg(QCoreApplication::applicationPid());
    s.user = qEnvironmentVariable("CMMS_TEST_SERVER_USER");
    s.password = qEnvironmentVariable("CMMS_TEST_SERVER_PASSWORD");
    std::shared_ptr<TDataModule1> desk;
    Connection made;
    try {
        made.createDatabase(s);
        DatabaseSchema::create(made);
        Query(made, QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M1', 'PRESSA', 1)")).exec();
        Query(made, QStringLiteral("insert into SKILL (\"code\", \"name\") values ('MEC', 'MECCANICO')")).exec();
        Query(made, QStringLiteral("insert into OPERATOR (\"code\", \"first_name\", \"second_name\", ID_SK, \"hourly_cost\", "
                                   "\"extra_cost\") select 'OP1', 'MARIO', 'ROSSI', ID_SK, 20, 30 from SKILL")).exec();
        Query(made, QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                   "\"short_descr\", SUPCOST, OPECOST, SPPCOST, STATUS, MACHINE_STATUS, PRIORITY) select ID_OP, "
                                   "'M1', current_date, current_time, 'GUASTO', 0, 0, 0, 'O', 'N', 'H' from OPERATOR")).exec();
        made.commit();
        made.close();
        desk = std::shared_ptr<TDataModule1>(new TDataModule1, [s](TDataModule1 *d) {
            try {
                d->ZConnection().dropDatabase();
            } catch (const DbError &) {
            }
            delete d;
        });
        desk->connectTo(s);
        // A data module made names itself the program's one: the benchmark's own stays that, or
        // the windows opened later would read through this desk's connection, gone before them.
        DataModule1 = dm;
    } catch (const DbError &e) {
        out << "attachments: no database on the local server (" << e.text() << ")\n";
        try {
            if (made.isOpen())
                made.dropDatabase();   // made half way: not left on the server
        } catch (const DbError &) {
        }
        return;
    }
    const int wo = Query(desk->ZConnection(), QStringLiteral("select min(ID_WO) from WORK_ORDER")).scalar().toInt();
    paths.push_back(addTen(QStringLiteral("attachments: add 10 MB, local server"), desk, nullptr, wo, state, false));
});
