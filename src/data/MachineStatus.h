#pragma once

#include <QString>
#include <QVariant>

class Connection;

// What the open work orders of one machine say about it: how many there are, a criticality
// score (6 for each of severity "H", 3 for "M", 1 for "L") and the state of the machine in words
// ("NON FUNZIONANTE" when any says the machine is stopped, otherwise "PARZIALMENTE" when any
// says it is half working, otherwise "FUNZIONANTE").
struct MachineStatus {
    int wonum = 0;
    int crit = 0;
    int stopped = 0, half = 0, working = 0;

    // Counts one open work order with its MACHINE_STATUS and PRIORITY letters.
    void add(const QVariant &machineStatus, const QVariant &priority)
    {
        ++wonum;
        const QString p = priority.toString();
        if (p == QLatin1String("H"))
            crit += 6;
        else if (p == QLatin1String("M"))
            crit += 3;
        else if (p == QLatin1String("L"))
            crit += 1;
        const QString s = machineStatus.toString();
        if (s == QLatin1String("N"))
            ++stopped;
        else if (s == QLatin1String("H"))
            ++half;
        else if (s == QLatin1String("Y"))
            ++working;
    }

    QString status() const
    {
        if (wonum == 0)
            return QStringLiteral("FUNZIONANTE");
        if (stopped > 0)
            return QStringLiteral("NON FUNZIONANTE");
        if (half > 0)
            return QStringLiteral("PARZIALMENTE");
        if (working > 0)
            return QStringLiteral("FUNZIONANTE");
        return QString();
    }

    // The open work orders of one machine (its own and those of every part below it), read now.
    static MachineStatus read(Connection &connection, const QString &machineCode);
};
