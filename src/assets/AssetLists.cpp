/*
 * Keeps four record sets linked as a hierarchy, so that a change in one list reads the lists below
 * it again for its current row. Signals of the upper three sets arrive in listChanged, which lets
 * follow() do the reading and closing while a flag holds back the signals this causes. The PARENT
 * parameter set there is also what tells later whether a part's parent is still current. The
 * search runs one query over all levels, and openAt() then walks the lists down to a hit, relying
 * on the linking being active to fill each next list.
 */
#include "AssetLists.h"

#include "app/Messages.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/SqlText.h"
#include "data/RecordSet.h"

#include <QWidget>

namespace {

const QString PARENT = QStringLiteral("PARENT");
const QString CODE = QStringLiteral("code");
const QString CODE_PREFIX = QStringLiteral("code_prefix");

// Compares two keys as whole numbers, whatever types the variants hold. A null or non-numeric key
// equals nothing, so two nulls are not the same key.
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
        // The connections below capture level by value, so each signal reports the list it came
        // from.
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
    // Out-of-range levels give a null pointer, so callers may ask for level - 1 or k + 1 and test
    // the result. A record set destroyed elsewhere gives null too, through QPointer.
    return level >= 0 && level < LevelCount ? m_lists[level].data() : nullptr;
}

void AssetLists::reopen()
{
    // Goes from the deepest list up: follow() stops at a list being edited, so the lower rows are
    // given up before a cancel higher up makes the lists below be read again.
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
    // The parent column has the name of the parent's own key: for level 2 it is ID_LV1, for a
    // machine a null string.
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
    // A row without a code gives an empty string that is not null, which keeps it apart from the
    // null string meaning "no row".
    return v.isNull() ? QString(QLatin1String("")) : v.toString();
}

bool AssetLists::parentIsCurrent(int level) const
{
    const RecordSet *up = list(level - 1), *own = list(level);
    if (level < Level1 || !up || !own || !up->isActive() || up->currentRow() < 0 || up->isEditing())
        return false;
    // PARENT holds the key for which follow() last read this list, so a difference means the list
    // above has moved since.
    return sameKey(up->value(keyColumn(level - 1)), own->param(PARENT));
}

void AssetLists::composeRow(int level, const QString &code)
{
    RecordSet *up = list(level - 1), *own = list(level);
    if (level < Level1 || !up || !own)
        return;
    // With a parent "M1/A" and the code "03" the row gets "M1/A/03". Both values come from the
    // current row of the list above, so parentIsCurrent() has to be checked first.
    own->setValue(CODE_PREFIX, fullCode(currentFullCode(level - 1), code));
    own->setValue(parentColumn(level), up->value(keyColumn(level - 1)));
}

void AssetLists::listChanged(int level)
{
    // The lists read again here announce their own changes: the outer run already leads them.
    if (!m_active || m_following)
        return;
    // Closing and opening lists in follow() emits the same signals that lead here. A DbError is
    // caught below, so the flag is cleared after it too and the linking goes on working.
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
    // Each pass makes the list just read the parent of the next: a change at level 1 reads level 2
    // for its current row, then level 3 for the row on which level 2 now stands.
    for (int k = level; k < Level3; ++k) {
        RecordSet *up = list(k), *down = list(k + 1);
        if (!up || !down || !up->isActive() || up->isEmpty() || up->isEditing() || down->isEditing())
            break;
        // Set between close and open, so that the list is opened with the rows of the new parent.
        const QVariant parentKey = up->value(keyColumn(k));
        down->close();
        down->setParam(PARENT, parentKey);
        down->open();
    }
    // Below an empty list there is nothing to show.
    for (int k = level; k < Level3; ++k) {
        const RecordSet *set = list(k);
        if (!set || set->isEmpty()) {
            // The first empty list decides: if level 1 has no rows, levels 2 and 3 are closed. The
            // first loop stops at such a list without touching those below, which may still show
            // children of an earlier row.
            closeFrom(k + 1);
            break;
        }
    }
}

void AssetLists::closeFrom(int level)
{
    for (int k = level; k < LevelCount; ++k) {
        RecordSet *set = list(k);
        // A row being typed protects its own list and those below it from being closed.
        if (!set || set->isEditing())
            break;
        if (set->isActive())
            set->close();
    }
}

QVector<AssetLists::Hit> AssetLists::find(Connection &connection, const QString &text, int limit)
{
    QVector<Hit> hits;
    const QString typed = text.trimmed();
    if (typed.isEmpty() || limit <= 0)
        return hits;
    // Each level with the keys of its ancestors. The code of the node itself or its name; the
    // full code too when a "/" was typed (a full code holds every ancestor's code).
    const bool fullCodes = typed.contains(QLatin1Char('/'));
    // A text of its own length: compared with a short code, the parameter would take its length.
    const QString typedText = QStringLiteral("cast(:T as varchar(200) character set utf8)");
    // Builds the condition for one table alias. Machines have no code_prefix to look in, as their
    // code already is their full code.
    auto matches = [fullCodes, &typedText](const QString &alias, bool hasPrefix) {
        QStringList any{SqlText::containing(alias + QStringLiteral(".\"code\""), typedText, true),
                        SqlText::containing(alias + QStringLiteral(".\"name\""), typedText, true)};
        if (fullCodes && hasPrefix)
            any << SqlText::containing(alias + QStringLiteral(".\"code_prefix\""), typedText, true);
        return QLatin1Char('(') + any.join(QLatin1String(" or ")) + QLatin1Char(')');
    };
    // Each branch fills the same seven columns: level, four keys from the machine down, full code
    // and name. Keys below the hit's own level are null, so a level-1 part has K0 and K1 only.
    const QString sql =
        QStringLiteral("select first %1 * from ("
                       "select 0 as LVL, m.ID_MCHN as K0, cast(null as integer) as K1, cast(null as integer) as K2, "
                       "cast(null as integer) as K3, cast(m.\"code\" as varchar(100)) as FULLCODE, m.\"name\" as NAME "
                       "from MACHINE m where %2 "
                       "union all select 1, a.ID_MCHN, a.ID_LV1, null, null, a.\"code_prefix\", a.\"name\" "
                       "from LEVEL1 a where %3 "
                       "union all select 2, a.ID_MCHN, b.ID_LV1, b.ID_LV2, null, b.\"code_prefix\", b.\"name\" "
                       "from LEVEL2 b join LEVEL1 a on a.ID_LV1 = b.ID_LV1 where %4 "
                       "union all select 3, a.ID_MCHN, b.ID_LV1, c.ID_LV2, c.ID_LV3, c.\"code_prefix\", c.\"name\" "
                       "from LEVEL3 c join LEVEL2 b on b.ID_LV2 = c.ID_LV2 join LEVEL1 a on a.ID_LV1 = b.ID_LV1 where %5"
                       ") h order by h.FULLCODE, h.LVL")
            .arg(limit)
            .arg(matches(QStringLiteral("m"), false), matches(QStringLiteral("a"), true), matches(QStringLiteral("b"), true),
                 matches(QStringLiteral("c"), true));
    Query query(connection, sql);
    // Cut after folding, so that the bound text fits the varchar(200) of the cast.
    query.bind(QStringLiteral("T"), RecordSet::foldedText(typed).left(200));
    query.exec();
    while (query.next()) {
        Hit hit;
        hit.level = query.value(0).toInt();
        for (int k = 0; k < LevelCount; ++k)
            hit.keys[k] = query.value(1 + k);
        hit.fullCode = query.value(5).toString();
        hit.name = query.value(6).toString();
        hits << hit;
    }
    return hits;
}

bool AssetLists::openAt(const Hit &hit)
{
    // Looked at before anything moves, so a refusal for this reason leaves the lists where they
    // were.
    for (int level = Machine; level < LevelCount; ++level)
        if (RecordSet *set = list(level); set && set->isEditing())
            return false;
    for (int level = Machine; level <= hit.level; ++level) {
        RecordSet *set = list(level);
        if (!set || !set->isActive())
            return false;
        // A list filtered to other rows shows its whole content again.
        if (set->hasView())
            set->clearView();
        // Moving the current row makes the list below be read again before the next pass looks in
        // it. For a level-2 hit, the machine, the level-1 part and the level-2 part are located in
        // that order.
        if (!set->locate(keyColumn(level), hit.keys[level]))
            return false;
    }
    return true;
}
