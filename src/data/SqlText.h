#pragma once

#include <QString>

#include <functional>

// Small edits of SQL text that a record set needs to wrap its statement (finding, sorting,
// counting, reading by key). They read the text as Firebird does: quoted literals and names,
// comments and parenthesised parts are passed over whole.
namespace SqlText {

// Walks the statement: `code` is called for every character outside literals, quoted names and
// comments, with the parenthesis depth at that character; returning false stops the walk.
void walk(const QString &sql, const std::function<bool(int at, int depth)> &code);

// Splits "select ... order by x, y" into the statement before its last top-level ORDER BY and
// what follows it ("x, y"); `order` is empty when there is none.
void splitOrderBy(const QString &sql, QString *body, QString *order);

// The statement with every ":NAME" parameter renamed ":" + prefix + NAME (upper case), so that
// it can be nested in another statement whose parameters have other names.
QString prefixParameters(const QString &sql, const QString &prefix);

// The condition "`text` contains `typed`", case and accents aside; `typed` is an SQL expression
// of what was typed, its accents already taken away (RecordSet::foldedText). A text that may hold
// accents (`accents`) goes through the accent-blind collation only on rows where it holds a
// character beyond ASCII: the plain comparison, several times faster, serves the others.
QString containing(const QString &text, const QString &typed, bool accents);

// A text as an SQL string literal ('it''s').
QString literal(const QString &text);

} // namespace SqlText
