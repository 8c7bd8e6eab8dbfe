#pragma once

#include "sheets/Sheet.h"

#include <QDate>
#include <QString>

class Connection;
class RecordSet;
struct TableDef;

// The spare parts to reorder: those whose stock is at or below their reorder level (a part
// without a level, or with a level of 0, is never listed). For each: stock, level, lot, the
// quantity suggested, the last price paid and the supplier to order from.
//
// The quantity suggested brings the stock back to the level plus one lot: level - stock + lot.
// At the moment the level is reached that is the lot, the usual rule of a reorder level; a stock
// already below the level (a large withdrawal, a part noticed late) adds what is missing, so that
// the delivery does not leave the part under its level and on this list again. Without a lot it
// is what is missing to reach the level.
//
// The last price paid is the part's current price, which every receipt sets to its own price
// (empty for a part never received). Its supplier: movements do not record who delivered, so the
// part is listed under the first of its suppliers by name, with the supplier's own code for it,
// and its other suppliers beside it; a part without suppliers is listed last, under none. The
// list is grouped by supplier (ordered by supplier's name, then by part code).
//
// One statement reads the whole list: the parts through the level condition, the supplier through
// the part-supply index; no movement is read.
class ReorderList {
public:
    // The fields of a row, as the record set holds them.
    static const TableDef &shape();
    static QString sql();
    // A read-only record set over the list, its numbers and amounts formatted for display.
    static RecordSet *createRecordSet(Connection &connection, QObject *parent = nullptr);

    static bool needsReorder(double stock, double level) { return level > 0 && stock <= level; }
    static double suggestedQuantity(double stock, double level, double lot);

    // The printed page: one section per supplier with its contacts and its parts, the amount per
    // supplier and in all. `rows` is the record set read in the list's own order (no view).
    static Sheet sheet(RecordSet &rows, const QDate &day);
};
