#pragma once

// A small plant already in the database before an import, and files written for a test.
//
//   machine M1 (1 shift) with level-1 part M1/A; specialisations MEC (MECCANICO), E1 and E2 (both
//   ELETTRICISTA); operator OP1; supplier S1 (ALFA SRL); type CUS (CUSCINETTI); part P1.

#include "support/SeedRows.h"
#include "workorders/WorkOrderFixture.h"

#include "data/Connection.h"

#include <QFile>
#include <QHash>
#include <QString>

namespace ImportFixture {

using WorkOrderFixture::exec;
using WorkOrderFixture::scalar;

inline QHash<QString, int> createPlant(Connection &c)
{
    QHash<QString, int> id;
    id["M1"] = scalar(c, "insert into MACHINE (\"code\", \"name\", SHIFTS) values ('M1', 'PRESSA', 1) returning ID_MCHN").toInt();
    exec(c, "insert into LEVEL1 (\"code\", \"code_prefix\", \"name\", ID_MCHN) values ('A', 'M1/A', 'GRUPPO', ?)", {id["M1"]});
    id["MEC"] = SeedRows::skill(c, QStringLiteral("MEC"), QStringLiteral("MECCANICO"));
    SeedRows::skill(c, QStringLiteral("E1"), QStringLiteral("ELETTRICISTA"));
    SeedRows::skill(c, QStringLiteral("E2"), QStringLiteral("ELETTRICISTA"));
    id["OP1"] = scalar(c, "insert into OPERATOR (\"code\", \"first_name\", \"second_name\", ID_SK) "
                          "values ('OP1', 'MARIO', 'ROSSI', ?) returning ID_OP", {id["MEC"]})
                    .toInt();
    id["S1"] = scalar(c, "insert into SUPPLIER (\"code\", \"name\") values ('S1', 'ALFA SRL') returning ID_SUP").toInt();
    id["CUS"] = scalar(c, "insert into SPP_TYPE (\"code\", \"name\") values ('CUS', 'CUSCINETTI') returning ID_SPPTP").toInt();
    id["P1"] = scalar(c, "insert into SPARE_PART (ID_SPPTP, \"code\", \"name\", \"quantity\", ELETMECC) "
                         "values (?, 'P1', 'CUSCINETTO', 0, 'M') returning ID_SPP", {id["CUS"]})
                   .toInt();
    return id;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace ImportFixture
