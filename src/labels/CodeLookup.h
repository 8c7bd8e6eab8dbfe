#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QVariant>

class Connection;

// What a code read from a label names: a machine (its code), a functional part (its full code)
// or a spare part (its code). Codes are upper case: a code read in lower case (a scanner typing
// with Caps Lock on) is looked for in upper case too.
class CodeLookup {
public:
    enum Kind { Machine = 0x1, Part = 0x2, SparePart = 0x4 };
    Q_DECLARE_FLAGS(Kinds, Kind)

    struct Match {
        Kind kind = Machine;
        int level = 0;          // 0 for a machine, 1 to 3 for a part
        QVariant key;           // ID_MCHN, ID_LV1..3 or ID_SPP
        QString code;           // as stored: the machine's code, the part's full code, the spare part's code
        QString name;
        QVariant typeKey;       // a spare part's type
    };

    // Every machine, part and spare part of the kinds asked for that carries `code` (a machine
    // and a spare part may share one). Throws DbError.
    static QList<Match> find(Connection &connection, const QString &code, Kinds kinds);

    // The messages for a code that names nothing of what was looked for.
    static QString unknownText(const QString &code, Kinds kinds);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CodeLookup::Kinds)
