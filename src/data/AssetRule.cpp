/*
 * Binds both parameters of the condition; M1 gives M1 and M1/.
 */
#include "AssetRule.h"

#include "Connection.h"

void AssetRule::bind(Query &query, const QString &param, const QString &assetCode)
{
    query.bind(param, assetCode);
    query.bind(param + QStringLiteral("_BELOW"), below(assetCode));
}
