#pragma once

// What the change log holds, read through a connection of its own (what every desk sees once
// committed), and the expectations the tests write for it. Header-only.

#include "data/Connection.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace LogReader {

struct Change {
    int id = 0;
    QString table, key, operation, user, account;
    QMap<QString, QPair<QString, QString>> fields;   // field -> (before, after), a null text for NULL

    // "TABLE|OP|field=before>after|..." with the fields in name order.
    QString text() const
    {
        QStringList parts{table, operation};
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            parts << QStringLiteral("%1=%2>%3").arg(it.key(), it.value().first, it.value().second);
        return parts.join(QLatin1Char('|'));
    }
};

inline int lastId(Connection &c)
{
    return Query(c, QStringLiteral("select coalesce(max(ID_CHANGE), 0) from CHANGE_LOG")).scalar().toInt();
}

// The changes after `after`, in their order, through a connection of its own on `settings`.
inline QList<Change> since(const ConnectionSettings &settings, int after)
{
    Connection c;
    c.open(settings);
    QList<Change> changes;
    Query q(c, QStringLiteral("select c.ID_CHANGE, c.TABLE_NAME, c.ROW_KEY, c.OPERATION, c.USER_NAME, c.DB_USER, f.FIELD, "
                              "coalesce(t.OLD_TEXT, f.OLD_VALUE), coalesce(t.NEW_TEXT, f.NEW_VALUE) from CHANGE_LOG c "
                              "left join CHANGE_LOG_FIELD f on f.ID_CHANGE = c.ID_CHANGE left join CHANGE_LOG_TEXT t "
                              "on t.ID_CHANGE = f.ID_CHANGE and t.FIELD = f.FIELD where c.ID_CHANGE > ? "
                              "order by c.ID_CHANGE, f.FIELD"));
    q.bind(0, after).exec();
    while (q.next()) {
        const int id = q.value(0).toInt();
        if (changes.isEmpty() || changes.last().id != id) {
            Change change;
            change.id = id;
            change.table = q.value(1).toString();
            change.key = q.value(2).toString();
            change.operation = q.value(3).toString();
            change.user = q.value(4).toString();
            change.account = q.value(5).toString();
            changes << change;
        }
        if (!q.value(6).isNull())
            changes.last().fields.insert(q.value(6).toString(),
                                         {q.value(7).isNull() ? QString() : q.value(7).toString(),
                                          q.value(8).isNull() ? QString() : q.value(8).toString()});
    }
    c.rollback();
    return changes;
}

inline QStringList texts(const QList<Change> &changes)
{
    QStringList all;
    for (const Change &c : changes)
        all << c.text();
    return all;
}

} // namespace LogReader
