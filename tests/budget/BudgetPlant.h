#pragma once

// A small plant whose expenses around 23 March 2005 are known, for the budget tests.
//
// Work orders are inserted so that their keys do not follow their days: the two of 23 March get
// the keys 1 and 3, the one of 24 March the key 2 in between. Expenses by day:
//
//                     22 March   23 March              24 March
//   suppliers           1000     200 + 50 + (empty)     70
//   purchases (paid)    10 x 1   2 x 15,5               5 x 2   (the part of 24 March has no
//   withdrawals                  1 x -, 3 x 7                   current price; the other's
//   extra costs         40       100                    60      current price is 99)

#include "support/SeedRows.h"
#include "support/Sql.h"
#include "data/Connection.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>
#include <QVariant>

namespace BudgetPlant {

inline QDate day() { return QDate(2005, 3, 23); }

using Sql::scalar;

// Fills the plant on `c` (not committed). Returns the keys by name.
inline QHash<QString, int> seed(Connection &c)
{
    QHash<QString, int> ids;
    auto key = [&](const char *name, const QString &sql, const QVariantList &params) {
        ids[QLatin1String(name)] = scalar(c, sql, params).toInt();
    };
    const QDate d = day();
    ids[QStringLiteral("MEC")] = SeedRows::skill(c, QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
    const QString op = QStringLiteral("insert into OPERATOR (\"first_name\", \"second_name\", \"code\", ID_SK) "
                                      "values (?, ?, ?, ?) returning ID_OP");
    key("OP1", op, {"MARIO", "ROSSI", "OP1", ids.value("MEC")});
    key("OP2", op, {"LUIGI", "BIANCHI", "OP2", ids.value("MEC")});
    const QString sup = QStringLiteral("insert into SUPPLIER (\"code\", \"name\") values (?, ?) returning ID_SUP");
    key("S1", sup, {"S1", "ACME SPA"});
    key("S2", sup, {"S2", "BETA SRL"});
    key("T1", QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('T1', 'CUSCINETTI') returning ID_SPPTP"), {});
    const QString part = QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"unit_cost\", ELETMECC) "
                                        "values (?, ?, ?, ?, 'M') returning ID_SPP");
    key("P1", part, {ids.value("T1"), "P1", "CUSCINETTO 6204", 99.0});
    key("P2", part, {ids.value("T1"), "P2", "CINGHIA A40", QVariant()});

    const QString wo = QStringLiteral("insert into WORK_ORDER (ID_OP, \"code_prefix\", \"start_date\", \"start_time\", "
                                      "\"short_descr\", STATUS, MACHINE_STATUS, PRIORITY) "
                                      "values (?, 'M1', ?, ?, 'guasto', 'O', 'Y', 'M') returning ID_WO");
    key("WO_23A", wo, {ids.value("OP1"), d, QTime(8, 0)});
    key("WO_24", wo, {ids.value("OP1"), d.addDays(1), QTime(9, 0)});
    key("WO_23B", wo, {ids.value("OP2"), d, QTime(10, 0)});
    key("WO_22", wo, {ids.value("OP2"), d.addDays(-1), QTime(11, 0)});
    const QString charge = QStringLiteral("insert into SUPPLIER_COST (ID_SUP, ID_WO, COST) values (?, ?, ?)");
    scalar(c, charge, {ids.value("S1"), ids.value("WO_23A"), 200.0});
    scalar(c, charge, {ids.value("S2"), ids.value("WO_23A"), 50.0});
    scalar(c, charge, {ids.value("S2"), ids.value("WO_23B"), QVariant()});
    scalar(c, charge, {ids.value("S1"), ids.value("WO_24"), 70.0});
    scalar(c, charge, {ids.value("S1"), ids.value("WO_22"), 1000.0});

    const QString move = QStringLiteral("insert into ADD_PICK (ID_SPP, ID_OP, \"A_date\", QUANTITY, ADDPICK, PRICE) "
                                        "values (?, ?, ?, ?, ?, ?)");
    scalar(c, move, {ids.value("P1"), ids.value("OP1"), d, 2.0, "A", 15.5});
    scalar(c, move, {ids.value("P1"), ids.value("OP1"), d, 1.0, "P", QVariant()});
    scalar(c, move, {ids.value("P2"), ids.value("OP1"), d, 3.0, "P", 7.0});
    scalar(c, move, {ids.value("P1"), ids.value("OP2"), d.addDays(-1), 10.0, "A", 1.0});
    scalar(c, move, {ids.value("P2"), ids.value("OP2"), d.addDays(1), 5.0, "A", 2.0});

    const QString extra = QStringLiteral("insert into EXTRA_COST (ID_OP, \"expense_value\", \"A_date\", \"notes\") "
                                         "values (?, ?, ?, ?) returning ID_EXCOST");
    key("X23", extra, {ids.value("OP1"), 100.0, d, "TRASFERTA"});
    key("X22", extra, {ids.value("OP2"), 40.0, d.addDays(-1), "CANCELLERIA"});
    key("X24", extra, {ids.value("OP2"), 60.0, d.addDays(1), QVariant()});
    return ids;
}

} // namespace BudgetPlant
