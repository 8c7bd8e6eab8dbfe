#pragma once

// The plant of the label and scan tests (WorkOrderFixture's) on a fresh database, with the data
// module over it, a recorder of the messages and, for the tests that need the whole program, the
// main window. Header-only.

#include "support/MessageRecorder.h"
#include "support/TestDatabase.h"
#include "workorders/WorkOrderFixture.h"

#include "app/TMAINdlg.h"
#include "data/DataModule.h"

#include <memory>

struct LabelsPlant {
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<MessageRecorder> messages;
    WorkOrderFixture::Plant plant;
    std::unique_ptr<TMAINdlg> main;

    Connection &own() { return dm->ZConnection(); }

    void setUp()
    {
        dm = std::make_unique<TDataModule1>();
        dm->connectTo(TestDatabase::fresh());
        messages = std::make_unique<MessageRecorder>();
        plant = WorkOrderFixture::Plant();
        plant.create(own());
        dm->commit();
    }
    void tearDown()
    {
        main.reset();
        messages.reset();
        dm.reset();
    }
};
