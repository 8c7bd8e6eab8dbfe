/*
 * Searches the whole hierarchy from one text line and moves the linked lists to the match chosen.
 * The line's signals start a search or open a match; the hits are kept in m_hits and shown in a
 * list in the same order, so a row number in the list is also the index of its hit. Opening
 * announces itself first, then moves the lists and reports the level reached. An event filter on
 * the line and the list handles the keys that pass between them.
 */
#include "AssetSearch.h"

#include "app/Messages.h"
#include "app/SearchLine.h"
#include "data/RecordSet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

QString levelName(int level)
{
    return level == AssetLists::Machine ? QStringLiteral("macchina") : QStringLiteral("livello %1").arg(level);
}

} // namespace

AssetSearch::AssetSearch(AssetLists *lists, QWidget *parent)
    : QWidget(parent), m_lists(lists), m_line(new SearchLine(this)), m_note(new QLabel(this)),
      m_matches(new QListWidget(this))
{
    setObjectName(QStringLiteral("assetSearch"));
    m_line->setObjectName(QStringLiteral("searchLine"));
    m_line->setPlaceholderText(QStringLiteral("codice o nome, a qualsiasi livello"));
    m_line->setClearButtonEnabled(true);
    // The same length at which AssetLists::find cuts the text.
    m_line->setMaxLength(200);
    m_line->setAccessibleName(QStringLiteral("Cerca macchina o parte"));
    m_matches->setObjectName(QStringLiteral("searchMatches"));
    m_matches->setAccessibleName(QStringLiteral("Macchine e parti trovate"));
    m_matches->hide();
    m_note->setObjectName(QStringLiteral("searchNote"));
    m_note->hide();

    auto *label = new QLabel(QStringLiteral("&Cerca macchina o parte:"), this);
    label->setBuddy(m_line);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(m_line, 1);
    row->addWidget(m_note);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(m_matches);
    // Room for about seven lines of text; further matches are reached by scrolling.
    m_matches->setMaximumHeight(m_matches->fontMetrics().height() * 7 + 8);

    connect(m_line, &SearchLine::paused, this, [this] { search(m_line->text()); });
    connect(m_line, &SearchLine::confirmed, this, [this] {
        // Without a current row currentRow() is -1, which qMax turns into the first match.
        if (!m_hits.isEmpty())
            open(qMax(0, m_matches->currentRow()));
    });
    connect(m_line, &SearchLine::dismissed, this, &AssetSearch::reset);
    connect(m_matches, &QListWidget::itemActivated, this, [this] { open(m_matches->currentRow()); });
    m_line->installEventFilter(this);
    m_matches->installEventFilter(this);
}

void AssetSearch::search(const QString &text)
{
    m_line->settle();
    // Blank text clears the matches without a query.
    if (text.trimmed().isEmpty()) {
        m_hits.clear();
        showMatches();
        return;
    }
    QVector<AssetLists::Hit> hits;
    RecordSet *machines = m_lists->list(AssetLists::Machine);
    // Asks for one match more than is shown: a 51st hit tells showMatches() that there are more
    // than 50. The result goes into a local first, so after a database error the former matches
    // stay.
    if (!machines || !Messages::guard([&] { hits = AssetLists::find(machines->connection(), text, Shown + 1); }, window()))
        return;
    m_hits = hits;
    showMatches();
}

void AssetSearch::showMatches()
{
    m_matches->clear();
    // Taken before the resize, after which the extra hit can no longer be seen.
    const bool more = m_hits.size() > Shown;
    if (more)
        m_hits.resize(Shown);
    for (const AssetLists::Hit &hit : std::as_const(m_hits))
        m_matches->addItem(QStringLiteral("%1   %2   (%3)").arg(hit.fullCode, hit.name, levelName(hit.level)));
    // Selects the first match, so that confirming the line opens it without going into the list.
    if (!m_hits.isEmpty())
        m_matches->setCurrentRow(0);
    m_matches->setVisible(!m_hits.isEmpty());
    const bool typed = !m_line->text().trimmed().isEmpty();
    // The cases are tried in order: with 51 hits the note speaks of the first 50, with exactly 50
    // it gives the plain count.
    m_note->setText(!typed ? QString()
                    : m_hits.isEmpty() ? QStringLiteral("nessuna macchina o parte trovata")
                    : more ? QStringLiteral("i primi %1: scrivere di più per restringere").arg(Shown)
                    : m_hits.size() == 1 ? QStringLiteral("1 trovata")
                           : QStringLiteral("%1 trovate").arg(m_hits.size()));
    m_note->setVisible(typed);
}

bool AssetSearch::open(int match)
{
    if (match < 0 || match >= m_hits.size())
        return false;
    // Sent before the lists move, because a filter left in a grid could hide the row to be
    // located.
    emit aboutToOpen();
    // A copy, so that the hit stays valid if m_hits changes while the lists move.
    const AssetLists::Hit hit = m_hits.at(match);
    bool ok = false;
    if (!Messages::guard([&] { ok = m_lists->openAt(hit); }, window()))
        return false;
    // Reached when no database error occurred but a list is being edited or does not hold the row.
    if (!ok) {
        Messages::information(QStringLiteral("Impossibile aprire gli elenchi su %1: terminare prima la modifica in corso, "
                                             "oppure l'elemento è stato eliminato da un'altra postazione.")
                                  .arg(hit.fullCode),
                              window());
        return false;
    }
    emit opened(hit.level);
    return true;
}

void AssetSearch::reset()
{
    m_line->clear();
    m_line->settle();
    m_hits.clear();
    // Comes last, since it reads both the line's text and m_hits.
    showMatches();
}

// Returning true consumes a key, so neither the watched widget nor the dialog acts on it; other
// events take their usual way.
bool AssetSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_line && key->key() == Qt::Key_Down && m_matches->isVisible()) {
            m_matches->setFocus();
            return true;
        }
        // Only from the first row, or with no current row, does Up return to the line; elsewhere
        // it moves within the list as usual.
        if (watched == m_matches && key->key() == Qt::Key_Up && m_matches->currentRow() <= 0) {
            m_line->setFocus();
            return true;
        }
        if (watched == m_matches && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            open(m_matches->currentRow());
            return true;   // never the dialog's default button
        }
        // Consumed here, so that Esc in the matches ends the search and does not close the dialog.
        if (watched == m_matches && key->key() == Qt::Key_Escape) {
            reset();
            m_line->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
