#pragma once

#include <QString>

class Connection;

// The machine or functional part that a work order's code_prefix names: a machine whose `code`
// equals it, else a level-1, level-2 or level-3 part whose `code_prefix` equals it, the first
// table that has one. Codes handed out by the failed-part selector always name one; a code whose
// machine or part has been removed since names none.
struct FailedNode {
    enum Level { None = -1, Machine = 0, Level1 = 1, Level2 = 2, Level3 = 3 };

    Level level = None;
    int id = 0;   // ID_MCHN, ID_LV1, ID_LV2 or ID_LV3

    bool isValid() const { return level != None; }
    // The asset table and its key column ("MACHINE", "ID_MCHN"; "LEVEL2", "ID_LV2"; ...).
    QString table() const { return tableOf(level); }
    QString keyColumn() const { return keyColumnOf(level); }
    // The installed-parts table of the node ("SPP_MCHN", "SPP_LV1", ...).
    QString installedTable() const { return installedTableOf(level); }

    static QString tableOf(Level level);
    static QString keyColumnOf(Level level);
    static QString installedTableOf(Level level);

    // Looks the code up (bound parameter, one indexed look-up per table until found). When a
    // table holds several rows with the code, the lowest key is taken.
    static FailedNode find(Connection &connection, const QString &codePrefix);
    // An SQL expression that is 1 when a machine or part has the full code `code` (an expression
    // of the statement it stands in, such as a column), 0 when none has: the same look-up as
    // find(), folded into another statement.
    static QString existsExpression(const QString &code);
};
