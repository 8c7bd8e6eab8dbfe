#pragma once

#include <QString>

// Where the plant database lives and how to log on to it.
struct ConnectionSettings {
    QString protocol = QStringLiteral("interbase-6");
    QString database;       // a file path (embedded) or host[/port]:path (server)
    int port = 0;           // 0 = the client library's default port
    QString user = QStringLiteral("SYSDBA");
    QString password;

    // The database string handed to the client library: the port is merged into a
    // host:path location when one is set.
    QString location() const;
    // True when the database names a server (host:path); false for a local file.
    bool isRemote() const;
};
