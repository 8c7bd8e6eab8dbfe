#pragma once

#include "ConnectionSettings.h"

#include <QStringList>

// The connection settings: defaults, then the INI file in the user's configuration folder,
// then the environment (the password only) and the command line (--database, --port, --user).
class Settings {
public:
    static constexpr const char *DefaultPassword = "quillbarn";
    static constexpr const char *DefaultFileName = "VELKARION9.GDB";

    // Reads the settings file (path may be given for tests; empty = the user's file).
    static ConnectionSettings load(const QStringList &arguments = QStringList(),
                                   const QString &iniPath = QString());
    static QString defaultIniPath();
    // Makes the settings file readable and writable by its owner only (it may hold a password).
    static void protectFile(const QString &path);
    static QString defaultDatabasePath();
    // The largest file that can be attached to a record, in megabytes: the settings file's
    // `attachment_limit_mb` (whole megabytes, 1 to 1024), 25 when absent or out of range.
    static constexpr int DefaultAttachmentLimitMb = 25;
    static int attachmentLimitMb(const QString &iniPath = QString());
    // The value of "--name value" or "--name=value" in arguments; null when absent.
    static QString option(const QStringList &arguments, const QString &name);
};
