#pragma once

#include <QString>
#include <QStringList>

// Plain Italian words for what the database, its backup service or the system says in English:
// every foreign and unique key of the schema, the restore service's refusals, the system's own
// error texts. One table for the whole program: the connection puts the explanation before the
// database's own text of every error it raises, so every dialog shows both.
namespace DbErrorText {

// The explanation of an error text (the database's or the system's), or an empty string when
// there is none.
QString explanation(const QString &text);

// The text as the user reads it: the explanation, a blank line, then the text as it came.
QString explained(const QString &text);

// The names of the constraints the table explains (to keep it complete).
QStringList explainedConstraints();

} // namespace DbErrorText
