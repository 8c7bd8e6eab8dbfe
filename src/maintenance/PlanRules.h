#pragma once

#include <QString>

class Connection;

// The rules of a preventive maintenance plan that need the database.
namespace PlanRules {

// The machine (ID_MCHN) a full code belongs to: the machine whose code is the code's first part.
// 0 when there is none.
int machineOf(Connection &connection, const QString &codePrefix);

// Takes the row of the machine or part the code names for this desk until it commits or rolls
// back, and returns its machine. Throws DbError with a plain Italian message when the machine or
// part no longer exists (deleted on another desk since it was chosen) or another desk holds it.
int holdAsset(Connection &connection, const QString &codePrefix);

// True when the plan has executions (it can then be suspended, not deleted).
bool hasExecutions(Connection &connection, int planId);

QString assetGoneMessage(const QString &codePrefix);

} // namespace PlanRules
