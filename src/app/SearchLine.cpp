/*
 * Each edit restarts one single-shot timer whose timeout is the `paused` signal, so quick typing
 * gives one signal; Return and Esc stop that timer before they emit their own signals.
 */
#include "SearchLine.h"

#include <QKeyEvent>
#include <QTimer>

SearchLine::SearchLine(QWidget *parent) : QLineEdit(parent), m_pause(new QTimer(this))
{
    m_pause->setSingleShot(true);
    m_pause->setInterval(250);
    connect(m_pause, &QTimer::timeout, this, &SearchLine::paused);
    connect(this, &QLineEdit::textEdited, m_pause, qOverload<>(&QTimer::start));
    // The clear button empties the line without an edit of the user's own.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty() && !m_pause->isActive())
            m_pause->start();
    });
}

void SearchLine::settle()
{
    m_pause->stop();
}

void SearchLine::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // A pause still pending is told first, so a receiver has the latest text before
        // `confirmed`; otherwise only `confirmed` goes out.
        if (m_pause->isActive()) {
            m_pause->stop();
            emit paused();
        }
        emit confirmed();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        m_pause->stop();
        emit dismissed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
