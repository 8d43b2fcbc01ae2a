#include "SyncFixture.h"

#include "DocFixture.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "sync/Communications.h"
#include "sync/SyncEngine.h"
#include "data/DataLayer.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>
#include <QFile>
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
    QTRY_COMPARE(Communications::ConnectionsInFlight(), 0);
    Communications::SetRequestTimeoutForTests(0);
}

Json::object FileDocument(const QString& path)
{
    auto v = Json::Parse(Fixture::ReadFile(path).toStdString());
    return v && v->is_object() ? v->as_object() : Json::object();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    // Woken by the events themselves (the answers on their sockets), not by
    // a polling step: a sync of a few requests costs what its requests cost.
    // The timer only makes sure that the deadline is looked at.
    QTimer tick;
    tick.start(100);
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs one sync to its end.
void Sync()
{
    DataLayer::PersistenceSyncDownStart();
    QVERIFY2(WaitUntil([] { return !DataLayer::SyncStatusSyncing() && Communications::ConnectionsInFlight() == 0; }),
             "the sync did not end");
}

const Json::object* StoreRow(const FakeSyncService& server, const char* topic, const char* id)
{
    const Json::object* rows = Json::FindObject(server.store, topic);
    return rows ? Json::FindObject(*rows, id) : nullptr;
}

Device MakeDevice(const char* name, const char* doc)
{
    const QString file = QDir(TestEnv::Documents()).filePath(QString::fromLatin1(name) + ".json");
    QFile::remove(file);
    return {file, Fixture::Object(doc), {}};
}

// Runs one sync on d: its document in place, the engine's memory of the
// run forgotten (another program), its lines kept.
void SyncOn(Fixture::SyncEnvBase& env, Device& d)
{
    SyncEngine::ResetForTests();
    DataLayer::PersistenceReplace(d.doc);
    DataLayer::SetPersistenceFolderItem(d.file);
    DataLayer::DataChangedLocallyDetect();
    env.log.clear();
    Sync();
    d.doc = DataLayer::Persistence();
    d.log = env.log;
}

namespace {
// Row id of d's "actual" topic in the document installed from d (added
// when missing), for an edit made as typed.
Json::object& RowToEdit(Device& d, const char* id)
{
    DataLayer::PersistenceReplace(d.doc);
    Json::object& rows = Quillmont::TopicItemsGet("actual");
    if (!rows.contains(id))
        rows[id] = Fixture::Object(QStringLiteral("{\"account\":\"ACC\"}"));
    return rows[id].as_object();
}
} // namespace

// Changes the note of a row of d (adding the row when missing), as typed.
void Edit(Device& d, const char* id, const char* note) { EditKey(d, id, "note", Json::value(note)); }

void EditKey(Device& d, const char* id, std::string_view key, const Json::value& value)
{
    Json::object& row = RowToEdit(d, id);
    const bool before = DataLayer::RowChangedLocally(row);
    DataLayer::PersistenceWillChange(row);
    row[key] = value;
    DataLayer::PersistenceMarkAsChanged(row, before);
    d.doc = DataLayer::Persistence();
}

void EditField(Device& d, const char* id, std::string_view key, const Json::value& value)
{
    Json::object& row = RowToEdit(d, id);
    const bool before = DataLayer::RowChangedLocally(row);
    const bool figure = key == "amount" || key == "vat";
    const std::vector<std::string> fields{std::string(key)};
    DataLayer::PersistenceWillChange(row, fields);
    row[key] = value;
    if (figure)
        row["total"] = Json::ReadDouble(row, "amount", 0) * (1 + Json::ReadDouble(row, "vat", 0) / 100);
    DataLayer::PersistenceMarkAsChanged(row, before, fields);
    d.doc = DataLayer::Persistence();
}

void ToolSet(Device& d, const char* id, std::string_view key, const Json::value& value)
{
    DataLayer::PersistenceReplace(d.doc);
    if (Json::object* row = DataLayer::RowFind("actual", id))
        DataLayer::PersistenceToolSet(*row, key, value);
    d.doc = DataLayer::Persistence();
}

// The rows of "actual" with their notes ("id=note"), sorted.
QStringList Notes(const Json::object& doc)
{
    QStringList out;
    if (const Json::object* rows = Json::FindObject(doc, "actual"))
        for (const auto& kv : *rows)
            if (const Json::object* row = kv.value().if_object(); row && !row->contains("_deleted"))
                out << Json::ToQString(kv.key()) + "=" + Json::ReadString(*row, "note");
    out.sort();
    return out;
}

// Two computers of one realm that both hold the rows r1 ("one") and r2
// ("two"), written and sent by a.
void TwoDevicesInStep(Fixture::SyncEnvBase& env, Device& a, Device& b)
{
    a = MakeDevice("deviceA", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
    b = MakeDevice("deviceB", "{\"actual\":{},\"_config\":{\"realm\":\"realm1\"}}");
    Edit(a, "r1", "one");
    Edit(a, "r2", "two");
    SyncOn(env, a);
    SyncOn(env, b);
}

// The stamp a topic is asked from, as the document holds it.
double TopicStampOf(const Json::object& doc, const char* topic)
{
    const Json::object* stamps = Json::FindObject(doc, "_lastSyncByTopic");
    return stamps ? Json::ReadDouble(*stamps, topic, -2) : -2;
}

// A part of what the document keeps of the service, or null.
const Json::object* SyncStatePart(const Json::object& doc, const char* part)
{
    const Json::object* state = Json::FindObject(doc, "_syncState");
    return state ? Json::FindObject(*state, part) : nullptr;
}

// Makes the last listing of every row from the start a day old on d: its
// next sync lists every topic whole.
void WholeListingDue(Device& d)
{
    Json::value& state = d.doc["_syncState"];
    if (!state.is_object())
        state = Json::object();
    state.as_object()["wholeListedOn"] = 0.0;
}

void ListedWholeNow()
{
    Json::value& state = DataLayer::Persistence()["_syncState"];
    if (!state.is_object())
        state = Json::object();
    state.as_object()["wholeListedOn"] = Utils::Now();
}

} // namespace Fixture
