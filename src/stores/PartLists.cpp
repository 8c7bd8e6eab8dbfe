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

QString PartLists::fingerprint() const
{
    Query query(m_dm.ZConnection(),
                QStringLiteral("select count(*), sum(mod(hash(ID_SPP || '.' || RDB$RECORD_VERSION), 1000000007)), "
                               "sum(RDB$RECORD_VERSION) from SPARE_PART"));
    query.exec();
    if (!query.next())
        return QString();
    return QStringLiteral("%1/%2/%3").arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
}

void PartLists::refreshCatalogue()
{
    RecordSet *parts = m_dm.ZQuery_SPARE_PART;
    m_lastRead = false;
    // The versions first: a change committed between the two readings is read with the
    // catalogue and seen as a change once more next time, never missed.
    QString now = fingerprint();
    if (!m_known || !parts->isActive() || now != m_fingerprint) {
        m_reading = true;
        try {
            if (parts->isActive())
                parts->refresh();
            else
                parts->open();
        } catch (...) {
            m_reading = false;
            m_known = false;
            throw;
        }
        m_reading = false;
        m_fingerprint = std::move(now);
        m_known = true;
        m_lastRead = true;
    }
}

void PartLists::readPartsOf(const QVariant &type)
{
    RecordSet *partsOfType = m_dm.ZQuery_SPP_P;
    partsOfType->close();
    partsOfType->setParam(QStringLiteral("spp_tp"), type);
    partsOfType->open();
}
