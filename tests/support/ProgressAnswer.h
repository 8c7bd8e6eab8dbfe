#pragma once

// A user at the progress window ("Attendere", LongWork): while it lives, it looks at the window
// every 20 ms, notes what the window says, and presses the button named `button` as soon as it
// shows (once). Header-only; for tests that link cmms_app.

#include "app/LongWork.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

class ProgressAnswer {
public:
    explicit ProgressAnswer(const QString &button) : m_button(button)
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { look(); });
        m_timer.start(20);
    }

    // Every text the window showed, in order, each once.
    QStringList said() const { return m_said; }
    bool saidAny(const QString &part) const
    {
        for (const QString &text : m_said)
            if (text.contains(part))
                return true;
        return false;
    }
    bool pressed() const { return m_pressedAt >= 0; }
    qint64 pressedAfterMs() const { return m_pressedAt; }   // since this was made

private:
    void look()
    {
        QDialog *window = LongWork::progressWindow();
        if (!window || !window->isVisible())
            return;
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty() && !m_said.contains(label->text()))
                m_said << label->text();
        if (pressed())
            return;
        for (QPushButton *b : window->findChildren<QPushButton *>()) {
            if (b->text() == m_button && b->isVisible()) {
                m_pressedAt = m_clock.elapsed();
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
    }

    QString m_button;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QStringList m_said;
    qint64 m_pressedAt = -1;
};
