#pragma once

#include "WaitCursor.h"
#include "data/Connection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

class QProgressDialog;
class QWidget;

// Work that may take more than a moment: opening a window on a long list, "Calcola", "Crea", a
// chart walking a list. While an object of it lives:
// - the wait cursor shows;
// - the program stays alive: each statement's execution runs on a helper thread while this
//   thread keeps drawing the windows, and between the rows fetched the windows are drawn too
//   (nothing else of the database is done meanwhile: the windows only paint);
// - once the work has taken a second, a progress window says what is being done and offers
//   "Annulla". "Annulla" asks the server to stop the statement under way and stops the work at
//   its next statement or row: the work ends with a DbError that Messages does not show, and
//   cancelled() tells the caller, which leaves its window as it was.
// Only one is at work at a time: one made while another lives adds nothing to it.
class LongWork : public Connection::Watcher {
public:
    explicit LongWork(QWidget *parent, const QString &text = QString());
    ~LongWork() override;
    LongWork(const LongWork &) = delete;
    LongWork &operator=(const LongWork &) = delete;

    // True once the user stopped the work (of this one, or of the one it joined).
    bool cancelled() const;
    // True while the work at hand is being stopped by the user: its errors are not shown.
    static bool cancelling();
    // The text of the error the stopped work ends with.
    static QString cancelText();

    // How long the work runs before the progress window shows (a second; tests shorten it).
    static int setDelay(int milliseconds);   // returns the previous
    // The progress window of the work at hand, once shown (nullptr otherwise).
    static QProgressDialog *progressWindow();
    // Tests: the next works stop as if "Annulla" were pressed at their n-th statement or row
    // (0: never).
    static void setStopAt(int calls);

    void pace(Connection &connection) override;
    void execute(Connection &connection, const std::function<void()> &call) override;

private:
    void keepAlive();
    void showProgress();

    LongWork *m_outer = nullptr;          // the work this one joined, if any
    Connection::Watcher *m_previous = nullptr;
    QPointer<QWidget> m_parent;
    QString m_text;
    QElapsedTimer m_started, m_drawn;
    QProgressDialog *m_progress = nullptr;
    std::atomic<bool> m_cancelled{false};
    bool m_inside = false;                 // drawing the windows: no nested drawing
    int m_calls = 0;
    WaitCursor m_cursor;
};
