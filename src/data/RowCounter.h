#pragma once

#include "ConnectionSettings.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class Connection;
class QSocketNotifier;

// Counts the rows of a statement away from the window: on a thread and an attachment of its
// own, so that a list shows its first rows at once and its count (a scan of every row of a long
// list, the more so under a filter) follows a moment later without holding the window up.
//
// A count asked for by a record set replaces the one it asked for before (the count under way
// is cancelled in the database). The answer comes back on the thread that made the counter,
// through its event loop. The attachment sees what other desks committed, not this desk's own
// pending rows: a record set whose transaction has written counts on its own connection instead.
//
// Runs on: the counting in run(), on the counter's thread with its own Connection, which is
// never watched by the windows; the answers in deliver(), on the thread that made the counter.
// Shared between the two: everything under m_mutex; the counter's thread only wakes the mailbox
// (an event file descriptor).
class RowCounter {
public:
    explicit RowCounter(const ConnectionSettings &settings);
    ~RowCounter();
    RowCounter(const RowCounter &) = delete;
    RowCounter &operator=(const RowCounter &) = delete;

    using Done = std::function<void(qint64 count)>;
    // Counts `sql` (a select count(*)) for `asker`; `done` runs on the asker's thread unless a
    // later count for the same asker, or cancel(), came first, or the asker is gone.
    void count(QObject *asker, const QString &sql, const QVector<QPair<QString, QVariant>> &params, Done done);
    void cancel(QObject *asker);
    // Runs the answers that have come (the mailbox calls it).
    void deliver();
    // While held, answers wait in the mailbox: the windows draw during a late call, and an
    // answer then would read on the connection whose call is still out.
    // (On the thread that made the counter only; elsewhere nothing is delivered anyway.)
    void hold(bool held);

private:
    struct Job {
        QPointer<QObject> asker;
        const QObject *key = nullptr;
        QString sql;
        QVector<QPair<QString, QVariant>> params;
        Done done;
        quint64 serial = 0;
    };
    struct Answer {
        QPointer<QObject> asker;
        const QObject *key = nullptr;
        quint64 serial = 0;
        Done done;
        qint64 rows = 0;
    };
    void run();
    void cancelRunning(const QObject *key, bool abort = false);

    ConnectionSettings m_settings;
    int m_wakeFd;                                 // the counter's thread wakes the thread that made it
    std::unique_ptr<QSocketNotifier> m_mailbox;   // on the thread that made the counter: answers go through it
    QVector<Answer> m_answers;            // counted, not delivered yet
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QVector<Job> m_jobs;
    const QObject *m_runningKey = nullptr;
    quint64 m_runningSerial = 0;
    quint64 m_serial = 0;
    QHash<const QObject *, quint64> m_latest;   // the count each asker waits for
    void *m_database = nullptr;                 // the worker's attachment, for cancelling
    bool m_quit = false;
    std::thread m_thread;
};
