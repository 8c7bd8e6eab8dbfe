#pragma once

#include <QDate>
#include <QHash>
#include <QTime>
#include <QVariant>
#include <QVector>

class Connection;

// The store statistics of spare parts over a period from the first day S to the last day E:
// the quantity installed anywhere, the highest criticality among the installed rows, and from
// the stock movements the lowest stock level (dead stock), the time-weighted average stock and
// the rotation index (quantity withdrawn / average stock).
//
// The stock walk: the opening stock O is what the receipts before S brought in minus what the
// withdrawals before S took out. The movements from S to E (both included) are walked in order
// of day, time and entry; the level L starts at O, and every movement first adds
// (its day - the day before) x L to the stock-days, then moves L. After the last movement the
// days up to E at the last level are added; the average is stock-days / (E - S). A part without
// movements in the period has no dead stock, average or rotation; a period of no days (E not
// after S) gives none either, and an average of 0 gives no rotation.
namespace StoreStatistics {

struct Movement {
    QDate day;
    QTime time;          // null sorts first
    int entry = 0;       // ID_ADDPCK: the order of entry among movements of one minute
    double quantity = 0;
    QString kind;        // "A" receipt, "P" withdrawal
};

// What the statistics of one part are made of.
struct PartData {
    double installed = 0;
    double criticalityMax = 0;
    double opening = 0;
    QVector<Movement> movements;   // of the period, in walking order once sorted()
    void sort();
};

struct Figures {
    double installed = 0;
    double criticalityMax = 0;
    QVariant deadStock;   // null when the walk met no movement
    QVariant average;
    QVariant rotation;    // null also when the average is 0
};

Figures compute(const PartData &part, const QDate &first, const QDate &last);

// Reads what the statistics of the parts `ids` need, a few statements for all of them; parts
// without any data get an empty PartData.
QHash<int, PartData> read(Connection &connection, const QVector<int> &ids, const QDate &first, const QDate &last);

// The value of the store: quantity x price over every receipt (withdrawals are not subtracted);
// of the whole store, and of the parts of one type. Exact to the cent (SafeSums::Money).
double storeValue(Connection &connection);
double typeValue(Connection &connection, const QVariant &typeId);

// An amount as the statistics show it: currency with 2 decimals, 8 significant digits.
QString formatAmount(double value);

} // namespace StoreStatistics
