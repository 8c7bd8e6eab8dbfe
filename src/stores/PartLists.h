#pragma once

#include <QHash>
#include <QVector>
#include <QString>
#include <QMetaObject>
#include <QVariant>

class TDataModule1;

// The part lists that the movements dialog shows beside the current movement: the whole
// catalogue (ZQuery_SPARE_PART: names, types, current prices, average prices) and the parts of
// the movement's type (ZQuery_SPP_P: the part box and the stock on the shelf).
//
// Every move to another movement must show the parts as the database holds them now. Reading
// the catalogue again costs an aggregate over every receipt, so only what changed is read: the
// row version of every part (RDB$RECORD_VERSION, the transaction that last wrote it) is compared
// with the one seen at the last reading, and only the parts whose version moved are read again,
// with their average prices computed afresh. Every receipt and withdrawal changes its part, this
// desk's own included, so prices, stock and averages follow. A part added or removed, a reading
// made by anybody else, or changed(), makes the next check read the whole catalogue again.
class PartLists {
public:
    explicit PartLists(TDataModule1 &dm);
    ~PartLists();
    PartLists(const PartLists &) = delete;
    PartLists &operator=(const PartLists &) = delete;

    // Brings the catalogue up to date, reading it again only when a part changed.
    void refreshCatalogue();
    // Reads the parts of `type` again.
    void readPartsOf(const QVariant &type);
    // Right after this desk's own movement of `part`, of `type`: only that part changed, and it
    // is read again in both lists; no other part is looked at (the next refreshCatalogue() does).
    void refreshPart(const QVariant &part, const QVariant &type);
    // Reads the catalogue again on the next call, whatever the versions say.
    void changed() { m_known = false; }
    // This desk changed `part`: the next call reads it again. (A part changed twice in one
    // transaction keeps its row version, so the versions alone would not tell.)
    void changed(const QVariant &part) { m_pending << part; }
    // True when the last refreshCatalogue() read parts again (all of them or the changed ones);
    // lastReadWhole() tells whether it read the whole catalogue.
    bool lastReadCatalogue() const { return m_lastRead; }
    bool lastReadWhole() const { return m_lastWhole; }

private:
    QHash<int, qint64> versions() const;

    TDataModule1 &m_dm;
    QHash<int, qint64> m_versions;
    QVector<QVariant> m_pending;
    bool m_lastWhole = false;
    bool m_known = false;
    bool m_reading = false;
    bool m_lastRead = false;
    QMetaObject::Connection m_reset;
};
