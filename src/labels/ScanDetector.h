#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class QKeyEvent;
class QTimer;
class QWidget;

// Tells a code read by a barcode scanner from keys typed by hand, in one window.
//
// A scanner is a keyboard: it types the code's characters much faster than a hand can, and ends
// with Invio. While the window accepts scans (accepting()), the detector holds back each
// printable key for a moment: when the next one comes at once, and so on up to an Invio, the keys
// were a scan, and scanned(code) is emitted instead of them reaching any field. When a pause
// comes first, or any other key (Tab, an arrow, a key with Ctrl or Alt), the keys held go on to
// the widget they were typed into, in their order, as if nothing had stood in the way: hand
// typing reaches its field a few hundredths of a second later and is otherwise unchanged.
//
// The keys' times are those the window system stamps them with, so a busy moment of the program
// does not turn slow typing into a scan. Keys a program sends itself carry no time and are never
// taken for a scan.
class ScanDetector : public QObject {
    Q_OBJECT
public:
    // The longest pause between two keys of a scan, in milliseconds. Scanners type a key every
    // few milliseconds; the fastest hands take about a tenth of a second.
    static constexpr int KeyGap = 50;
    // A scan holds at least this many characters before its Invio.
    static constexpr int MinimumLength = 2;

    explicit ScanDetector(QWidget *window);
    ~ScanDetector() override;

    // Whether the window takes a scan now (while it is hidden, never); always when not set.
    void setAccepting(std::function<bool()> accepting) { m_accepting = std::move(accepting); }

signals:
    // A code was scanned; emitted after the key that ended it has been dealt with (queued), so
    // that the receiver may open a window.
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct HeldKey {
        QPointer<QObject> receiver;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        quint32 scanCode, virtualKey, nativeModifiers;
        bool autoRepeat;
        quint64 timestamp;
    };

    bool isOurs(QObject *watched) const;
    bool handlePress(QObject *watched, QKeyEvent *key);
    bool handleRelease(QObject *watched, QKeyEvent *key);
    void hold(QObject *receiver, const QKeyEvent *key);
    void release();   // sends the held keys on, in order
    void endScan();

    QPointer<QWidget> m_window;
    std::function<bool()> m_accepting;
    QList<HeldKey> m_held;
    QString m_text;                 // the characters held
    quint64 m_lastPress = 0;        // the window system's time of the last key held
    QSet<int> m_swallowReleases;    // keys of a scan whose release is still to come
    QTimer *m_pause;
    bool m_releasing = false;
};
