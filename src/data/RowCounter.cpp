#include "RowCounter.h"

#include "Connection.h"
#include "DbError.h"

#include <QHash>
#include <QSocketNotifier>
#include <QThread>

#include <ibase.h>

#include <sys/eventfd.h>
#include <unistd.h>

// On the thread that made the counter, a wake-up from the counter's thread (a count on an event
// file descriptor: nothing else crosses that way) runs the answers, which come across under the
// counter's own lock.
RowCounter::RowCounter(const ConnectionSettings &settings)
    : m_settings(settings), m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    m_mailbox = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    QObject::connect(m_mailbox.get(), &QSocketNotifier::activated, m_mailbox.get(), [this] {
        quint64 woken = 0;
        (void)!::read(m_wakeFd, &woken, sizeof woken);
        deliver();
    });
    m_thread = std::thread([this] { run(); });
}

RowCounter::~RowCounter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_jobs.clear();
        m_answers.clear();
        // At the end the count under way is not waited for, even on a server that does not answer.
        cancelRunning(m_runningKey, /*abort=*/true);
    }
    m_wake.notify_all();
    m_thread.join();
    m_mailbox.reset();
    ::close(m_wakeFd);
}

void RowCounter::count(QObject *asker, const QString &sql, const QVector<QPair<QString, QVariant>> &params, Done done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const quint64 serial = ++m_serial;
        m_latest.insert(asker, serial);
        // Backwards, because removing an entry shifts the ones after it.
        for (int i = int(m_jobs.size()) - 1; i >= 0; --i)
            if (m_jobs.at(i).key == asker)
                m_jobs.removeAt(i);
        if (m_runningKey == asker)
            cancelRunning(asker);
        m_jobs.append({asker, asker, sql, params, std::move(done), serial});
    }
    m_wake.notify_all();
}

void RowCounter::cancel(QObject *asker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latest.remove(asker);
    for (int i = int(m_jobs.size()) - 1; i >= 0; --i)
        if (m_jobs.at(i).key == asker)
            m_jobs.removeAt(i);
    if (m_runningKey == asker)
        cancelRunning(asker);
}

// Under the lock: the count under way for `key` stops in the database at once (or, aborting, its
// attachment is dropped on this side).
void RowCounter::cancelRunning(const QObject *key, bool abort)
{
    if (!key || key != m_runningKey || !m_database)
        return;
    ISC_STATUS_ARRAY status;
    fb_cancel_operation(status, static_cast<isc_db_handle *>(m_database), abort ? fb_cancel_abort : fb_cancel_raise);
}

void RowCounter::hold(bool held)
{
    // Nothing is lost meanwhile: the wake-up stays in the event file descriptor until read.
    if (m_mailbox->thread() == QThread::currentThread())
        m_mailbox->setEnabled(!held);
}

void RowCounter::deliver()
{
    for (;;) {
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_answers.isEmpty())
                return;
            answer = m_answers.takeFirst();
            // Only the very count the asker still waits for.
            if (m_latest.value(answer.key) != answer.serial)
                continue;
            m_latest.remove(answer.key);
        }
        if (answer.asker)
            answer.done(answer.rows);
    }
}

void RowCounter::run()
{
    std::unique_ptr<Connection> connection;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_runningKey = nullptr;
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.isEmpty(); });
            if (m_quit)
                break;
            job = m_jobs.takeFirst();
            m_runningKey = job.key;
            m_runningSerial = job.serial;
        }
        qint64 rows = -1;
        try {
            if (!connection) {
                connection = std::make_unique<Connection>();
                connection->open(m_settings);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_database = connection->databaseHandle();
            }
            Query query(*connection, job.sql);
            const QStringList names = query.parameterNames();
            for (const auto &p : std::as_const(job.params))
                if (names.contains(p.first.toUpper()))
                    query.bind(p.first, p.second);
            rows = query.scalar().toLongLong();
            connection->rollback();   // no transaction held between counts
        } catch (const DbError &) {
            // Cancelled, or the database unreachable: no count (the list counts its rows as it
            // reads them).
            if (connection && connection->isLost()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_database = nullptr;
                connection.reset();
            } else if (connection) {
                try {
                    connection->rollback();
                } catch (const DbError &) {
                }
            }
        }
        if (rows < 0)
            continue;
        // The answer on the thread that made the counter, if the asker still waits for this very count.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit)
                break;
            m_answers.append({job.asker, job.key, job.serial, std::move(job.done), rows});
        }
        const quint64 one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_database = nullptr;
    connection.reset();
}
