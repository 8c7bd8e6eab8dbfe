#pragma once

#include <QString>

#include <algorithm>

class Query;

// Which work orders belong to an asset: those whose code_prefix is the asset's full code (the
// failure of the asset itself) and those whose code_prefix starts with the full code followed
// by "/" (a failure of anything below it). Machine M1 never counts the work orders of M10, nor
// part M1/A those of its sibling M1/AB.
//
// Every place that groups work orders by asset (indicators, status board, failure trend, an
// asset's history) uses this rule: in SQL through condition() and bind(), in memory through
// runsIn() over a list sorted by code_prefix, which finds exactly the entries belongs() accepts.
namespace AssetRule {

inline bool belongs(const QString &codePrefix, const QString &assetCode)
{
    if (codePrefix.size() == assetCode.size())
        return codePrefix == assetCode;
    return codePrefix.size() > assetCode.size() && codePrefix.at(assetCode.size()) == QLatin1Char('/')
        && codePrefix.startsWith(assetCode);
}

// The code_prefix values below an asset start with this text, and form one contiguous range of
// a list sorted by code unit: [below(code), belowEnd(code)). The asset's own work orders
// (code_prefix == code) sort before that range, but not always right before it ("M1-X" sorts
// between "M1" and "M1/A"), so look them up as a range of their own.
inline QString below(const QString &assetCode) { return assetCode + QLatin1Char('/'); }
inline QString belowEnd(const QString &assetCode) { return assetCode + QChar(QLatin1Char('/').unicode() + 1); }

// The entries of a list sorted by code_prefix in code-unit order (QString's <) that belong to the
// asset, by binary search: two runs of indexes [from, to), the asset's own entries and those
// below it. `codeOf` gives an entry's code_prefix.
struct Runs {
    qsizetype ownFrom = 0, ownTo = 0, belowFrom = 0, belowTo = 0;
};
template <class RandomIt, class CodeOf>
Runs runsIn(RandomIt begin, RandomIt end, const QString &assetCode, CodeOf codeOf)
{
    const auto before = [&codeOf](const auto &entry, const QString &code) { return codeOf(entry) < code; };
    const auto after = [&codeOf](const QString &code, const auto &entry) { return code < codeOf(entry); };
    Runs runs;
    runs.ownFrom = std::lower_bound(begin, end, assetCode, before) - begin;
    runs.ownTo = std::upper_bound(begin + runs.ownFrom, end, assetCode, after) - begin;
    runs.belowFrom = std::lower_bound(begin, end, below(assetCode), before) - begin;
    runs.belowTo = std::lower_bound(begin + runs.belowFrom, end, belowEnd(assetCode), before) - begin;
    return runs;
}

// The SQL condition on `column` (a quoted column name such as "\"code_prefix\"" or
// "w.\"code_prefix\""), with the parameters :<param> and :<param>_BELOW. STARTING WITH uses the
// index on code_prefix and needs no escaping of wildcards.
inline QString condition(const QString &column, const QString &param)
{
    return QStringLiteral("(%1 = :%2 or %1 starting with :%2_BELOW)").arg(column, param);
}
// Binds the two parameters of condition() for `assetCode`.
void bind(Query &query, const QString &param, const QString &assetCode);

} // namespace AssetRule
