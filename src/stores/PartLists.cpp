#include "PartLists.h"

#include "data/DataModule.h"

PartLists::PartLists(TDataModule1 &dm) : m_dm(dm)
{
    // Read again by someone else (a dialog's opening): the versions seen are no longer known.
    m_reset = QObject::connect(dm.ZQuery_SPARE_PART, &RecordSet::rowsReset, [this] {
        if (!m_reading)
            m_known = false;
    });
}

PartLists::~PartLists()
{
    QObject::disconnect(m_reset);
}

QHash<int, qint64> PartLists::versions() const
{
    QHash<int, qint64> found;
    Query query(m_dm.ZConnection(), QStringLiteral("select ID_SPP, RDB$RECORD_VERSION from SPARE_PART"));
    query.exec();
    while (query.next())
        found.insert(query.value(0).toInt(), query.value(1).toLongLong());
    return found;
}

void PartLists::refreshCatalogue()
{
    RecordSet *parts = m_dm.ZQuery_SPARE_PART;
    m_lastRead = false;
    m_lastWhole = false;
    if (parts->isEditing())
        return;   // never under a row being typed
    // The versions first: a change committed between the two readings is read with the
    // catalogue and seen as a change once more next time, never missed.
    QHash<int, qint64> now = versions();
    QVector<QVariant> changedParts = m_pending;
    bool whole = !m_known || !parts->isActive() || now.size() != m_versions.size();
    for (auto it = now.constBegin(); !whole && it != now.constEnd(); ++it) {
        const auto seen = m_versions.constFind(it.key());
        if (seen == m_versions.constEnd())
            whole = true;   // a part added (and another removed)
        else if (*seen != *it && !changedParts.contains(QVariant(it.key())))
            changedParts << it.key();
    }
    if (!whole && changedParts.isEmpty())
        return;
    m_reading = true;
    try {
        if (!whole)
            parts->refreshRows(QStringLiteral("ID_SPP"), changedParts);
        else if (parts->isActive())
            parts->refresh();
        else
            parts->open();
    } catch (...) {
        m_reading = false;
        m_known = false;
        throw;
    }
    m_reading = false;
    m_pending.clear();
    m_versions = std::move(now);
    m_known = true;
    m_lastRead = true;
    m_lastWhole = whole;
}

void PartLists::readPartsOf(const QVariant &type)
{
    RecordSet *partsOfType = m_dm.ZQuery_SPP_P;
    partsOfType->close();
    partsOfType->setParam(QStringLiteral("spp_tp"), type);
    partsOfType->open();
}

void PartLists::refreshPart(const QVariant &part, const QVariant &type)
{
    RecordSet *parts = m_dm.ZQuery_SPARE_PART;
    RecordSet *partsOfType = m_dm.ZQuery_SPP_P;
    if (!parts->isActive() || parts->isEditing() || RecordSet::keyText(partsOfType->param(QStringLiteral("spp_tp"))) != RecordSet::keyText(type)
        || !partsOfType->isActive()) {
        refreshCatalogue();
        readPartsOf(type);
        return;
    }
    m_reading = true;
    try {
        parts->refreshRows(QStringLiteral("ID_SPP"), {part});
        partsOfType->refreshRows(QStringLiteral("ID_SPP"), {part});
    } catch (...) {
        m_reading = false;
        m_known = false;
        throw;
    }
    m_reading = false;
    m_pending.removeAll(part);
    // Its row version moved: the next check reads it once more, which costs one part.
}
