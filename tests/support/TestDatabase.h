#pragma once

#include "data/ConnectionSettings.h"

#include <QString>
#include <QTemporaryDir>
#include <optional>

// Fresh plant databases for tests. The first call builds a template database with the schema
// (once per test executable); every fresh() is a copy of it in the executable's scratch folder,
// so each test starts from an empty plant in milliseconds.
class TestDatabase {
public:
    // Pins the Italian locale (decimal comma), the embedded lock folder and, at the first call,
    // the clock (TestClock). Call from main or initTestCase before anything else.
    static void setUpEnvironment();

    static ConnectionSettings fresh(const QString &name = QString());
    static QString scratchFolder();

    // A new database on the local Firebird server that the test script starts, or nothing when
    // no server is available (CMMS_TEST_SERVER, CMMS_TEST_SERVER_USER, CMMS_TEST_SERVER_PASSWORD).
    static std::optional<ConnectionSettings> freshOnServer(const QString &name);
    static void dropOnServer(const ConnectionSettings &settings);
    // A fresh database for a test that runs on both: on the local server when `server` is true
    // (nothing when none is available: the test skips), else an embedded one.
    static std::optional<ConnectionSettings> freshFor(bool server, const QString &name);
    // The places a multi-desk test runs in, as a global data table (call from
    // initTestCase_data): a bool column "server", rows "embedded" and "server".
    static void addPlaces();
    // The database of a multi-desk test in the place of its global row (addPlaces): nothing when
    // that is the server and none is available (the test skips).
    static std::optional<ConnectionSettings> freshForPlace(const QString &name);
    // Drops a database of freshForPlace when it is on the server (an embedded one goes with the
    // scratch folder).
    static void dropIfOnServer(const ConnectionSettings &settings);
    // Why a test on the server skips.
    static constexpr const char *NoServer =
        "no local Firebird server (scripts/firebird-server start sets CMMS_TEST_SERVER)";
};
