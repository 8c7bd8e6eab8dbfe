#include "FailedNode.h"

#include "data/Connection.h"

#include <QStringList>

QString FailedNode::tableOf(Level level)
{
    switch (level) {
    case Machine: return QStringLiteral("MACHINE");
    case Level1: return QStringLiteral("LEVEL1");
    case Level2: return QStringLiteral("LEVEL2");
    case Level3: return QStringLiteral("LEVEL3");
    case None: break;
    }
    return QString();
}

QString FailedNode::keyColumnOf(Level level)
{
    switch (level) {
    case Machine: return QStringLiteral("ID_MCHN");
    case Level1: return QStringLiteral("ID_LV1");
    case Level2: return QStringLiteral("ID_LV2");
    case Level3: return QStringLiteral("ID_LV3");
    case None: break;
    }
    return QString();
}

QString FailedNode::installedTableOf(Level level)
{
    switch (level) {
    case Machine: return QStringLiteral("SPP_MCHN");
    case Level1: return QStringLiteral("SPP_LV1");
    case Level2: return QStringLiteral("SPP_LV2");
    case Level3: return QStringLiteral("SPP_LV3");
    case None: break;
    }
    return QString();
}

namespace {

// The key of the node with a full code, null when there is none: machines by their unique code,
// parts by their indexed full code. The cast lets a part's long code be compared with the short
// machine codes instead of overflowing them; "+ 0" keeps min() off the key index, which it would
// walk from end to end for a code that is not there. %1 stands for the code.
const char *const kKeyOfCode[] = {
    "select min(ID_MCHN + 0) from MACHINE where \"code\" = cast(%1 as varchar(100))",
    "select min(ID_LV1 + 0) from LEVEL1 where \"code_prefix\" = %1",
    "select min(ID_LV2 + 0) from LEVEL2 where \"code_prefix\" = %1",
    "select min(ID_LV3 + 0) from LEVEL3 where \"code_prefix\" = %1",
};

} // namespace

FailedNode FailedNode::find(Connection &connection, const QString &codePrefix)
{
    FailedNode node;
    if (codePrefix.isEmpty())
        return node;
    for (int level = Machine; level <= Level3; ++level) {
        Query query(connection, QString::fromLatin1(kKeyOfCode[level]).arg(QStringLiteral(":CODE")));
        query.bind(QStringLiteral("CODE"), codePrefix);
        const QVariant id = query.scalar();
        if (!id.isNull()) {
            node.level = Level(level);
            node.id = id.toInt();
            return node;
        }
    }
    return node;
}

QString FailedNode::existsExpression(const QString &code)
{
    QStringList keys;
    for (int level = Machine; level <= Level3; ++level)
        keys << QLatin1Char('(') + QString::fromLatin1(kKeyOfCode[level]).arg(code) + QLatin1Char(')');
    return QStringLiteral("iif(coalesce(") + keys.join(QStringLiteral(", ")) + QStringLiteral(") is null, 0, 1)");
}
