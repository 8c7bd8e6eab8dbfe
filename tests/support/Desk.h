#pragma once

// One desk of the plant: its own data module (its own attachment and transaction) on a
// database, its connection watched as the program's windows watch theirs. A multi-desk test
// derives its desk from this one to add the desk's windows, which are then made while this
// desk's data module is the current one (and go before it). Header-only; for tests that link
// cmms_app.

#include "DataDesk.h"
#include "Sql.h"

#include "app/LongWork.h"

#include <memory>

struct Desk {
    enum Watch { Watched, Unwatched };

    // A data module connected to `settings`; watched unless told (tests that drive no window).
    static std::unique_ptr<TDataModule1> connect(const ConnectionSettings &settings, Watch watch = Watched)
    {
        auto dm = DataDesk::connect(settings);
        if (watch == Watched)
            LongWork::watch(dm->ZConnection());   // as the program's windows do
        return dm;
    }

    explicit Desk(const ConnectionSettings &settings, Watch watch = Watched) : dm(connect(settings, watch)) {}
    virtual ~Desk() = default;
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    Connection &own() { return dm->ZConnection(); }
    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return Sql::scalar(own(), sql, params); }

    std::unique_ptr<TDataModule1> dm;
};
