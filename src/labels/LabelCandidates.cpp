#include "labels/LabelCandidates.h"

#include "data/Connection.h"

#include <algorithm>

QList<LabelCandidate> LabelCandidates::assets(Connection &connection)
{
    // Each level with the keys of its ancestors, in one statement.
    Query query(connection,
                QStringLiteral("select 0 as LVL, m.ID_MCHN as K0, cast(null as integer) as K1, cast(null as integer) as K2, "
                               "cast(null as integer) as K3, cast(m.\"code\" as varchar(100)) as FULLCODE, m.\"name\" as NAME "
                               "from MACHINE m "
                               "union all select 1, a.ID_MCHN, a.ID_LV1, null, null, a.\"code_prefix\", a.\"name\" from LEVEL1 a "
                               "union all select 2, a.ID_MCHN, b.ID_LV1, b.ID_LV2, null, b.\"code_prefix\", b.\"name\" "
                               "from LEVEL2 b join LEVEL1 a on a.ID_LV1 = b.ID_LV1 "
                               "union all select 3, a.ID_MCHN, b.ID_LV1, c.ID_LV2, c.ID_LV3, c.\"code_prefix\", c.\"name\" "
                               "from LEVEL3 c join LEVEL2 b on b.ID_LV2 = c.ID_LV2 join LEVEL1 a on a.ID_LV1 = b.ID_LV1"));
    query.exec();
    QList<LabelCandidate> all;
    while (query.next()) {
        LabelCandidate c;
        c.level = query.value(0).toInt();
        for (int k = 0; k <= c.level; ++k)
            c.keys[k] = query.value(1 + k).toInt();
        c.item.code = query.value(5).toString();
        c.item.name = query.value(6).toString();
        all << c;
    }
    // By code unit, so that "M1/A" comes before "M10" whatever the database's collation: a part
    // right after its parent. A part whose parent's code changed since it was posted keeps the
    // code it carries, and stands where that code puts it.
    std::stable_sort(all.begin(), all.end(), [](const LabelCandidate &a, const LabelCandidate &b) {
        const int byCode = QString::compare(a.item.code, b.item.code, Qt::CaseSensitive);
        return byCode != 0 ? byCode < 0 : a.level < b.level;
    });
    return all;
}

QList<LabelCandidate> LabelCandidates::spareParts(Connection &connection)
{
    Query query(connection, QStringLiteral("select p.ID_SPP, p.\"code\", p.\"name\", p.ID_SPPTP, t.\"name\" "
                                           "from SPARE_PART p left join SPP_TYPE t on t.ID_SPPTP = p.ID_SPPTP "
                                           "order by p.\"code\""));
    query.exec();
    QList<LabelCandidate> all;
    while (query.next()) {
        LabelCandidate c;
        c.keys[0] = query.value(0).toInt();
        c.item.code = query.value(1).toString();
        c.item.name = query.value(2).toString();
        c.typeKey = query.value(3);
        c.typeName = query.value(4).toString();
        all << c;
    }
    return all;
}
