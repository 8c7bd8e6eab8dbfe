#pragma once

#include "labels/LabelPrinter.h"

#include <QList>
#include <QVariant>

class Connection;

// What the label window offers: every machine and functional part of the plant, or every spare
// part, as the database holds them now (rows posted in the open window included).
struct LabelCandidate {
    LabelItem item;                 // the full code and the name
    int level = 0;                  // machines and parts: 0 (machine) to 3
    QVariant keys[4];               // machines and parts: the keys of the machine and of each part down to it
    QVariant typeKey;               // spare parts: the part type
    QString typeName;

    QVariant key() const { return keys[level]; }
    // A machine or part below `other`, or `other` itself (by keys, whatever the codes say).
    bool isWithin(const LabelCandidate &other) const
    {
        return other.level <= level && keys[other.level] == other.key();
    }
};

class LabelCandidates {
public:
    // Machines and parts by full code: a machine comes right before its parts. Throws DbError.
    static QList<LabelCandidate> assets(Connection &connection);
    // Spare parts by code, each with its type. Throws DbError.
    static QList<LabelCandidate> spareParts(Connection &connection);
};
