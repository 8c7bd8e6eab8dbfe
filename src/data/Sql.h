#pragma once

#include <QString>

// A table or column name in double quotes, so Firebird keeps its case.
inline QString quotedIdentifier(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}
