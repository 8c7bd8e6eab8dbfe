#include "LongWork.h"

#include "data/DbError.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <thread>

namespace {

LongWork *current = nullptr;
int delay = 1000;
int stopAt = 0;
constexpr int DrawEvery = 50;   // milliseconds between drawings of the windows

} // namespace

LongWork::LongWork(QWidget *parent, const QString &text) : m_parent(parent), m_text(text)
{
    if (current) {
        m_outer = current;
        return;
    }
    current = this;
    m_previous = Connection::setWatcher(this);
    m_started.start();
    m_drawn.start();
}

LongWork::~LongWork()
{
    if (m_outer)
        return;
    Connection::setWatcher(m_previous);
    current = nullptr;
    delete m_progress;
}

bool LongWork::cancelled() const
{
    return m_outer ? m_outer->cancelled() : m_cancelled.load();
}

bool LongWork::cancelling()
{
    return current && current->m_cancelled;
}

QString LongWork::cancelText()
{
    return QStringLiteral("Operazione annullata.");
}

int LongWork::setDelay(int milliseconds)
{
    const int previous = delay;
    delay = milliseconds;
    return previous;
}

void LongWork::setStopAt(int calls)
{
    stopAt = calls;
}

QProgressDialog *LongWork::progressWindow()
{
    return current ? current->m_progress : nullptr;
}

void LongWork::showProgress()
{
    if (m_progress || m_started.elapsed() < delay)
        return;
    QString text = m_text;
    if (text.isEmpty())
        text = m_parent && !m_parent->window()->windowTitle().isEmpty()
            ? QStringLiteral("Lettura dei dati di \u00ab%1\u00bb…").arg(m_parent->window()->windowTitle())
            : QStringLiteral("Lettura dei dati…");
    m_progress = new QProgressDialog(text, QStringLiteral("Annulla"), 0, 0, m_parent ? m_parent->window() : nullptr);
    m_progress->setWindowTitle(QStringLiteral("Attendere"));
    m_progress->setWindowModality(Qt::ApplicationModal);
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    QObject::connect(m_progress, &QProgressDialog::canceled, m_progress, [this] { m_cancelled = true; });
    // The progress window has the arrow: the wait cursor stays over the windows it covers.
    m_progress->setCursor(Qt::ArrowCursor);
    m_progress->show();
}

void LongWork::keepAlive()
{
    if (m_inside)
        return;
    m_inside = true;
    showProgress();
    // Before the progress window shows, the windows only draw themselves (no click or key can
    // start anything); afterwards it blocks every other window, and its "Annulla" must work.
    QApplication::processEvents(m_progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    m_drawn.restart();
    m_inside = false;
}

void LongWork::pace(Connection &)
{
    if (stopAt > 0 && ++m_calls >= stopAt)
        m_cancelled = true;
    if (m_drawn.elapsed() >= DrawEvery)
        keepAlive();
    if (m_cancelled)
        throw DbError(cancelText());
}

void LongWork::execute(Connection &connection, const std::function<void()> &call)
{
    if (m_inside) {
        call();
        return;
    }
    // The statement on a helper thread; this thread draws the windows until it is done.
    std::atomic<bool> done{false};
    std::thread helper([&] {
        call();
        done = true;
    });
    bool cancelSent = false;
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (m_drawn.elapsed() >= DrawEvery)
            keepAlive();
        if (m_cancelled && !cancelSent) {
            connection.cancelOperation();
            cancelSent = true;
        }
    }
    helper.join();
}
