/*
 * Remembers which indicator period a list's rows were read with. The single follower of a list is
 * its child, found again by object name, and it copies the data module's dates at each reset of
 * the open list.
 */
#include "analysis/ListPeriod.h"

#include "app/GridPrinter.h"
#include "data/DataModule.h"
#include "data/RecordSet.h"

ListPeriod::ListPeriod(RecordSet *list) : QObject(list)
{
    setObjectName(QStringLiteral("ListPeriod"));
    if (list->isActive())
        m_start = DataModule1->indicatorStart(), m_end = DataModule1->indicatorEnd();
    connect(list, &RecordSet::rowsReset, this, [this, list] {
        if (list->isActive()) {
            m_start = DataModule1->indicatorStart();
            m_end = DataModule1->indicatorEnd();
        }
    });
}

ListPeriod *ListPeriod::of(RecordSet *list)
{
    if (auto *period = list->findChild<ListPeriod *>(QStringLiteral("ListPeriod"), Qt::FindDirectChildrenOnly))
        return period;
    return new ListPeriod(list);
}

QString ListPeriod::text() const
{
    // A null start is what periodSubtitle receives when no period is set, whether the stored dates
    // are null or both zeroDate.
    const bool chosen = m_start.isValid()
        && !(m_start == TDataModule1::zeroDate() && m_end == TDataModule1::zeroDate());
    return GridPrinter::periodSubtitle(chosen ? m_start : QDate(), m_end);
}
