/*
 * Gives each caller a new database with the schema already in it. An embedded one is a copy of a
 * template built once in the scratch folder, while one on the server is created and given its
 * schema again at every call. Both ways set up the environment first, because the lock folder has
 * to be in the process environment before the first embedded connection. The clock flag, the
 * scratch folder and the template path are kept for the whole process.
 */
#include "TestDatabase.h"
#include "TestClock.h"

#include "data/Connection.h"
#include "data/DatabaseSchema.h"
#include "data/DbError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTest>
#include <QUuid>

#include <ibase.h>

namespace {

// Made at the first call and removed with its contents when the process ends, so no database in it
// outlives the executable.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/cmms-test-XXXXXX"));
    return dir;
}

QString templatePath()
{
    static QString path;
    if (path.isEmpty()) {
        const QString file = scratch().path() + QStringLiteral("/template.fdb");
        ConnectionSettings s;
        s.database = file;
        s.user = QStringLiteral("SYSDBA");
        s.password = QStringLiteral("x");
        Connection c;
        c.createDatabase(s);
        DatabaseSchema::create(c);
        c.commit();
        c.close();
        // Set only after the commit and the close: a throw before this leaves it empty, so a
        // half-built template is never handed out, and copies are taken from a file this
        // connection has let go.
        path = file;
    }
    return path;
}

} // namespace

void TestDatabase::setUpEnvironment()
{
    static bool clockFixed = false;
    if (!clockFixed) {
        clockFixed = true;
        TestClock::fixDefault();   // once: a test that fixes another day keeps it
    }
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    if (!qEnvironmentVariableIsSet("FIREBIRD_LOCK")) {
        const QString lock = scratch().path() + QStringLiteral("/lock");
        QDir().mkpath(lock);
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
    }
}

QString TestDatabase::scratchFolder()
{
    return scratch().path();
}

ConnectionSettings TestDatabase::fresh(const QString &name)
{
    setUpEnvironment();
    const QString base = name.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : name;
    const QString file = scratch().path() + QLatin1Char('/') + base + QStringLiteral(".fdb");
    // QFile::copy does not overwrite, so without this a name used twice would end in the error
    // below.
    QFile::remove(file);
    if (!QFile::copy(templatePath(), file))
        throw DbError(QStringLiteral("cannot copy the template database to %1").arg(file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ConnectionSettings s;
    s.database = file;
    s.user = QStringLiteral("SYSDBA");
    s.password = QStringLiteral("x");
    return s;
}

std::optional<ConnectionSettings> TestDatabase::freshOnServer(const QString &name)
{
    setUpEnvironment();
    const QString folder = qEnvironmentVariable("CMMS_TEST_SERVER");
    if (folder.isEmpty())
        return std::nullopt;
    ConnectionSettings s;
    s.database = folder + QLatin1Char('/') + name + QLatin1Char('-')
        + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".fdb");
    s.user = qEnvironmentVariable("CMMS_TEST_SERVER_USER");
    s.password = qEnvironmentVariable("CMMS_TEST_SERVER_PASSWORD");
    // The process id keeps executables that run together apart, but the same name asked twice, or
    // an id used again, can meet an old database, which has to go first.
    dropOnServer(s);
    Connection c;
    c.createDatabase(s);
    DatabaseSchema::create(c);
    c.commit();
    c.close();
    return s;
}

void TestDatabase::dropOnServer(const ConnectionSettings &settings)
{
    Connection c;
    try {
        c.open(settings);
    } catch (const DbError &) {
        return;   // not there
    }
    c.rollback();
    ISC_STATUS_ARRAY status;
    auto *db = static_cast<isc_db_handle *>(c.databaseHandle());
    auto *tr = static_cast<isc_tr_handle *>(c.transactionHandle());
    // Firebird does not drop a database while a transaction is active on it, so this comes before
    // the drop.
    isc_rollback_transaction(status, tr);
    *tr = 0;
    isc_drop_database(status, db);
    *db = 0;
}

std::optional<ConnectionSettings> TestDatabase::freshFor(bool server, const QString &name)
{
    if (server)
        return freshOnServer(name);
    return fresh();
}

void TestDatabase::addPlaces()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("embedded") << false;
    QTest::newRow("server") << true;
}

std::optional<ConnectionSettings> TestDatabase::freshForPlace(const QString &name)
{
    QFETCH_GLOBAL(bool, server);
    return freshFor(server, name);
}

void TestDatabase::dropIfOnServer(const ConnectionSettings &settings)
{
    if (settings.isRemote())
        dropOnServer(settings);
}
