#pragma once

#include "app/Messages.h"

#include <QList>
#include <QPair>
#include <QQueue>
#include <QStringList>
#include <QTest>

// Records every message instead of showing it, answers confirmations from a queue and fails the
// test on a question it was not told to expect.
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
};
