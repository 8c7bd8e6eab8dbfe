#pragma once

// The tests' two ways of putting a question to a connection, with its parameters bound in
// order. Header-only.

#include "data/Connection.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace Sql {

// The first column of the first row (an insert's "returning" value).
inline QVariant scalar(Connection &c, const QString &sql, const QVariantList &params = {})
{
    Query q(c, sql);
    for (int i = 0; i < params.size(); ++i)
        q.bind(i, params.at(i));
    return q.scalar();
}

inline void exec(Connection &c, const QString &sql, const QVariantList &params = {})
{
    Query q(c, sql);
    for (int i = 0; i < params.size(); ++i)
        q.bind(i, params.at(i));
    q.exec();
}

// The first column of the first row on a connection of its own: what every desk sees, once
// committed.
inline QVariant committed(const ConnectionSettings &settings, const QString &sql, const QVariantList &params = {})
{
    Connection other;
    other.open(settings);
    return scalar(other, sql, params);
}

} // namespace Sql
