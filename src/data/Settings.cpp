/*
 * Builds the connection settings by overwriting one structure step by step, so the source read
 * last wins. load() tightens the INI file's permissions before reading it, then uses option() to
 * look up each command-line value. attachmentLimitMb() opens the INI file on its own and shares
 * only the choice of path with load(). Nothing is kept between calls.
 */
#include "Settings.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

QString Settings::defaultIniPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/cmms/cmms.ini");
}

QString Settings::defaultDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/cmms/") + QLatin1String(DefaultFileName);
}

QString Settings::option(const QStringList &arguments, const QString &name)
{
    const QString flag = QStringLiteral("--") + name;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == flag)
            return i + 1 < arguments.size() ? arguments.at(i + 1) : QString(QLatin1String(""));
        // The '=' belongs to the test, so "--portable=1" is not taken for "--port". For
        // "--port=3050" the flag has 6 characters and the value starts at 7.
        if (a.startsWith(flag + QLatin1Char('=')))
            return a.mid(flag.size() + 1);
    }
    return QString();
}

void Settings::protectFile(const QString &path)
{
    // The file may hold the database password: the owner alone reads it.
    QFile file(path);
    if (!file.exists())
        return;
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // Written only when group or others have some right: 0644 becomes 0600, while 0700 is left as
    // it is.
    if (file.permissions() & others)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

ConnectionSettings Settings::load(const QStringList &arguments, const QString &iniPath)
{
    ConnectionSettings s;
    const QString path = iniPath.isEmpty() ? defaultIniPath() : iniPath;
    protectFile(path);
    QSettings ini(path, QSettings::IniFormat);
    s.protocol = ini.value(QStringLiteral("protocol"), s.protocol).toString();
    s.database = ini.value(QStringLiteral("database"), defaultDatabasePath()).toString();
    s.port = ini.value(QStringLiteral("port"), 0).toInt();
    s.user = ini.value(QStringLiteral("user"), s.user).toString();
    s.password = ini.value(QStringLiteral("password"), QLatin1String(DefaultPassword)).toString();

    const QByteArray envPassword = qgetenv("CMMS_DB_PASSWORD");
    // An empty variable counts as unset and leaves the file's password in place.
    if (!envPassword.isEmpty())
        s.password = QString::fromUtf8(envPassword);

    const QString database = option(arguments, QStringLiteral("database"));
    // Tested for null, not for empty: "--user=" is an option given, and clears the user read from
    // the file.
    if (!database.isNull())
        s.database = database;
    const QString port = option(arguments, QStringLiteral("port"));
    if (!port.isNull())
        s.port = port.toInt();
    const QString user = option(arguments, QStringLiteral("user"));
    if (!user.isNull())
        s.user = user;
    return s;
}

int Settings::attachmentLimitMb(const QString &iniPath)
{
    QSettings ini(iniPath.isEmpty() ? defaultIniPath() : iniPath, QSettings::IniFormat);
    bool ok = false;
    // A missing key gives an empty text, which fails the conversion like "12.5" does, so one flag
    // covers both.
    const int mb = ini.value(QStringLiteral("attachment_limit_mb")).toString().trimmed().toInt(&ok);
    return ok && mb >= 1 && mb <= 1024 ? mb : DefaultAttachmentLimitMb;
}
