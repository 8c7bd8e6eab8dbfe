#include "labels/ScanDetector.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace {

bool isEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A character as a scanner types it: shifted or not, never with Ctrl, Alt or Meta.
bool isCharacter(const QKeyEvent *key)
{
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint()
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

} // namespace

ScanDetector::ScanDetector(QWidget *window) : QObject(window), m_window(window)
{
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    // A little longer than the gap: the timer ends a burst only once no key can belong to it.
    m_pause->setInterval(KeyGap + 10);
    connect(m_pause, &QTimer::timeout, this, &ScanDetector::release);
    // Keys go to the widget that has the focus, which may be any of the window's: the detector
    // looks at them on their way there.
    qApp->installEventFilter(this);
}

ScanDetector::~ScanDetector() = default;

bool ScanDetector::isOurs(QObject *watched) const
{
    if (!m_window || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != m_window)
        return false;
    // Only the first delivery of a key (to the focus widget), not its way up to the parents.
    QWidget *focus = QApplication::focusWidget();
    return widget == (focus && focus->window() == m_window ? focus : m_window.data());
}

bool ScanDetector::eventFilter(QObject *watched, QEvent *event)
{
    if (m_releasing || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        || !isOurs(watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    return event->type() == QEvent::KeyPress ? handlePress(watched, key) : handleRelease(watched, key);
}

bool ScanDetector::handlePress(QObject *watched, QKeyEvent *key)
{
    const quint64 time = key->timestamp();
    m_swallowReleases.remove(key->key());   // pressed again: the release waited for came elsewhere
    if (!m_held.isEmpty() && (time == 0 || key->isAutoRepeat() || time < m_lastPress || time - m_lastPress > KeyGap))
        release();   // the burst ended before this key
    if (time == 0 || key->isAutoRepeat())
        return false;

    if (isEnter(key)) {
        if (m_held.isEmpty())
            return false;
        if (m_text.size() < MinimumLength) {
            release();
            return false;
        }
        hold(watched, key);
        endScan();
        return true;
    }
    if (isCharacter(key)) {
        if (m_held.isEmpty()) {
            const bool accepting = m_window && m_window->isVisible() && (!m_accepting || m_accepting());
            if (!accepting)
                return false;
        }
        hold(watched, key);
        m_text += key->text();
        m_lastPress = time;
        m_pause->start();
        return true;
    }
    if (isModifierKey(key->key()) && !m_held.isEmpty()) {
        hold(watched, key);   // the Shift of an upper-case letter
        return true;
    }
    release();
    return false;
}

bool ScanDetector::handleRelease(QObject *watched, QKeyEvent *key)
{
    if (m_swallowReleases.remove(key->key()))
        return true;
    if (m_held.isEmpty())
        return false;
    hold(watched, key);
    return true;
}

void ScanDetector::hold(QObject *receiver, const QKeyEvent *key)
{
    m_held.append({receiver, key->type(), key->key(), key->modifiers(), key->text(), key->nativeScanCode(),
                   key->nativeVirtualKey(), key->nativeModifiers(), key->isAutoRepeat(), key->timestamp()});
}

void ScanDetector::release()
{
    m_pause->stop();
    const QList<HeldKey> held = std::move(m_held);
    m_held.clear();
    m_text.clear();
    m_releasing = true;
    for (const HeldKey &k : held) {
        if (!k.receiver)
            continue;
        QKeyEvent again(k.type, k.key, k.modifiers, k.scanCode, k.virtualKey, k.nativeModifiers, k.text, k.autoRepeat);
        again.setTimestamp(k.timestamp);
        QCoreApplication::sendEvent(k.receiver, &again);
    }
    m_releasing = false;
}

void ScanDetector::endScan()
{
    m_pause->stop();
    // The releases of the scan's keys that are still to come go nowhere either.
    QSet<int> pressed;
    for (const HeldKey &k : std::as_const(m_held)) {
        if (k.type == QEvent::KeyPress)
            pressed.insert(k.key);
        else
            pressed.remove(k.key);
    }
    m_swallowReleases.unite(pressed);
    const QString code = m_text;
    m_held.clear();
    m_text.clear();
    QMetaObject::invokeMethod(this, [this, code] { emit scanned(code); }, Qt::QueuedConnection);
}
