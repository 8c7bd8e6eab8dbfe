/*
 * Scans SQL text once, character by character, and builds its edits on that scan. splitOrderBy()
 * and prefixParameters() hand walk() a callback, so an "order by" or ":name" inside a literal,
 * quoted name or comment never reaches them. containing() and literal() only compose new text and
 * do not scan.
 */
#include "SqlText.h"

#include <functional>

void SqlText::walk(const QString &sql, const std::function<bool(int at, int depth)> &code)
{
    const int n = int(sql.size());
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    // A doubled quote belongs to the text: in 'it''s' both middle quotes are
                    // skipped and the last one ends the literal.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Rests on the closing quote, which the loop's own step then passes; an unclosed
            // literal leaves j at n and ends the walk.
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const int j = int(sql.indexOf(QLatin1Char('\n'), i));
            i = j < 0 ? n : j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int j = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = j < 0 ? n : j + 1;
        } else {
            // Depth changes before the callback runs: "(a)" is reported with depths 1, 1, 0.
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
            if (!code(i, depth))
                return;
        }
    }
}

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

void SqlText::splitOrderBy(const QString &sql, QString *body, QString *order)
{
    int found = -1;
    SqlText::walk(sql, [&](int at, int depth) {
        // Skips nested queries and words that merely end in "order", such as "reorder".
        if (depth != 0 || (at > 0 && isWordChar(sql.at(at - 1))))
            return true;
        if (sql.mid(at, 5).compare(QLatin1String("order"), Qt::CaseInsensitive) != 0)
            return true;
        int j = at + 5;
        if (j >= sql.size() || !sql.at(j).isSpace())
            return true;
        while (j < sql.size() && sql.at(j).isSpace())
            ++j;
        // The walk goes on after a match, so a later top-level ORDER BY replaces an earlier one.
        if (sql.mid(j, 2).compare(QLatin1String("by"), Qt::CaseInsensitive) == 0
            && (j + 2 >= sql.size() || !isWordChar(sql.at(j + 2))))
            found = at;
        return true;
    });
    if (found < 0) {
        *body = sql.trimmed();
        order->clear();
        return;
    }
    *body = sql.left(found).trimmed();
    // No bounds check is needed, as the walk has already found "by" after these spaces. In "select
    // a from t order by x, y" found is 16, j moves from 21 to 22, and the text from 24 on gives
    // "x, y".
    int j = found + 5;
    while (sql.at(j).isSpace())
        ++j;
    *order = sql.mid(j + 2).trimmed();
}

QString SqlText::prefixParameters(const QString &sql, const QString &prefix)
{
    QString out;
    // End of the part of sql already carried over to out; what follows the last parameter is added
    // at the return.
    int copied = 0;
    SqlText::walk(sql, [&](int at, int) {
        if (sql.at(at) != QLatin1Char(':') || at + 1 >= sql.size()
            || !(sql.at(at + 1).isLetter() || sql.at(at + 1) == QLatin1Char('_')))
            return true;
        int j = at + 1;
        while (j < sql.size() && isWordChar(sql.at(j)))
            ++j;
        // With prefix "P_", ":id" becomes ":P_ID". The walk then passes over the name itself,
        // which holds no colon, so nothing is renamed twice.
        out += sql.mid(copied, at + 1 - copied) + prefix + sql.mid(at + 1, j - at - 1).toUpper();
        copied = j;
        return true;
    });
    return out + sql.mid(copied);
}

QString SqlText::containing(const QString &text, const QString &typed, bool accents)
{
    // Both texts go in with a single arg() call, so a "%2" occurring inside `text` is not taken
    // for a placeholder.
    if (!accents)
        return QStringLiteral("%1 containing %2").arg(text, typed);
    return QStringLiteral("(%1 containing %2 or (octet_length(%1) > char_length(%1) "
                          "and %1 collate UNICODE_CI_AI containing %2))")
        .arg(text, typed);
}

QString SqlText::literal(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
