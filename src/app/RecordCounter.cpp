/*
 * Shows the position in a record set as label text. The set's signals and the showing of the label
 * lead to refresh(), which reads the set afresh and chooses between the counted text and the one
 * for a count still to come.
 */
#include "RecordCounter.h"

#include "data/RecordSet.h"

RecordCounter::RecordCounter(QWidget *parent) : QLabel(QStringLiteral("Records:"), parent)
{
    setObjectName(QStringLiteral("records"));
    // Room for two six-digit numbers from the start, so the minimum width does not depend on the
    // text shown.
    setMinimumWidth(fontMetrics().horizontalAdvance(textFor(999999, 999999)));
}

RecordCounter::RecordCounter(RecordSet *set, QWidget *parent) : RecordCounter(parent)
{
    setRecordSet(set);
}

void RecordCounter::setRecordSet(RecordSet *set)
{
    // The former set would otherwise go on refreshing this label. The text itself changes at the
    // next signal or showing.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_set = set;
    if (!set)
        return;
    auto refreshNow = [this] { refresh(); };
    m_connections << connect(set, &RecordSet::currentChanged, this, refreshNow);
    m_connections << connect(set, &RecordSet::rowsReset, this, refreshNow);
    m_connections << connect(set, &RecordSet::rowInserted, this, refreshNow);
    m_connections << connect(set, &RecordSet::rowRemoved, this, refreshNow);
    m_connections << connect(set, &RecordSet::countChanged, this, refreshNow);
    m_connections << connect(set, &RecordSet::rowChanged, this, [this](int row) {
        if (m_set && row == m_set->currentRow())
            refresh();
    });
}

void RecordCounter::setDesignText(const QString &text)
{
    // Once real numbers have been shown, a design text no longer replaces them.
    if (!m_refreshed)
        setText(text);
}

QString RecordCounter::textFor(int recNo, int count)
{
    return QStringLiteral("Record n° ") + QString::number(recNo) + QStringLiteral(" di ") + QString::number(count);
}

QString RecordCounter::countingText(int recNo)
{
    return QStringLiteral("Record n° ") + QString::number(recNo) + QStringLiteral(" di …");
}

void RecordCounter::refresh()
{
    m_refreshed = true;
    // A missing or closed set shows as "Record n° 0 di 0".
    const bool active = m_set && m_set->isActive();
    // A long list's count comes a moment after its first rows: until then no number is shown
    // that may not be the list's.
    if (active && !m_set->isCounted())
        setText(countingText(m_set->recNo()));
    else
        setText(textFor(active ? m_set->recNo() : 0, active ? m_set->recordCount() : 0));
}

void RecordCounter::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    if (m_set)
        refresh();
}
