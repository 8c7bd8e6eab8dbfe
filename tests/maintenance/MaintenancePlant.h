#pragma once

// A small plant for the preventive maintenance tests: one skill, two operators with their rates,
// machine M1 with the part M1/A, machine M2, and two spare parts:
//
//   part   stock   reorder point   unit cost
//   P1     10      3               5,00
//   P2     1       -               20,00
//
//   operator   hourly cost
//   OP1        30,00
//   OP2        40,00

#include "support/SeedRows.h"
#include "support/Sql.h"
#include "data/Connection.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>
#include <QVariant>

namespace MaintenancePlant {

using Sql::scalar;

// The first column of every row, joined with blanks.
inline QString joined(Connection &c, const QString &sql)
{
    Query q(c, sql);
    q.exec();
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values.join(QLatin1Char(' '));
}

// The text lands straight after "from", so it may hold a join and a where clause besides the table
// name.
inline int count(Connection &c, const QString &tableAndCondition, const QVariantList &params = {})
{
    return scalar(c, QStringLiteral("select count(*) from ") + tableAndCondition, params).toInt();
}

// Fills the plant on `c` (not committed). Returns the keys by name.
inline QHash<QString, int> seed(Connection &c)
{
    QHash<QString, int> ids;
    auto key = [&](const char *name, const QString &sql, const QVariantList &params) {
        ids[QLatin1String(name)] = scalar(c, sql, params).toInt();
    };
    ids[QStringLiteral("MEC")] = SeedRows::skill(c, QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
    const QString op = QStringLiteral("insert into OPERATOR (\"first_name\", \"second_name\", \"code\", \"hourly_cost\", "
                                      "\"extra_cost\", ID_SK) values (?, ?, ?, ?, ?, ?) returning ID_OP");
    key("OP1", op, {"MARIO", "ROSSI", "OP1", 30.0, 45.0, ids.value("MEC")});
    key("OP2", op, {"LUIGI", "BIANCHI", "OP2", 40.0, 60.0, ids.value("MEC")});
    key("M1", QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M1', 'PRESSA', 2) returning ID_MCHN"), {});
    key("M2", QStringLiteral("insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M2', 'TORNIO', 1) returning ID_MCHN"), {});
    key("M1/A", QStringLiteral("insert into LEVEL1 (\"code\", \"code_prefix\", \"name\", ID_MCHN) "
                               "values ('A', 'M1/A', 'IDRAULICA', ?) returning ID_LV1"), {ids.value("M1")});
    key("T1", QStringLiteral("insert into SPP_TYPE (\"code\", \"name\") values ('T1', 'FILTRI') returning ID_SPPTP"), {});
    const QString part = QStringLiteral("insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"unit_cost\", \"quantity\", "
                                        "\"reorder_point\", ELETMECC) values (?, ?, ?, ?, ?, ?, 'M') returning ID_SPP");
    key("P1", part, {ids.value("T1"), "P1", "FILTRO OLIO", 5.0, 10.0, 3.0});
    key("P2", part, {ids.value("T1"), "P2", "CINGHIA", 20.0, 1.0, QVariant()});
    return ids;
}

// A plan on `code` every `every` units, with the given tasks and parts; returns its key.
inline int addPlan(Connection &c, const QHash<QString, int> &ids, const QString &code, const QString &title, int every,
                   const QString &unit, const QDate &from, const QStringList &tasks = {},
                   const QList<QPair<QString, double>> &parts = {}, const QVariant &everyHours = QVariant())
{
    // The machine is the part of the code before the first slash: "M1/A" gives "M1". A name that
    // is not in `ids` would give key 0. With `every` at 0 both the interval and its unit are
    // stored as null, for a plan that runs on hours alone.
    const int plan = scalar(c, QStringLiteral("insert into PM_PLAN (ID_MCHN, \"code_prefix\", \"title\", ID_SK, \"every\", "
                                              "\"unit\", \"every_hours\", \"from_date\", \"from_hours\", SUSPENDED) "
                                              "values (?, ?, ?, ?, ?, ?, ?, ?, 0, 'N') returning ID_PLAN"),
                            {ids.value(code.section(QLatin1Char('/'), 0, 0)), code, title, ids.value("MEC"),
                             every > 0 ? QVariant(every) : QVariant(), every > 0 ? QVariant(unit) : QVariant(), everyHours,
                             from})
                         .toInt();
    // Raised before use, so the first task gets position 1.
    int position = 0;
    for (const QString &t : tasks)
        scalar(c, QStringLiteral("insert into PM_TASK (ID_PLAN, \"position\", \"text\") values (?, ?, ?)"), {plan, ++position, t});
    for (const auto &p : parts)
        scalar(c, QStringLiteral("insert into PM_PLAN_PART (ID_PLAN, ID_SPP, \"quantity\") values (?, ?, ?)"),
               {plan, ids.value(p.first), p.second});
    return plan;
}

inline double stock(Connection &c, int part)
{
    return scalar(c, QStringLiteral("select \"quantity\" from SPARE_PART where ID_SPP = ?"), {part}).toDouble();
}

} // namespace MaintenancePlant
