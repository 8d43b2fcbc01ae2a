#include "SyncFixture.h"

#include "DocFixture.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"

#include <QtTest>

namespace Fixture {

SyncEnvBase::SyncEnvBase(FakeSyncService& server)
{
    ResetCore();
    SyncEngine::ResetForTests();
    Utils::SetLogOn(true);
    // The lines as an open sync log window would show them.
    Utils::SetLogWindowHook([this](const QString& line) { log << line; });
    Utils::SetLogOpenWindowHook([this](const QString& line) { log << line; });
    server.apiKey = kSyncApiKey;
    SettingsManagement::SettingPut(SettingsManagement::kSyncApiKeyKey, boost::json::string(kSyncApiKey));
}

SyncEnvBase::~SyncEnvBase()
{
    Utils::SetLogWindowHook(nullptr);
    Utils::SetLogOpenWindowHook(nullptr);
}

void WaitForSyncIdle()
{
    QTRY_COMPARE_WITH_TIMEOUT(Communications::ConnectionsInFlight(), 0, 10000);
    Communications::SetRequestTimeoutForTests(0);
}

} // namespace Fixture
