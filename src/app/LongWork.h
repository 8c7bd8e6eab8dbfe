#pragma once

#include "WaitCursor.h"
#include "data/Connection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <optional>

class QDialog;
class QWidget;


// Work that waits on the database, and long work the user may stop.
//
// The windows' connection is watched (watch(), on the thread of the windows): every call that may
// wait on the database runs on the connection's call thread while the windows' thread waits for
// the answer. An answer that comes at once shows nothing. One that is late:
// - after 0.1 s brings the wait cursor, and the windows are drawn every 50 ms meanwhile (no click
//   or key reaches them);
// - after a second, a progress window ("Attendere", above every other window) says what is being
//   waited for and since when;
// - on a server that has not answered at all for the connection's silence limit (ten seconds),
//   the progress window says that the server does not answer and offers "Continua ad attendere"
//   and "Rinuncia": giving up drops the attachment, so the work fails as a lost connection (told
//   once), and the next action attaches again and says what unsaved work was lost.
//
// A LongWork object marks long work the user may stop: opening a window on a long list,
// "Calcola", "Crea", a chart walking a list. While it lives, the wait cursor and the progress
// window come once the work as a whole has lasted 0.1 s and a second (at its next statement, row
// or late answer), the windows are drawn between the rows it reads, and the progress window says
// the work's text and offers "Annulla": it asks the server to stop the statement under way and
// stops the work at its next statement or row; the work ends with a DbError that Messages does
// not show, and cancelled() tells the caller, which leaves its window as it was. Only one is at
// work at a time: one made while another lives adds nothing to it.
//
// Everything here runs on the thread of the windows: the connection consults its watcher on no
// other thread.
class LongWork {
public:
    explicit LongWork(QWidget *parent, const QString &text = QString());
    ~LongWork();
    LongWork(const LongWork &) = delete;
    LongWork &operator=(const LongWork &) = delete;

    // The windows watch this connection from now on (idempotent).
    static void watch(Connection &connection);

    // True once the user stopped the work (of this one, or of the one it joined).
    bool cancelled() const;
    // True while the work at hand is being stopped by the user: its errors are not shown.
    static bool cancelling();
    // The text of the error the stopped work ends with.
    static QString cancelText();

    // When the wait cursor and the progress window come.
    static constexpr int CursorAfterMs = 100;
    static constexpr int DrawEveryMs = 50;
    // How long work runs, or an answer is late, before the progress window shows (a second;
    // tests shorten it).
    static int setDelay(int milliseconds);   // returns the previous
    // The progress window, while shown (nullptr otherwise).
    static QDialog *progressWindow();
    // Tests: the next works stop as if "Annulla" were pressed at their n-th statement or row
    // (0: never).
    static void setStopAt(int calls);

    // The texts of the progress window.
    static QString waitingText(Connection::Activity activity);
    static QString silentServerText(qint64 seconds);

private:
    friend class WindowWatcher;
    LongWork *m_outer = nullptr;          // the work this one joined, if any
    QPointer<QWidget> m_parent;
    QString m_text;
    QElapsedTimer m_started;
    bool m_cancelled = false;
    int m_calls = 0;
};
