#include "app/AreaRegistration.h"
#include "app/DesktopSetup.h"
#include "app/DialogRegistry.h"
#include "app/LongWork.h"
#include "app/Messages.h"
#include "app/TMAINdlg.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DatabaseBackup.h"
#include "data/DatabaseCreation.h"
#include "data/DbError.h"
#include "data/SamplePlant.h"
#include "data/Settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

// What an interrupted creation or restore of a local database left beside it is removed at the
// next run that finds it, and said on standard error.
static void sayLeftovers(const ConnectionSettings &settings)
{
    const QStringList said = DatabaseCreation::removeLeftovers(settings);
    QTextStream err(stderr);
    for (const QString &line : said)
        err << line << "\n";
}

// cmms --create-database PATH [--sample small|large [--seed N]]: a new plant database with the
// schema, and optionally filled with a generated sample plant.
static int createDatabase(const QStringList &arguments)
{
    ConnectionSettings settings = Settings::load(arguments);
    settings.database = Settings::option(arguments, QStringLiteral("create-database"));
    QTextStream err(stderr);
    const QString sample = Settings::option(arguments, QStringLiteral("sample"));
    const QString seed = Settings::option(arguments, QStringLiteral("seed"));
    SamplePlant::Options options;
    bool seedOk = true;
    if (!seed.isNull())
        options.seed = seed.toUInt(&seedOk);
    if (settings.database.isEmpty() || (!sample.isNull() && !SamplePlant::parseSize(sample, &options.size))
        || !seedOk) {
        err << "uso: cmms --create-database PERCORSO [--sample small|large [--seed N]]\n";
        return 2;
    }
    QStringList report;
    sayLeftovers(settings);
    try {
        DatabaseCreation::Fill fill;
        if (!sample.isNull())
            fill = [&](Connection &connection) {
                const SamplePlant::Summary summary = SamplePlant::generate(
                    connection, options, [&err](const QString &line) { err << line << "\n"; err.flush(); });
                report = summary.report();
            };
        DatabaseCreation::create(settings, fill, /*bulk=*/true);
    } catch (const DbError &e) {
        err << "Creazione del database non riuscita: " << e.text() << "\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "Database creato: " << settings.database << "\n";
    for (const QString &line : report)
        out << line << "\n";
    return 0;
}

// The console side of a backup or restore: a progress line on a terminal (rewritten in place, a
// few times a second), nothing in between when the output goes to a log; Ctrl+C or a termination
// signal stops the work cleanly, leaving nothing half made.
namespace {

class ConsoleProgress {
public:
    explicit ConsoleProgress(const QString &what) : m_what(what), m_terminal(::isatty(STDERR_FILENO)) {}
    ~ConsoleProgress() { finishLine(); }

    bool operator()(const DatabaseBackup::Progress &progress)
    {
        if (stopRequested())
            return false;
        if (!m_terminal)
            return true;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - m_last < 200)
            return true;
        m_last = now;
        QString line = m_what + QStringLiteral(": ") + megabytes(progress.bytes);
        if (progress.total > 0)
            line = QStringLiteral("%1: %2% (%3 di %4)")
                       .arg(m_what)
                       .arg(progress.bytes * 100 / progress.total)
                       .arg(megabytes(progress.bytes), megabytes(progress.total))
                + (progress.bytes >= progress.total ? QStringLiteral(", ricostruzione degli indici…") : QString());
        QTextStream err(stderr);
        err << '\r' << line.leftJustified(m_width) << Qt::flush;
        m_width = qMax(m_width, int(line.size()));
        return true;
    }

    void finishLine()
    {
        if (m_width > 0)
            QTextStream(stderr) << '\r' << QString(m_width, QLatin1Char(' ')) << '\r' << Qt::flush;
        m_width = 0;
    }

    static QString megabytes(qint64 bytes)
    {
        return QLocale(QLocale::Italian).toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    }

    // Termination signals are blocked in every thread (the engine's among them) and looked at here.
    static bool stopRequested()
    {
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGINT) || sigismember(&pending, SIGTERM) || sigismember(&pending, SIGHUP);
    }

private:
    QString m_what;
    bool m_terminal;
    qint64 m_last = 0;
    int m_width = 0;
};

} // namespace

// cmms --backup FILE [--database PATH]: the database of the settings (or the one named) saved
// into FILE through the engine's backup service.
static int backupDatabase(const QStringList &arguments)
{
    const ConnectionSettings settings = Settings::load(arguments);
    const QString file = Settings::option(arguments, QStringLiteral("backup"));
    QTextStream err(stderr);
    if (file.isEmpty()) {
        err << "uso: cmms --backup FILE [--database PERCORSO]\n";
        return 2;
    }
    qint64 bytes = 0;
    sayLeftovers(settings);
    {
        ConsoleProgress progress(QStringLiteral("Backup"));
        try {
            bytes = DatabaseBackup::backup(settings, file, std::ref(progress));
        } catch (const DbError &e) {
            progress.finishLine();
            err << "Backup di " << settings.database << " non riuscito: " << e.text() << "\n";
            return 1;
        }
    }
    QTextStream(stdout) << "Backup completato: " << settings.database << " -> " << file << " ("
                        << ConsoleProgress::megabytes(bytes) << ")\n";
    return 0;
}

// cmms --restore FILE --database PATH: a new database made from a backup; an existing one is
// never overwritten.
static int restoreDatabase(const QStringList &arguments)
{
    ConnectionSettings settings = Settings::load(arguments);
    const QString file = Settings::option(arguments, QStringLiteral("restore"));
    QTextStream err(stderr);
    if (file.isEmpty() || Settings::option(arguments, QStringLiteral("database")).isEmpty()) {
        err << "uso: cmms --restore FILE --database PERCORSO\n";
        return 2;
    }
    sayLeftovers(settings);
    {
        ConsoleProgress progress(QStringLiteral("Ripristino"));
        QStringList removed;
        auto sayRemoved = [&] {
            progress.finishLine();
            for (const QString &line : removed)
                err << line << "\n";
        };
        try {
            DatabaseBackup::restore(file, settings, std::ref(progress), &removed);
            sayRemoved();
        } catch (const DbError &e) {
            sayRemoved();
            err << "Ripristino di " << file << " non riuscito: " << e.text() << "\n";
            return 1;
        }
    }
    QTextStream(stdout) << "Ripristino completato: " << file << " -> " << settings.database << "\n";
    return 0;
}

// On the first start the default local database file is created with the schema. A database
// named in the settings or on the command line is never made up: one that does not exist is
// reported, with the way to create it.
static void createMissingDatabase(const ConnectionSettings &settings)
{
    if (settings.isRemote() || settings.database.isEmpty() || QFileInfo::exists(settings.database))
        return;
    if (QFileInfo(settings.database).absoluteFilePath() != QFileInfo(Settings::defaultDatabasePath()).absoluteFilePath())
        throw DbError(QStringLiteral("Il database %1 non esiste.\n"
                                     "Controllare l'impostazione \"database\" (file %2 o opzione --database); "
                                     "per creare un nuovo database vuoto: cmms --create-database %1")
                          .arg(settings.database, Settings::defaultIniPath()));
    DatabaseCreation::create(settings);
}

// A termination signal (logout of the desktop session, kill, Ctrl+C) ends the event loop, so that
// the program leaves the normal way: the open transaction is rolled back and the connection
// detached. The signals are blocked in every thread from the start and read from a descriptor in
// the event loop: delivered to a thread of the database engine, a signal would interrupt its
// waits and leave the engine unable to detach.
static sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

static void blockTerminationSignals()
{
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

static void quitOnTerminationSignals(QCoreApplication &app)
{
    const sigset_t set = terminationSignals();
    const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0)
        return;
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [fd] {
        signalfd_siginfo info;
        while (::read(fd, &info, sizeof info) == ssize_t(sizeof info)) {
        }
        // exit(), not quit(): quit() is ignored until the main loop runs, so a signal that
        // comes while the start-up error box is shown would be lost. exit() ends every loop
        // running now (the box's, a dialog's) and keeps new ones from starting.
        QCoreApplication::exit(0);
    });
}

// When the program is ended from inside the window system (the display went away), the
// connection still has to be let go, or the database client keeps the process from ending.
static bool desktopFinished = false;

static void releaseDatabaseAtExit()
{
    if (desktopFinished)
        return;
    if (DataModule1)
        DataModule1->ZConnection().close();
    Connection::shutdownClient();
}

static int runDesktop(int &argc, char **argv)
{
    QApplication app(argc, argv);
    // Names, Italian formats under the bare C locale, Qt's own texts in Italian.
    DesktopSetup::apply(app);
    quitOnTerminationSignals(app);

    // 1. The main window.
    auto mainWindow = std::make_unique<TMAINdlg>();
    QObject::connect(mainWindow.get(), &TMAINdlg::closed, &app, &QCoreApplication::quit);

    // 2. The data module, connected at once.
    auto dataModule = std::make_unique<TDataModule1>();
    try {
        const ConnectionSettings settings = Settings::load(QApplication::arguments());
        const QStringList leftovers = DatabaseCreation::removeLeftovers(settings);
        if (!leftovers.isEmpty())
            Messages::information(leftovers.join(QLatin1Char('\n')));
        createMissingDatabase(settings);
        dataModule->connectTo(settings);
    } catch (const DbError &e) {
        Messages::error(e);
        mainWindow.reset();
        return 1;
    }

    std::atexit(releaseDatabaseAtExit);
    // The windows watch the connection they use: a late answer shows that the program waits.
    LongWork::watch(dataModule->ZConnection());
    Messages::followConnection(*dataModule);

    // 3. Every dialog.
    registerAllDialogs(*mainWindow);

    // 4. The main window, logged out; on a database without users, the first administrator.
    mainWindow->show();
    QTimer::singleShot(0, mainWindow.get(), [w = mainWindow.get()] { w->askFirstAdministrator(); });

    // 5. Until the main window closes. Nothing is committed at the end: the connection rolls
    // back the open transaction as it closes.
    const int rc = app.exec();
    mainWindow.reset();
    dataModule.reset();
    desktopFinished = true;
    return rc;
}

namespace {

const char *const kVersion = CMMS_VERSION;   // the project's version (CMakeLists.txt)

struct OptionHelp {
    const char *name;   // without the dashes
    const char *value;  // the value's placeholder, or nullptr for a flag
    const char *text;
};

const OptionHelp kOptions[] = {
    {"database", "PERCORSO", "database da aprire: un file locale oppure host:/percorso o host/porta:/percorso di un server"},
    {"port", "N", "porta del server (0 = quella predefinita, 3050)"},
    {"user", "NOME", "utente del database (la password viene dal file delle impostazioni o da CMMS_DB_PASSWORD)"},
    {"create-database", "PERCORSO", "crea un nuovo database vuoto con lo schema (non sovrascrive un file esistente)"},
    {"sample", "small|large", "con --create-database: lo riempie con un impianto di esempio"},
    {"seed", "N", "con --sample: il seme dell'impianto di esempio"},
    {"backup", "FILE", "salva il database (quello delle impostazioni o di --database) nel file di backup FILE"},
    {"restore", "FILE", "con --database: crea il database dal file di backup FILE (non sovrascrive un database esistente)"},
    {"help", nullptr, "mostra questo aiuto"},
    {"version", nullptr, "mostra la versione"},
};

// Qt's own options that may come with two dashes; the rest of Qt's take one dash and are left to it.
const char *const kToolkitOptions[] = {"platform", "style", "stylesheet", "display", "geometry", "qwindowgeometry",
                                       "qwindowtitle", "platformtheme", "plugin", "session", "name", "title", "reverse"};

QString usageLine()
{
    return QStringLiteral("uso: cmms [--database PERCORSO] [--port N] [--user NOME] | "
                          "cmms --create-database PERCORSO [--sample small|large [--seed N]] | "
                          "cmms --backup FILE [--database PERCORSO] | cmms --restore FILE --database PERCORSO | "
                          "cmms --help | cmms --version");
}

QString helpText()
{
    QString text = usageLine() + QStringLiteral("\n\n");
    for (const OptionHelp &o : kOptions) {
        QString left = QStringLiteral("  --") + QLatin1String(o.name);
        if (o.value)
            left += QLatin1Char(' ') + QLatin1String(o.value);
        text += left.leftJustified(32) + QString::fromUtf8(o.text) + QLatin1Char('\n');
    }
    return text;
}

// The first argument the program does not know, or a null string when all are known.
QString unknownArgument(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (!a.startsWith(QLatin1String("--"))) {
            if (a.startsWith(QLatin1Char('-')))
                continue;   // one of the toolkit's own options (-platform, -style, ...)
            return a;       // a value with no option before it
        }
        const QString name = a.mid(2).section(QLatin1Char('='), 0, 0);
        const bool inlineValue = a.contains(QLatin1Char('='));
        const OptionHelp *known = nullptr;
        for (const OptionHelp &o : kOptions)
            if (name == QLatin1String(o.name))
                known = &o;
        if (known) {
            if (known->value && !inlineValue)
                ++i;   // its value
            continue;
        }
        bool toolkit = false;
        for (const char *t : kToolkitOptions)
            toolkit = toolkit || name == QLatin1String(t);
        if (toolkit) {
            if (name != QLatin1String("reverse") && !inlineValue)
                ++i;
            continue;
        }
        return a;
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    if (arguments.contains(QStringLiteral("--help"))) {
        QTextStream(stdout) << helpText();
        return 0;
    }
    if (arguments.contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << "cmms " << kVersion << "\n";
        return 0;
    }
    const QString unknown = unknownArgument(arguments);
    if (!unknown.isNull()) {
        QTextStream(stderr) << "cmms: opzione sconosciuta: " << unknown << "\n" << usageLine() << "\n";
        return 2;
    }

    int rc;
    if (!Settings::option(arguments, QStringLiteral("create-database")).isNull()) {
        QCoreApplication app(argc, argv);
        rc = createDatabase(QCoreApplication::arguments());
    } else if (!Settings::option(arguments, QStringLiteral("backup")).isNull()
               || !Settings::option(arguments, QStringLiteral("restore")).isNull()) {
        blockTerminationSignals();   // before any thread exists; looked at while the service works
        QCoreApplication app(argc, argv);
        const QStringList args = QCoreApplication::arguments();
        if (!Settings::option(args, QStringLiteral("backup")).isNull()
            && !Settings::option(args, QStringLiteral("restore")).isNull()) {
            QTextStream(stderr) << "cmms: --backup e --restore non vanno insieme\n" << usageLine() << "\n";
            rc = 2;
        } else {
            rc = Settings::option(args, QStringLiteral("backup")).isNull() ? restoreDatabase(args) : backupDatabase(args);
        }
    } else {
        blockTerminationSignals();   // before any thread exists
        rc = runDesktop(argc, argv);
    }
    Connection::shutdownClient();
    return rc;
}
