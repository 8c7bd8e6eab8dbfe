#pragma once

// A desk's data module on a database, for the tests of the data layer (nothing of the windows).
// Header-only.

#include "data/DataModule.h"

#include <memory>

namespace DataDesk {

inline std::unique_ptr<TDataModule1> connect(const ConnectionSettings &settings)
{
    auto dm = std::make_unique<TDataModule1>();
    dm->connectTo(settings);
    return dm;
}

} // namespace DataDesk
