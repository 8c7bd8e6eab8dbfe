#pragma once

// The plant of the label and scan tests (WorkOrderFixture's) at a desk on a fresh database and,
// for the tests that need the whole program, the main window. Header-only.

#include "support/DeskFixture.h"
#include "workorders/WorkOrderFixture.h"

#include "app/TMAINdlg.h"
#include "data/DataModule.h"

#include <memory>

struct LabelsPlant : DeskFixture {
    WorkOrderFixture::Plant plant;
    std::unique_ptr<TMAINdlg> main;

    void setUp()
    {
        openDesk(Desk::Unwatched);
        plant = WorkOrderFixture::Plant();
        plant.create(own());
        dm->commit();
    }
    void tearDown()
    {
        main.reset();
        closeDesk();
    }
};
