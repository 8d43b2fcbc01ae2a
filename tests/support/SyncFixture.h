// The common ground of the tests that talk to FakeSyncService: fresh core
// and sync state, the log collected, the service's API key in the settings.
#pragma once

#include "FakeSyncService.h"
#include "data/Json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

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

// The data file at path as a JSON object (empty when unreadable).
Json::object FileDocument(const QString& path);
// Runs the event loop until done() holds (true) or timeoutMs passed
// (false). It wakes when an event arrives, not at fixed steps.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);
// Runs one sync of the open document to its end.
void Sync();
// The row of the service's store, or null.
const Json::object* StoreRow(const FakeSyncService& server, const char* topic, const char* id);

// One computer of the realm: its document and data file, put in place
// around each of its syncs as another copy of the program would hold them.
struct Device {
    QString file;
    Json::object doc;
    QStringList log; // the lines of its last sync
};


// A device named name (its file in Documents, removed) holding doc.
Device MakeDevice(const char* name, const char* doc);
// Runs one sync on d: its document in place, the engine's memory of the
// run forgotten (another program), its lines kept.
void SyncOn(SyncEnvBase& env, Device& d);
// Changes the note of a row of "actual" on d (adding the row when missing),
// as typed.
void Edit(Device& d, const char* id, const char* note);
// The same for any key of the row, with any value (a number, a tick).
void EditKey(Device& d, const char* id, std::string_view key, const Json::value& value);
// The same as an edit that says which field it changed, as the grid's
// cells, the note, the actions and the tools' edits do: an amount or a VAT
// computes the total with it.
void EditField(Device& d, const char* id, std::string_view key, const Json::value& value);
// A tool of the program (a split making room, a renumbering) sets a key of
// a row of "actual" on d, as the grid's tools do.
void ToolSet(Device& d, const char* id, std::string_view key, const Json::value& value);
// The rows of "actual" with their notes ("id=note"), sorted.
QStringList Notes(const Json::object& doc);
// Two computers of one realm that both hold the rows r1 ("one") and r2
// ("two"), written and sent by a.
void TwoDevicesInStep(SyncEnvBase& env, Device& a, Device& b);
// The stamp a topic is asked from, as the document holds it (-2: none).
double TopicStampOf(const Json::object& doc, const char* topic);
// A part of what the document keeps of the service, or null.
const Json::object* SyncStatePart(const Json::object& doc, const char* part);
// Makes the last listing of every row from the start a day old on d: its
// next sync lists every topic whole.
void WholeListingDue(Device& d);
// The open document listed every row from the start just now (a document
// without that time lists every row at its next sync).
void ListedWholeNow();

} // namespace Fixture
