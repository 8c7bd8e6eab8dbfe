/*
 * Adds calculated store figures to ZQuerySPPstat and fills them through two handlers sharing one
 * hash keyed by part. The prepare handler fills the hash for the rows of a batch, either from
 * figures left by primeStatisticsFields() or by reading and computing them. The calculation
 * handler then takes each row's figures from the hash during a bulk calculation, and otherwise
 * queries that single part. Primed figures wait in one static slot, which the next prepare empties
 * whether or not it can use them.
 */
#include "DerivedFields.h"

#include "DataModule.h"
#include "StoreStatistics.h"

#include <algorithm>
#include <memory>

namespace {

// Figures computed ahead of the next read (primeStatisticsFields).
struct Primed {
    // False marks an empty slot; the period below must equal the module's for the figures to be
    // used.
    bool ready = false;
    QDate first, last;
    QHash<int, StoreStatistics::Figures> figures;
};

Primed &primed()
{
    static Primed p;
    return p;
}

} // namespace

// Replaces figures still waiting from an earlier call.
void primeStatisticsFields(const QHash<int, StoreStatistics::Figures> &figures, const QDate &first,
                           const QDate &last)
{
    primed() = {true, first, last, figures};
}

// The store statistics of ZQuerySPPstat over the data module's statistics period. One pass over
// the rows read gathers the installed rows, opening stocks and period movements of every listed
// part in a few statements; a row calculated again on its own reads its part afresh.
void defineStatisticsFields(TDataModule1 &dm)
{
    RecordSet *set = dm.ZQuerySPPstat;
    set->setReadWhole(true);   // the statistics of every listed part are gathered together
    set->addCalculated(QStringLiteral("installated"), FieldType::Double);
    set->addCalculated(QStringLiteral("Deadstock"), FieldType::Double);
    for (const char *name : {"SPPaveragestor", "SPPnumRotation", "criticalityMAX"}) {
        FieldDef &f = set->addCalculated(QLatin1String(name), FieldType::Double);
        f.format = DisplayFormat::Digits;
        f.digits = 6;
    }
    // The indexes are looked up once, after the fields exist, and copied into the handlers.
    const int id = set->fieldIndex(QStringLiteral("ID_SPP"));
    const int installed = set->fieldIndex(QStringLiteral("installated"));
    const int deadStock = set->fieldIndex(QStringLiteral("Deadstock"));
    const int average = set->fieldIndex(QStringLiteral("SPPaveragestor"));
    const int rotation = set->fieldIndex(QStringLiteral("SPPnumRotation"));
    const int criticality = set->fieldIndex(QStringLiteral("criticalityMAX"));

    // The handlers copy this pointer, not the module, and ask it for the period at each run, so a
    // changed period counts from the next calculation.
    TDataModule1 *module = &dm;
    // Owned jointly by both handlers, so it outlives this function.
    auto gathered = std::make_shared<QHash<int, StoreStatistics::Figures>>();
    set->setPrepareHandler([=](RecordSet &s) {
        gathered->clear();
        QVector<int> ids;
        ids.reserve(s.batchEnd() - s.batchBegin());
        for (int r = s.batchBegin(); r < s.batchEnd(); ++r) {
            const QVariant key = s.value(r, id);
            if (!key.isNull())
                ids.append(key.toInt());
        }
        const QDate first = module->statisticsStart(), last = module->statisticsEnd();
        // Moving leaves `ready` set in the slot, hence the reset: primed figures serve one read at
        // most.
        Primed ahead = std::move(primed());
        primed() = Primed();
        // One missing part rejects the whole set: figures primed for parts 1, 2 and 3 serve a read
        // of 1 and 3, but a read of 1 and 4 is computed anew. Extra parts do no harm.
        if (ahead.ready && ahead.first == first && ahead.last == last
            && std::all_of(ids.cbegin(), ids.cend(), [&ahead](int key) { return ahead.figures.contains(key); })) {
            *gathered = std::move(ahead.figures);
            return;
        }
        // The result has an entry for every id, even for parts without data.
        const auto parts = StoreStatistics::read(s.connection(), ids, first, last);
        gathered->reserve(parts.size());
        for (auto it = parts.constBegin(); it != parts.constEnd(); ++it)
            gathered->insert(it.key(), StoreStatistics::compute(it.value(), first, last));
    });
    set->setCalcHandler([=](RecordSet &s, int row) {
        const QVariant key = s.value(row, id);
        StoreStatistics::Figures figures;
        // A row without a key keeps the default figures: 0 for installed and criticality, null for
        // the other three.
        if (!key.isNull()) {
            if (s.bulkCalculation()) {
                figures = gathered->value(key.toInt());
            } else {
                // Outside a bulk calculation the hash may hold older figures, so it is neither
                // read nor updated here.
                const QDate first = module->statisticsStart(), last = module->statisticsEnd();
                figures = StoreStatistics::compute(
                    StoreStatistics::read(s.connection(), {key.toInt()}, first, last).value(key.toInt()), first, last);
            }
        }
        s.setCalculatedValue(row, installed, figures.installed);
        s.setCalculatedValue(row, criticality, figures.criticalityMax);
        s.setCalculatedValue(row, deadStock, figures.deadStock);
        s.setCalculatedValue(row, average, figures.average);
        s.setCalculatedValue(row, rotation, figures.rotation);
    });
}
