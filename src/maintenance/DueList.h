#pragma once

#include <QDate>
#include <QString>

class Connection;

// The due list ("Scadenzario"): every plan's next due day, computed by this desk into its own
// rows of PM_DUE (a temporary table that only its connection sees), so that the list shows,
// sorts, prints and exports like every other. The plans, the last execution of each and the
// machines' recent readings are read once per computation, not once per plan.
namespace DueList {

struct Filter {
    int machineId = 0;      // 0: every machine
    int skillId = 0;        // 0: every skill
    QDate until;            // plans due after this day are left out (invalid: none)
    bool suspended = true;  // suspended plans too
};

// Fills this desk's PM_DUE rows for `today`; returns how many plans it lists.
int compute(Connection &connection, const Filter &filter, const QDate &today = QDate::currentDate());

// The state words of a row: every row has one.
QString suspendedText();
QString overdueText();
QString unknownText();
QString todayText();     // due today
QString plannedText();   // due later

} // namespace DueList
