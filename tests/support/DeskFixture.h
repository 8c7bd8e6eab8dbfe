#pragma once

// The fixture of a test at one desk: a fresh plant database (`settings`), the data module over
// it (`dm`, watched as the windows' one is unless told) and a recorder of the messages
// (`messages`). A test class derives from it, calls openDesk() in init() and closeDesk() in
// cleanup(). Header-only; for tests that link cmms_app.

#include "Desk.h"
#include "MessageRecorder.h"
#include "TestDatabase.h"

#include <memory>

class DeskFixture {
protected:
    void openDesk(Desk::Watch watch = Desk::Watched) { openDesk(TestDatabase::fresh(), watch); }
    void openDesk(const ConnectionSettings &on, Desk::Watch watch = Desk::Watched)
    {
        settings = on;
        dm = Desk::connect(settings, watch);
        messages.reset();   // the recorder restores the sink it replaced: one at a time
        messages = std::make_unique<MessageRecorder>();
    }
    void closeDesk()
    {
        messages.reset();
        dm.reset();
    }

    Connection &own() { return dm->ZConnection(); }
    // On this desk's connection, or on another one.
    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return Sql::scalar(own(), sql, params); }
    void exec(const QString &sql, const QVariantList &params = {}) { Sql::exec(own(), sql, params); }
    static QVariant scalar(Connection &c, const QString &sql, const QVariantList &params = {})
    {
        return Sql::scalar(c, sql, params);
    }
    static void exec(Connection &c, const QString &sql, const QVariantList &params = {}) { Sql::exec(c, sql, params); }

    ConnectionSettings settings;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<MessageRecorder> messages;
};
