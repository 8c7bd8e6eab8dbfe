#include "AssetLists.h"

#include "app/Messages.h"
#include "data/DbError.h"
#include "data/RecordSet.h"

#include <QWidget>

namespace {

const QString PARENT = QStringLiteral("PARENT");
const QString CODE = QStringLiteral("code");
const QString CODE_PREFIX = QStringLiteral("code_prefix");

bool sameKey(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull() || !a.isValid() || !b.isValid())
        return false;
    bool okA = false, okB = false;
    const qlonglong ka = a.toLongLong(&okA), kb = b.toLongLong(&okB);
    return okA && okB && ka == kb;
}

} // namespace

AssetLists::AssetLists(RecordSet *machines, RecordSet *level1, RecordSet *level2, RecordSet *level3, QObject *parent)
    : QObject(parent)
{
    m_lists[Machine] = machines;
    m_lists[Level1] = level1;
    m_lists[Level2] = level2;
    m_lists[Level3] = level3;
    // The level-3 list has nobody below it to lead.
    for (int level = Machine; level < Level3; ++level) {
        RecordSet *set = m_lists[level];
        if (!set)
            continue;
        connect(set, &RecordSet::rowsReset, this, [this, level] { listChanged(level); });
        connect(set, &RecordSet::currentChanged, this, [this, level] { listChanged(level); });
        connect(set, &RecordSet::rowChanged, this, [this, level] { listChanged(level); });
    }
}

RecordSet *AssetLists::list(int level) const
{
    return level >= 0 && level < LevelCount ? m_lists[level].data() : nullptr;
}

void AssetLists::reopen()
{
    for (int level = Level3; level >= Machine; --level)
        if (RecordSet *set = list(level); set && set->isEditing())
            set->cancel();
    RecordSet *machines = list(Machine);
    machines->close();
    machines->open();
}

QString AssetLists::tableName(int level)
{
    return level == Machine ? QStringLiteral("MACHINE") : QStringLiteral("LEVEL%1").arg(level);
}

QString AssetLists::keyColumn(int level)
{
    return level == Machine ? QStringLiteral("ID_MCHN") : QStringLiteral("ID_LV%1").arg(level);
}

QString AssetLists::parentColumn(int level)
{
    return level <= Machine ? QString() : keyColumn(level - 1);
}

QString AssetLists::fullCode(const QString &parentFullCode, const QString &code)
{
    return parentFullCode + QLatin1Char('/') + code;
}

QString AssetLists::currentFullCode(int level) const
{
    const RecordSet *set = list(level);
    if (!set || !set->isActive() || set->currentRow() < 0)
        return QString();
    const QVariant v = set->value(level == Machine ? CODE : CODE_PREFIX);
    return v.isNull() ? QString(QLatin1String("")) : v.toString();
}

bool AssetLists::parentIsCurrent(int level) const
{
    const RecordSet *up = list(level - 1), *own = list(level);
    if (level < Level1 || !up || !own || !up->isActive() || up->currentRow() < 0 || up->isEditing())
        return false;
    return sameKey(up->value(keyColumn(level - 1)), own->param(PARENT));
}

void AssetLists::composeRow(int level, const QString &code)
{
    RecordSet *up = list(level - 1), *own = list(level);
    if (level < Level1 || !up || !own)
        return;
    own->setValue(CODE_PREFIX, fullCode(currentFullCode(level - 1), code));
    own->setValue(parentColumn(level), up->value(keyColumn(level - 1)));
}

void AssetLists::listChanged(int level)
{
    // The lists read again here announce their own changes: the outer run already leads them.
    if (!m_active || m_following)
        return;
    m_following = true;
    try {
        follow(level);
    } catch (const DbError &e) {
        Messages::error(e, m_messageParent);
    }
    m_following = false;
}

void AssetLists::follow(int level)
{
    for (int k = level; k < Level3; ++k) {
        RecordSet *up = list(k), *down = list(k + 1);
        if (!up || !down || !up->isActive() || up->isEmpty() || up->isEditing() || down->isEditing())
            break;
        const QVariant parentKey = up->value(keyColumn(k));
        down->close();
        down->setParam(PARENT, parentKey);
        down->open();
    }
    // Below an empty list there is nothing to show.
    for (int k = level; k < Level3; ++k) {
        const RecordSet *set = list(k);
        if (!set || set->isEmpty()) {
            closeFrom(k + 1);
            break;
        }
    }
}

void AssetLists::closeFrom(int level)
{
    for (int k = level; k < LevelCount; ++k) {
        RecordSet *set = list(k);
        if (!set || set->isEditing())
            break;
        if (set->isActive())
            set->close();
    }
}
