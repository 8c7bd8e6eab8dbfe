#pragma once

#include <QString>
#include <QMetaObject>
#include <QVariant>

class TDataModule1;

// The part lists that the movements dialog shows beside the current movement: the whole
// catalogue (ZQuery_SPARE_PART: names, types, current prices, average prices) and the parts of
// the movement's type (ZQuery_SPP_P: the part box and the stock on the shelf).
//
// Every move to another movement must show the parts as the database holds them now. Reading
// the catalogue again costs an aggregate over every receipt, so it is read again only when a
// part changed since it was read: a fingerprint of the parts — their number and a sum of a hash
// of every part's key and row version (RDB$RECORD_VERSION, the transaction that wrote it) —
// computed by the database in one pass, is compared with the one taken at the last reading. Every receipt and withdrawal changes its part, so the average
// prices follow too. A reading made by anybody else, or a change made by this desk
// (changed()), makes the next check read the catalogue again.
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
    // Reads the catalogue again on the next call, whatever the versions say.
    void changed() { m_known = false; }
    // True when the last refreshCatalogue() read the catalogue again.
    bool lastReadCatalogue() const { return m_lastRead; }

private:
    QString fingerprint() const;

    TDataModule1 &m_dm;
    QString m_fingerprint;
    bool m_known = false;
    bool m_reading = false;
    bool m_lastRead = false;
    QMetaObject::Connection m_reset;
};
