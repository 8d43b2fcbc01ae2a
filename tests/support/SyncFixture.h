// The common ground of the tests that talk to FakeSyncService: fresh core
// and sync state, the log collected, the service's API key in the settings.
#pragma once

#include "FakeSyncService.h"

#include <QStringList>

namespace Fixture {

// The API key the tests' service is set to accept.
inline constexpr const char* kSyncApiKey = "9876543210-1111222233334444-55555";

// Resets the core and the sync engine, turns the log on and keeps every
// log line in `log`, gives server and settings kSyncApiKey. The caller
// points the client at the server.
struct SyncEnvBase {
    QStringList log;

    explicit SyncEnvBase(FakeSyncService& server);
    ~SyncEnvBase();
    SyncEnvBase(const SyncEnvBase&) = delete;
    SyncEnvBase& operator=(const SyncEnvBase&) = delete;
};

// Waits until no request is in flight any more, then restores the client's
// request time-out (for a test's cleanup).
void WaitForSyncIdle();

} // namespace Fixture
