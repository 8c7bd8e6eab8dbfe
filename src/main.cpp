#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

static int createDatabase(const QStringList &arguments)
{
    ConnectionSettings settings = Settings::load(arguments);
    settings.database = Settings::option(arguments, QStringLiteral("create-database"));
    QTextStream err(stderr);
    if (settings.database.isEmpty()) {
        err << "uso: cmms --create-database PERCORSO\n";
        return 2;
    }
    try {
        if (!settings.isRemote())
            QDir().mkpath(QFileInfo(settings.database).absolutePath());
        Connection connection;
        connection.createDatabase(settings);
        TDataModule1::createSchema(connection);
        connection.commit();
        connection.close();
    } catch (const DbError &e) {
        err << "Creazione del database non riuscita: " << e.text() << "\n";
        return 1;
    }
    QTextStream(stdout) << "Database creato: " << settings.database << "\n";
    return 0;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    int rc = 0;
    if (!Settings::option(arguments, QStringLiteral("create-database")).isNull())
        rc = createDatabase(arguments);
    Connection::shutdownClient();
    return rc;
}
