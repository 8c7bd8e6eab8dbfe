/*
 * Keeps the windows drawn while the database is slow, and shows an "Attendere" window once a wait
 * has lasted long enough. A single watcher, set on a connection by watch, is called back through
 * pace, waiting and answered. A LongWork object marks a stretch of work as the watcher's scope;
 * one made inside another leaves everything to the outer one. Buttons only set flags, which the
 * watcher reads once the events are processed: cancelling ends in a DbError from pace or a cancel
 * request to the connection, giving up in abandoning the connection. It keeps its state without
 * locks, so it belongs on the thread of the windows.
 */
#include "LongWork.h"

#include "WaitCursor.h"
#include "data/DbError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <functional>

namespace {

// Milliseconds before the progress window appears; setDelay changes it.
int delay = 1000;
// When above 0, the number of counted pace calls after which the work is cancelled as if by the
// user; 0 turns this off.
int stopAt = 0;

// "Attendere": what is being waited for, since when, and the buttons that fit.
class ProgressWindow : public QDialog {
public:
    // Called by the buttons if set. They run inside event processing, so they should do no more
    // than leave a note for the watcher.
    std::function<void()> onCancel, onKeepWaiting, onGiveUp;

    explicit ProgressWindow(QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("progressWindow"));
        setWindowTitle(QStringLiteral("Attendere"));
        setWindowModality(Qt::ApplicationModal);
        // The progress window has the arrow: the wait cursor stays over the windows it covers.
        setCursor(Qt::ArrowCursor);
        m_what = new QLabel(this);
        m_what->setObjectName(QStringLiteral("what"));
        m_what->setWordWrap(true);
        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("status"));
        m_status->setWordWrap(true);
        auto *bar = new QProgressBar(this);
        bar->setRange(0, 0);   // busy: how long it takes is not known
        bar->setTextVisible(false);
        m_cancel = new QPushButton(QStringLiteral("Annulla"), this);
        m_wait = new QPushButton(QStringLiteral("Continua ad attendere"), this);
        m_giveUp = new QPushButton(QStringLiteral("Rinuncia"), this);
        // Keeps the dialog from making one of the buttons its default for Return.
        for (QPushButton *b : {m_cancel, m_wait, m_giveUp})
            b->setAutoDefault(false);
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (onCancel)
                onCancel();
        });
        connect(m_wait, &QPushButton::clicked, this, [this] {
            if (onKeepWaiting)
                onKeepWaiting();
        });
        connect(m_giveUp, &QPushButton::clicked, this, [this] {
            if (onGiveUp)
                onGiveUp();
        });
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(m_wait);
        buttons->addWidget(m_giveUp);
        buttons->addWidget(m_cancel);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_what);
        layout->addWidget(bar);
        layout->addWidget(m_status);
        layout->addLayout(buttons);
        setMinimumWidth(420);
        setCancellable(false);
        setQuestion(false);
    }

    void setWhat(const QString &text)
    {
        // Set again on each turn of the wait, so an unchanged text is left alone and causes no new
        // layout or repaint.
        if (m_what->text() != text)
            m_what->setText(text);
    }
    void setStatus(const QString &text)
    {
        if (m_status->text() != text)
            m_status->setText(text);
        m_status->setVisible(!text.isEmpty());
    }
    void setCancellable(bool on) { m_cancel->setVisible(on); }
    // Asks whether the button was hidden, not whether it is visible: a button is not visible until
    // its window is, and the answer is needed before that too.
    bool cancellable() const { return !m_cancel->isHidden(); }
    void setQuestion(bool on)
    {
        // Nothing is touched when the state is already right. While the server stays silent the
        // question is asked for again on every turn, and the focus would otherwise jump back from
        // "Rinuncia" each time.
        if (on == !m_giveUp->isHidden())
            return;
        m_wait->setVisible(on);
        m_giveUp->setVisible(on);
        if (on)
            m_wait->setFocus();
        else if (cancellable())
            m_cancel->setFocus();
    }

protected:
    // Esc and the close box are "Annulla" where the work can be stopped, and nothing otherwise.
    void reject() override
    {
        if (cancellable())
            m_cancel->click();
    }
    void closeEvent(QCloseEvent *event) override
    {
        // The window must not close by itself: the watcher holds a pointer to it and is the one to
        // delete it.
        event->ignore();
        reject();
    }

private:
    QLabel *m_what, *m_status;
    QPushButton *m_cancel, *m_wait, *m_giveUp;
};

} // namespace

// The windows' watcher: one for the program, on the thread of the windows.
class WindowWatcher : public Connection::Watcher {
public:
    // The outermost LongWork alive, or nullptr. Not owned: begin and end follow its life.
    LongWork *scope = nullptr;

    void pace(Connection &) override;
    int waiting(Connection &connection, const Connection::Wait &wait) override;
    void answered(Connection &connection) override;

    void begin(LongWork *work)
    {
        scope = work;
        m_drawn.start();
    }
    // If a call is still late, its window stays open; answered closes it when the call comes back,
    // as there is no scope by then.
    void end()
    {
        scope = nullptr;
        m_scopeCursor.reset();
        if (!m_late)
            closeWindow();
    }
    QDialog *window() const { return m_window; }

private:
    void draw();
    void showWindow(QWidget *parent);
    void closeWindow();

    ProgressWindow *m_window = nullptr;
    // The first cursor lasts until the scope ends, the second until the call is answered. A call
    // takes its own only where the scope has none yet.
    std::optional<WaitCursor> m_scopeCursor, m_callCursor;
    QElapsedTimer m_drawn;
    bool m_inside = false;        // drawing: what the drawing does is not drawn again
    // The call that is late, until it comes back.
    bool m_late = false;
    bool m_cancelSent = false;
    bool m_giveUp = false;
    qint64 m_askAt = 0;           // the silence (ms) at which the question comes (again)
    qint64 m_limit = 0;           // the connection's silence limit (ms)
    qint64 m_silent = 0;          // the silence last seen (ms)
};

namespace {

WindowWatcher watcher;

} // namespace

void WindowWatcher::draw()
{
    // Processing events can run code that uses the database and so comes back here; the flag stops
    // a second round from starting inside the first.
    if (m_inside)
        return;
    m_inside = true;
    // Before the progress window shows, the windows only draw themselves (no click or key can
    // start anything); afterwards it blocks every other window, and its buttons must work.
    QApplication::processEvents(m_window ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    // Counted from the end of the drawing, so a slow repaint does not make the next one due at
    // once.
    m_drawn.restart();
    m_inside = false;
}

void WindowWatcher::showWindow(QWidget *parent)
{
    if (m_window)
        return;
    // A call outside any LongWork has no parent to offer, so the window goes over the active one.
    m_window = new ProgressWindow(parent ? parent->window() : QApplication::activeWindow());
    // Only a flag: the click is handled inside processEvents, and an exception must not pass
    // through Qt's event handling. pace throws later, from the caller's own stack.
    m_window->onCancel = [this] {
        if (scope)
            scope->m_cancelled = true;
    };
    m_window->onKeepWaiting = [this] {
        // Counted from the silence last seen: with a limit of 30 s and a click at 34 s of silence,
        // the question returns at 64 s.
        m_askAt = m_silent + m_limit;   // as long again before asking once more
        if (m_window)
            m_window->setQuestion(false);
    };
    m_window->onGiveUp = [this] { m_giveUp = true; };
    m_window->show();
}

void WindowWatcher::closeWindow()
{
    delete m_window;
    m_window = nullptr;
}

// Does its work for a scope only; a call made by the drawing itself is passed over, so it neither
// draws nor throws.
void WindowWatcher::pace(Connection &)
{
    if (!scope || m_inside)
        return;
    // With stopAt at 3, the third call raises the count to 3, sets the flag and throws at the end
    // of this same call. Calls are not counted while stopAt is 0.
    if (stopAt > 0 && ++scope->m_calls >= stopAt)
        scope->m_cancelled = true;
    const qint64 elapsed = scope->m_started.elapsed();
    if (elapsed >= LongWork::CursorAfterMs && !m_scopeCursor)
        m_scopeCursor.emplace();
    // Events are processed at intervals, not at each call, so that many quick calls are not slowed
    // down by drawing. The window therefore appears at the first drawing after the delay.
    if (m_drawn.elapsed() >= LongWork::DrawEveryMs) {
        if (elapsed >= delay && !m_window) {
            showWindow(scope->m_parent);
            m_window->setCancellable(true);
            m_window->setWhat(scope->m_text);
        }
        draw();
    }
    // Checked after the drawing, so that a click handled there takes effect in this call. The flag
    // is not cleared here: further calls in the same scope throw as well.
    if (scope->m_cancelled)
        throw DbError(LongWork::cancelText());
}

int WindowWatcher::waiting(Connection &connection, const Connection::Wait &wait)
{
    // The first turn of a call that is late takes the connection's limit, converted from seconds;
    // later turns keep m_askAt, which "Continua ad attendere" may have moved on.
    if (!m_late) {
        m_late = true;
        m_limit = m_askAt = qint64(connection.silenceLimit()) * 1000;
    }
    m_silent = wait.silentMs;
    if (wait.elapsedMs >= LongWork::CursorAfterMs && !m_callCursor && !m_scopeCursor)
        m_callCursor.emplace();
    // A scope may be late through many short calls: 0.1 s into this call but 3 s into the work,
    // the window is due with the standard delay.
    const bool scopeLate = scope && scope->m_started.elapsed() >= delay;
    if (!m_window && (wait.elapsedMs >= delay || scopeLate)) {
        showWindow(scope ? scope->m_parent.data() : nullptr);
        // Without a scope there is no flag for "Annulla" to set, so the button stays hidden.
        m_window->setCancellable(scope != nullptr);
    }
    if (m_window) {
        m_window->setWhat(scope ? scope->m_text : LongWork::waitingText(wait.activity));
        const qint64 seconds = wait.elapsedMs / 1000;
        // Silence is measured apart from the length of the call: a server that still gives signs
        // of life during a long query does not bring up the question.
        if (wait.silentMs >= m_askAt) {
            m_window->setWhat(LongWork::silentServerText(wait.silentMs / 1000));
            m_window->setStatus(QString());
            m_window->setQuestion(true);
        } else if (seconds >= 1) {
            // After 3.5 s with the last sign of life 0.8 s ago, the server is said to be working.
            // A negative silence fails the first test and gets the plain waiting text, "1 secondo"
            // or "2 secondi".
            m_window->setStatus(wait.silentMs >= 0 && wait.silentMs < 2000 && seconds >= 3
                                    ? QStringLiteral("Il server risponde e sta lavorando: attesa da %1 secondi.").arg(seconds)
                                    : QStringLiteral("In attesa della risposta del database da %1 second%2.")
                                          .arg(seconds)
                                          .arg(seconds == 1 ? QStringLiteral("o") : QStringLiteral("i")));
        }
    }
    // The buttons' clicks are handled in here, so the flags for cancelling and giving up are read
    // after it.
    draw();
    // Sent once per call, though the flag stays set on the following turns. Nothing is thrown
    // here; the wait goes on until the call comes back.
    if (scope && scope->m_cancelled && !m_cancelSent) {
        connection.cancelOperation();
        m_cancelSent = true;
    }
    if (m_giveUp) {
        // Cleared first, so that one click abandons the connection once.
        m_giveUp = false;
        if (m_window)
            m_window->setQuestion(false);
        connection.abandon();
    }
    return LongWork::DrawEveryMs;
}

void WindowWatcher::answered(Connection &)
{
    m_late = false;
    m_cancelSent = false;
    m_giveUp = false;
    m_callCursor.reset();
    // Within a scope the window stays for the calls to come, instead of closing and opening
    // between them; only what concerned this call is taken away.
    if (!scope) {
        closeWindow();
    } else if (m_window) {
        m_window->setQuestion(false);
        m_window->setStatus(QString());
        m_window->setWhat(scope->m_text);
    }
}

// ---------------------------------------------------------------------------------------------

LongWork::LongWork(QWidget *parent, const QString &text) : m_parent(parent), m_text(text)
{
    // Text, clock and cancelling stay those of the outer work, and its window is not disturbed.
    // The watcher's scope is never an inner one, so m_outer leads straight to the outermost.
    if (watcher.scope) {
        m_outer = watcher.scope;
        return;
    }
    if (m_text.isEmpty())
        m_text = parent && !parent->window()->windowTitle().isEmpty()
            ? QStringLiteral("Lettura dei dati di \u00ab%1\u00bb…").arg(parent->window()->windowTitle())
            : QStringLiteral("Lettura dei dati…");
    m_started.start();
    watcher.begin(this);
}

LongWork::~LongWork()
{
    // An inner object never became the scope, so it must not end the outer one's.
    if (m_outer)
        return;
    watcher.end();
}

void LongWork::watch(Connection &connection)
{
    // The watcher draws windows and shares its state without locks, which holds only on the
    // application's main thread.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    connection.setWatcher(&watcher);
}

bool LongWork::cancelled() const
{
    // An inner work counts as cancelled when the outer one is, as its own flag is not set by the
    // watcher.
    return m_outer ? m_outer->cancelled() : m_cancelled;
}

// For code that has no LongWork at hand; false when none is running.
bool LongWork::cancelling()
{
    return watcher.scope && watcher.scope->m_cancelled;
}

QString LongWork::cancelText()
{
    return QStringLiteral("Operazione annullata.");
}

int LongWork::setDelay(int milliseconds)
{
    // The previous value is returned so that the caller can put it back.
    const int previous = delay;
    delay = milliseconds;
    return previous;
}

void LongWork::setStopAt(int calls)
{
    stopAt = calls;
}

QDialog *LongWork::progressWindow()
{
    // nullptr while no window is shown. The watcher deletes the window, so the pointer should not
    // be kept.
    return watcher.window();
}

QString LongWork::waitingText(Connection::Activity activity)
{
    // Without a default branch the compiler can warn when an activity has no text here; a value
    // outside the list gives an empty one.
    switch (activity) {
    case Connection::Activity::Connecting:
        return QStringLiteral("Collegamento al server del database…");
    case Connection::Activity::Reading:
        return QStringLiteral("Lettura dei dati dal database…");
    case Connection::Activity::Writing:
        return QStringLiteral("Registrazione dei dati nel database…");
    case Connection::Activity::Committing:
        return QStringLiteral("Conferma del lavoro nel database…");
    case Connection::Activity::RollingBack:
        return QStringLiteral("Annullamento del lavoro non confermato…");
    }
    return QString();
}

QString LongWork::silentServerText(qint64 seconds)
{
    return QStringLiteral("Il server del database non risponde da %1 secondi: può essere fermo, oppure la rete "
                          "è interrotta.\n\nSi può continuare ad attendere, oppure rinunciare: la connessione viene "
                          "chiusa, il lavoro non ancora confermato va perso e il programma si ricollega da solo "
                          "alla prossima operazione.")
        .arg(seconds);
}
