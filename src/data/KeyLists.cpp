/*
 * Reads the rows for a long list of keys block by block through one reused statement, handing each
 * row to a callback.
 */
#include "KeyLists.h"

#include "Connection.h"

#include <QStringList>

void readByKeyLists(Connection &connection, const QString &selectWhere, const QVector<QVariant> &keys, int perList,
                    const std::function<void(const Query &)> &row)
{
    // A perList of 0 would never advance the loop below.
    if (keys.isEmpty() || perList <= 0)
        return;
    QStringList places;
    for (int i = 0; i < perList; ++i)
        places << QStringLiteral(":K%1").arg(i);
    Query query(connection, selectWhere + QStringLiteral(" in (%1)").arg(places.join(QLatin1String(", "))));
    const int last = int(keys.size()) - 1;
    for (int first = 0; first <= last; first += perList) {
        for (int i = 0; i < perList; ++i)
            query.bind(QStringLiteral("K%1").arg(i), keys.at(qMin(first + i, last)));
        query.exec();
        while (query.next())
            row(query);
    }
}
