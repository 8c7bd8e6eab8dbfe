#pragma once

// Rows a test plant needs before the rows a test is about. Header-only.

#include "Sql.h"

namespace SeedRows {

// A skill (operators need one); returns its key.
inline int skill(Connection &c, const QString &code, const QString &name)
{
    return Sql::scalar(c, QStringLiteral("insert into SKILL (\"code\", \"name\") values (?, ?) returning ID_SK"),
                       {code, name})
        .toInt();
}

} // namespace SeedRows
