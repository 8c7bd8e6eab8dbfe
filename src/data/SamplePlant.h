#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// Fills an empty plant database with a consistent, realistic plant: reference data, the asset
// hierarchy, the spare-part store with its movement history, work orders with their bookings and
// closures, installed parts and extra costs.
//
// Everything is written as the program's own dialogs would have written it: keys come from the
// database's generators, full codes are composed as the location editor composes them, stock and
// current price follow the movements, booked costs use the rates and the current price at the
// moment of booking, closures carry the totals of their bookings and register the used parts.
//
// The data depend only on the seed and the end day: the same seed gives the same plant, shifted
// in time so that its history ends the day before `endDay`. Only the users' passwords are not
// derived from the seed: they come from the system's secure random source.
class SamplePlant {
public:
    enum Size {
        Small,   // a demo: about 10 machines, 200 spare parts, 500 work orders over two years
        Large    // for benchmarks: 500 machines, 5,000 spare parts, 200,000 work orders over ten years
    };

    struct Options {
        Size size = Small;
        quint32 seed = 1;
        QDate endDay;          // the history ends the day before; null means today
        bool users = true;     // an administrator and a user (only for the small plant)
    };

    struct Account {
        QString role;          // "Amministratore" or "Utente"
        QString username;
        QString password;      // in clear: shown once, stored hashed
        QString permission;    // "A" or "U"
    };

    struct Summary {
        Size size = Small;
        quint32 seed = 0;
        QDate firstDay, lastDay;     // the days the history covers
        QMap<QString, int> rows;     // rows written, by table
        QList<Account> accounts;
        qint64 milliseconds = 0;

        // The lines to print once on the console, passwords included.
        QStringList report() const;
    };

    // Writes the plant into the open transaction of `connection`, which must hold the schema and
    // no data. Nothing is committed: the caller commits (or rolls back) the whole plant at once.
    // `progress` receives short Italian status lines for the console.
    static Summary generate(Connection &connection, const Options &options,
                            const std::function<void(const QString &)> &progress = {});
    static Summary generate(Connection &connection, Size size, quint32 seed,
                            const std::function<void(const QString &)> &progress = {});

    // "small" or "large" (any letter case).
    static bool parseSize(const QString &text, Size *size);
};
