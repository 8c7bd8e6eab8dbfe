#pragma once

#include <QLineEdit>

class QTimer;

// A line for typing what to look for: Invio (confirmed) and Esc (dismissed) are its own and never
// reach the dialog (its default button, its closing); typing tells `paused` once the user stops
// for a moment, so that a search runs once per pause and not once per key.
class SearchLine : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchLine(QWidget *parent = nullptr);

    // Cancels a pending `paused` (the text is being used at once).
    void settle();

signals:
    void paused();
    void confirmed();
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTimer *m_pause;
};
