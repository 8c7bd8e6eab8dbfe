#pragma once

#include <QAbstractButton>
#include <QColor>

// A board tile of the main window: a rounded card with a gradient in its group's colour and its
// words drawn on it, painted at the widget's own size so that it stays sharp at any scale. It
// reacts to a click like a button; a disabled tile is drawn faded and ignores clicks.
class TileWidget : public QAbstractButton {
    Q_OBJECT
public:
    enum Group {
        Reference,   // grey: reference data
        Daily,       // blue: daily operations
        Analysis     // red: analysis
    };

    // words: the text on the tile; a '\n' forces a line break, other lines wrap at blanks.
    TileWidget(const QString &words, Group group, bool small, QWidget *parent = nullptr);

    Group group() const { return m_group; }
    bool isSmall() const { return m_small; }
    // The words as one line, the way a person reads the tile.
    QString words() const;
    static QColor groupColour(Group group);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Group m_group;
    bool m_small;
    bool m_hover = false;
};
