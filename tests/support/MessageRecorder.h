#pragma once

#include "app/LongWork.h"
#include "app/Messages.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTest>
#include <QTimer>

// A modal window the test did not arrange an answer for fails the running test at once, with the
// window's text, and is closed, so that the test goes on to its end instead of waiting on the
// window until ctest's timeout. Such a window is a message box shown past Messages (by Qt
// itself, or a QMessageBox called directly), or any other window left modal: no key or click
// has reached the program for `LeftModalMs` while it was the modal one. The progress window
// ("Attendere") closes by itself and is left alone.
class UnexpectedModal : public QObject {
public:
    static constexpr int LeftModalMs = 1000;
    static constexpr int LookEveryMs = 50;

    UnexpectedModal()
    {
        m_input.start();
        m_since.start();
        qApp->installEventFilter(this);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start(LookEveryMs);
    }
    ~UnexpectedModal() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
            m_input.restart();
            break;
        default:
            break;
        }
        return false;
    }

    // Everything a window says: its title and the texts of its labels.
    static QString textOf(QWidget *window)
    {
        QStringList said{window->windowTitle()};
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            said << box->text() << box->informativeText();
        } else {
            for (QLabel *label : window->findChildren<QLabel *>())
                if (label->isVisible() && !label->text().isEmpty())
                    said << label->text();
        }
        said.removeAll(QString());
        return said.join(QStringLiteral(" | "));
    }

private:
    void look()
    {
        QWidget *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<QMessageBox *>(w))
                box = w;
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != m_modal) {
            m_modal = modal;
            m_since.restart();
        }
        if (box)
            return fail(box, QStringLiteral("unexpected message box: "));
        if (!modal || modal == LongWork::progressWindow())
            return;
        if (m_since.elapsed() >= LeftModalMs && m_input.elapsed() >= LeftModalMs)
            fail(modal, QStringLiteral("window left modal without an answer (%1): ")
                            .arg(QString::fromLatin1(modal->metaObject()->className())));
    }
    void fail(QWidget *window, const QString &what)
    {
        const QString text = what + textOf(window);
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
        m_modal = nullptr;
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
    }

    QTimer m_timer;
    QElapsedTimer m_input, m_since;
    QPointer<QWidget> m_modal;
};

// Records every message instead of showing it, answers confirmations from a queue and fails the
// test on a question it was not told to expect, or on a modal window it did not answer
// (UnexpectedModal).
class MessageRecorder : public Messages::Sink {
public:
    MessageRecorder() { m_previous = Messages::setSink(this); }
    ~MessageRecorder() override { Messages::setSink(m_previous); }

    void show(Messages::Kind kind, const QString &text, QWidget *) override { log.append({kind, text}); }
    bool confirm(const QString &text, QWidget *) override
    {
        log.append({Messages::Confirmation, text});
        if (answers.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + text), __FILE__, __LINE__);
            return false;
        }
        return answers.dequeue();
    }

    QStringList texts() const
    {
        QStringList t;
        for (const auto &m : log)
            t << m.second;
        return t;
    }
    QString last() const { return log.isEmpty() ? QString() : log.last().second; }
    Messages::Kind lastKind() const { return log.isEmpty() ? Messages::Plain : log.last().first; }
    void clear() { log.clear(); }

    QList<QPair<Messages::Kind, QString>> log;
    QQueue<bool> answers;

private:
    Messages::Sink *m_previous = nullptr;
    UnexpectedModal m_unexpected;
};
