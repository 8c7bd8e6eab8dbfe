#pragma once

#include "AssetLists.h"

#include <QVector>
#include <QWidget>

class QLabel;
class QListWidget;
class SearchLine;

// "Cerca:" over the four lists of the hierarchy: finds a machine or part by its code or name
// (every level at once) and opens the lists at the one chosen. Typing lists what matches under the
// line; Invio (or a double click) on a match opens the lists at it, ↓ goes from the line into the
// matches, Esc empties the line.
class AssetSearch : public QWidget {
    Q_OBJECT
public:
    static constexpr int Shown = 50;   // matches listed at most

    AssetSearch(AssetLists *lists, QWidget *parent = nullptr);

    SearchLine *line() const { return m_line; }
    QListWidget *matches() const { return m_matches; }
    const QVector<AssetLists::Hit> &hits() const { return m_hits; }

    // Looks for the text at once (what a pause in typing does).
    void search(const QString &text);
    // Opens the lists at a match; false when they could not follow.
    bool open(int match);
    // Forgets the search (the window closing).
    void reset();

signals:
    // The lists stand on the match, at this level: the dialog gives that list the focus.
    void opened(int level);
    // About to move the lists: the dialog drops what its grids were filtering.
    void aboutToOpen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMatches();

    AssetLists *m_lists;
    SearchLine *m_line;
    QLabel *m_note;
    QListWidget *m_matches;
    QVector<AssetLists::Hit> m_hits;
};
