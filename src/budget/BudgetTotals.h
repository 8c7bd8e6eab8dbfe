#pragma once

#include <QDate>
#include <QPointer>
#include <QVector>
#include <QString>

#include "data/RecordSet.h"
#include "data/SafeSums.h"

class TDataModule1;

// The expenses of a period, in three kinds, as the budget summary lists and adds them up:
// - external suppliers: the SUPPLIER_COST rows of the work orders opened in the period
//   (ZQueryBUDGETsup), an empty COST counting 0;
// - spare part purchases: the receipts of the period (ZQueryBUDGETaddpick), each at what was
//   paid for it, QUANTITY x PRICE;
// - extra costs: the EXTRA_COST rows of the period (ZQueryBUDGETextra).
// Every total is the sum of exactly the rows its list shows, read by the same statement.
//
// The lists show the work order's day, the supplier's name and the part's name through look-ups.
// Those are served by record sets of this class, read together with the lists, so that what
// the summary shows does not depend on what other dialogs hold in the catalogue's work order,
// supplier and spare part record sets (another dialog may have them closed, filtered or moved on
// to other rows). The look-ups are pointed back at the catalogue's record sets on destruction.
//
// No widgets: tested headless. All reads run on the data module's connection inside its open
// transaction; nothing here commits, rolls back or writes.
class BudgetTotals {
public:
    struct Totals {
        double suppliers = 0;
        double purchases = 0;
        double extras = 0;
        double spent() const { return SafeSums::addAmounts({suppliers, purchases, extras}); }
    };

    explicit BudgetTotals(TDataModule1 &dm);
    ~BudgetTotals();
    BudgetTotals(const BudgetTotals &) = delete;
    BudgetTotals &operator=(const BudgetTotals &) = delete;

    // Reads the three lists (and their look-ups) for the days first..last, both included, and
    // adds them up. A period whose last day is before its first gives three empty lists.
    // Throws DbError; the lists may then be partly re-read.
    Totals calculate(const QDate &first, const QDate &last);
    // The totals of the rows the lists hold now.
    Totals totalsOfLists() const;

    static double balance(double budget, const Totals &totals) { return SafeSums::addAmounts({budget, -totals.spent()}); }

    // An amount as the summary shows it: the shortest form that keeps up to 15 significant
    // digits, with the locale's decimal separator, no thousands separators, no currency.
    static QString formatAmount(double value);

    RecordSet *suppliers() const { return m_suppliers; }
    RecordSet *purchases() const { return m_purchases; }
    RecordSet *extras() const { return m_extras; }
    // The look-up sources of the lists.
    RecordSet *workOrderDays() const { return m_workOrderDays; }
    RecordSet *supplierNames() const { return m_supplierNames; }
    RecordSet *sparePartNames() const { return m_sparePartNames; }

private:
    void pointLookup(RecordSet *set, const QString &field, RecordSet *source);

    RecordSet *m_suppliers;
    RecordSet *m_purchases;
    RecordSet *m_extras;
    RecordSet *m_workOrderDays;
    RecordSet *m_supplierNames;
    RecordSet *m_sparePartNames;
    struct Repointed {
        QPointer<RecordSet> set;   // the data module may be gone first
        QString field;
        RecordSet *original;
    };
    QVector<Repointed> m_repointed;
};
