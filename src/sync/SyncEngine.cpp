#include "sync/SyncEngine.h"

#include "data/DataLayer.h"
#include "data/Utils.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

enum class Phase { None, Check, Down, Up };

struct SentRow {
    double lastedit = 0;  // the row's lastedit when it was sent
    bool wasMarked = false; // its _lastSync was -1 (not absent) when sent
};

int64_t g_queueCount = 0;
QDateTime g_syncTime;

Phase g_phase = Phase::None;
uint64_t g_serial = 0;
bool g_failed = false;

// Sync down: the stamp before the sync, put back when the sync down fails.
std::optional<Json::value> g_startStamp;

// Sync up: what was sent and not yet acknowledged, the counters at sending,
// rows edited while their update was on its way, acknowledged deletions.
std::unordered_map<std::string, SentRow> g_sentRows;
std::unordered_set<std::string> g_sentDeletes;
int64_t g_changedAtStart = 0;
int64_t g_deletedAtStart = 0;
int64_t g_keptMarks = 0;
std::unordered_map<std::string, std::unordered_set<std::string>> g_deleteAcks;

SyncEngine::Hooks g_hooks;

QString NowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

void Log(const QString& mark, const QString& text) { Utils::LogToWindow(mark + NowText() + text); }

std::string Key(std::string_view topic, std::string_view id)
{
    std::string k(topic);
    k += '\x1f';
    k += id;
    return k;
}

double SyncSeconds() { return double(g_syncTime.toMSecsSinceEpoch()) / 1000.0; }

uint64_t NewPhase(Phase p)
{
    g_phase = p;
    g_serial += 1;
    g_failed = false;
    Communications::SetRequestPhase(g_serial);
    return g_serial;
}

// Null when the answer belongs to the current phase of kind p; otherwise the
// answer is late (its phase is over) and must not touch the counter.
bool IsCurrent(const Communications::RequestInfo* req, Phase p)
{
    if (g_phase != p)
        return false;
    return !req || req->phase == g_serial;
}

// A row is due when it has no stamp or the stamp -1; a stamp that is not a
// number is due as well, so its content is never held back.
bool RowIsDue(const Json::object& row)
{
    const Json::value* v = Json::Find(row, "_lastSync");
    if (!v)
        return true;
    std::optional<double> d = Json::ToDouble(*v);
    return !d || *d == -1;
}

// Removes acknowledged deletions from their maps, one pass per map.
void FlushDeleteAcks()
{
    for (auto& [mapKey, ids] : g_deleteAcks)
        if (Json::object* map = Json::FindObject(DataLayer::Persistence(), mapKey))
            Json::EraseStable(*map, ids);
    g_deleteAcks.clear();
}

void RestoreStartStamp()
{
    Json::object& doc = DataLayer::Persistence();
    if (g_startStamp)
        doc["_lastSync"] = *g_startStamp;
    else
        Json::EraseStable(doc, "_lastSync");
}

// ---------------------------------------------------------------- phase ends

void EndCheck()
{
    g_phase = Phase::None;
    // A check that lost an answer tells nobody: its sum is incomplete, and
    // the Sync button keeps the count of the last complete check.
    if (!g_failed)
        DataLayer::DataAvailableNotify();
    DataLayer::SetDataAvailableChecking(false);
}

void EndSyncDown()
{
    if (g_failed) {
        g_phase = Phase::None;
        Log("???? ", QStringLiteral(" : Sync abandoned, nothing sent"));
        DataLayer::SetSyncStatusSyncing(false);
        return;
    }
    Log("==== ", QStringLiteral(": Running PersistenceSyncUpStart"));
    DataLayer::SetDataAvailableCount(0);
    DataLayer::DataAvailableNotify();
    DataLayer::PersistenceSyncUpStart();
}

void EndSyncUp()
{
    g_phase = Phase::None;
    FlushDeleteAcks();
    DataLayer::PersistenceSave();
    // Rows and ids still waiting: edited while the sync ran, or sent and
    // not acknowledged. With a clean sync and no edit meanwhile both are 0.
    const int64_t changed = std::max<int64_t>(0, DataLayer::DataChangedLocallyCount() - g_changedAtStart)
                            + g_keptMarks + int64_t(g_sentRows.size());
    const int64_t deleted = std::max<int64_t>(0, DataLayer::DataDeletedLocallyCount() - g_deletedAtStart)
                            + int64_t(g_sentDeletes.size());
    if (g_failed)
        Log("???? ", QStringLiteral(" : Sync ended with errors, unsent rows are kept for the next sync"));
    else
        Log("==== ", QStringLiteral(" : Sync done"));
    g_sentRows.clear();
    g_sentDeletes.clear();
    DataLayer::SetSyncStatusSyncing(false);
    DataLayer::SetDataChangedLocallyCount(changed);
    DataLayer::SetDataDeletedLocallyCount(deleted);
    DataLayer::DataChangedLocallyNotify();
}

void AnswerCounted()
{
    g_queueCount -= 1;
    if (g_queueCount != 0)
        return;
    switch (g_phase) {
    case Phase::Check: EndCheck(); break;
    case Phase::Down: EndSyncDown(); break;
    case Phase::Up: EndSyncUp(); break;
    case Phase::None: break;
    }
}

} // namespace

namespace DataLayer {

int64_t CommunicationQueueCount() { return g_queueCount; }
void SetCommunicationQueueCount(int64_t n) { g_queueCount = n; }
QDateTime PersistenceSyncTime() { return g_syncTime; }

// ---------------------------------------------------------------- availability check

void PersistenceSyncCheckForAvailableStartNow()
{
    if (SyncStatusSyncing() || DataAvailableChecking())
        return;
    SetDataAvailableChecking(true);
    g_queueCount = 0;
    SetDataAvailableCount(0);
    NewPhase(Phase::Check);
    const double since = PersistenceLastSync();
    const QStringList topics = TopicNames();
    for (const QString& topic : topics) {
        g_queueCount += 1;
        Communications::Count(topic, since);
    }
    if (topics.empty()) {
        g_phase = Phase::None;
        SetDataAvailableChecking(false);
    }
}

bool PersistenceSyncCheckForAvailableDone(Json::object& answer, const Communications::RequestInfo* req)
{
    const Json::value* v = Json::Find(answer, "count");
    std::optional<int64_t> n = v ? Json::ToInt(*v) : std::nullopt;
    if (!n || *n < 0)
        return false;
    if (!IsCurrent(req, Phase::Check))
        return true; // a late answer of a check that is over
    SetDataAvailableCount(DataAvailableCount() + *n);
    AnswerCounted();
    return true;
}

// ---------------------------------------------------------------- sync down

void PersistenceSyncDownStart()
{
    SetSyncStatusSyncing(true);
    g_syncTime = QDateTime::currentDateTime();
    if (g_hooks.showLogWindow)
        g_hooks.showLogWindow();
    Log("==== ", QStringLiteral(" : Sync Started"));
    g_queueCount = 0;
    // A check still on its way is superseded by the sync.
    SetDataAvailableChecking(false);
    FlushDeleteAcks();
    NewPhase(Phase::Down);
    const double since = PersistenceLastSync();
    g_startStamp.reset();
    if (const Json::value* cur = Json::Find(Persistence(), "_lastSync"))
        g_startStamp = *cur;
    const QStringList topics = TopicNames();
    for (const QString& topic : topics) {
        g_queueCount += 1;
        Communications::List(topic, since);
        Log(">>>> ", " : Topic requested : " + topic + ", queuecount: " + QString::number(g_queueCount)
                         + ", lastSync: " + SyncEngine::StampText(since));
    }
    if (topics.empty())
        EndSyncDown(); // nothing to fetch: straight on to sending
}

bool PersistenceSyncDownExecute(Json::object& answer, const Communications::RequestInfo* req)
{
    const Json::value* topicValue = Json::Find(answer, "topic");
    Json::object* data = Json::FindObject(answer, "data");
    if (!topicValue || !topicValue->is_string() || !data)
        return false;
    const std::string topic(topicValue->get_string());
    if (topic.empty() || !IsTopicKey(topic))
        return false;
    const QString topicText = Json::ToQString(topic);
    if (req && req->topic != topicText)
        return false;
    if (!IsCurrent(req, Phase::Down)) {
        Log("???? ", " : Late list answer ignored for topic : " + topicText);
        return true;
    }
    if (g_failed) {
        // The sync down already failed: the rest is fetched again next time.
        AnswerCounted();
        return true;
    }
    Json::object& doc = Persistence();
    if (Json::Find(doc, topic) && !doc.at(topic).is_object())
        return false; // never replace a damaged topic by the service's rows
    Quillmont::TopicItemsGet(topic); // created when the document lacks it
    const double received = SyncSeconds();
    std::unordered_set<std::string> removed;
    for (auto& kv : *data) {
        const std::string id(kv.key());
        const QString idText = Json::ToQString(id);
        Json::object* row = kv.value().if_object();
        if (!row) {
            Log("???? ", " : Row ignored, not an object, for topic : " + topicText + ", id: " + idText);
            continue;
        }
        std::optional<double> stamp;
        if (const Json::value* s = Json::Find(*row, "_lastSync"))
            stamp = Json::ToDouble(*s);
        // The topic is looked up for every row: storing the stamp may add a
        // key to the document and move its elements.
        Json::object& rows = doc[topic].as_object();
        if (!Json::Find(*row, "_deleted")) {
            (*row)["receivedon"] = received;
            const QString text = QString::fromStdString(Json::WriteCompact(*row));
            rows[id] = std::move(*row);
            removed.erase(id);
            Log("<<<< ", " : Row updated for topic : " + topicText + ", id: " + idText + " | " + text);
        } else if (Json::Find(rows, id) && !removed.count(id)) {
            removed.insert(id);
            Log("<<<< ", " : Row removed from topic : " + topicText + ", id: " + idText);
        }
        if (stamp)
            SetPersistenceLastSync(*stamp);
        else
            Log("???? ", " : Row without _lastSync for topic : " + topicText + ", id: " + idText);
    }
    if (!removed.empty())
        Json::EraseStable(doc[topic].as_object(), removed);
    if (g_hooks.topicChanged)
        g_hooks.topicChanged(topicText);
    // Every row given moves the stamp, also a removal of a row that is not
    // here: the document has changed and must reach the file.
    if (!data->empty())
        SetPersistenceDirty(true);
    g_queueCount -= 1;
    if (g_queueCount == 0)
        EndSyncDown();
    else
        Log("==== ", ": Waiting for queue: " + QString::number(g_queueCount));
    return true;
}

// ---------------------------------------------------------------- sync up

void PersistenceSyncUpStart()
{
    SetPreventPersistenceSave(true);
    const uint64_t serial = NewPhase(Phase::Up);
    g_sentRows.clear();
    g_sentDeletes.clear();
    g_deleteAcks.clear();
    g_keptMarks = 0;
    g_changedAtStart = DataChangedLocallyCount();
    g_deletedAtStart = DataDeletedLocallyCount();
    const std::string deletedPrefix = "_deleted_";
    for (const auto& kv : Persistence()) {
        const std::string_view key = kv.key();
        const QString keyText = Json::ToQString(key);
        if (IsTopicKey(key)) {
            const Json::object* rows = kv.value().if_object();
            if (!rows)
                continue;
            for (const auto& r : *rows) {
                const Json::object* row = r.value().if_object();
                if (!row || Json::ReadStringView(*row, "account").empty() || !RowIsDue(*row))
                    continue;
                const QString id = Json::ToQString(r.key());
                Communications::Update(keyText, id, *row);
                g_queueCount += 1;
                g_sentRows[Key(key, r.key())] = {Json::ReadDouble(*row, "lastedit", 0),
                                                 Json::ReadInt(*row, "_lastSync", 0) == -1};
                Log(">>>> ", " : Row sent for topic : " + keyText + ", id: " + id + " | "
                                 + QString::fromStdString(Json::WriteCompact(*row)));
            }
        } else if (key.substr(0, deletedPrefix.size()) == deletedPrefix) {
            const Json::object* map = kv.value().if_object();
            if (!map)
                continue;
            const std::string_view topic = key.substr(deletedPrefix.size());
            const QString topicText = Json::ToQString(topic);
            for (const auto& d : *map) {
                const QString id = Json::ToQString(d.key());
                Communications::Delete(topicText, id);
                g_queueCount += 1;
                g_sentDeletes.insert(Key(topic, d.key()));
                Log(">>>> ", " : Row sent deleted for topic : " + topicText + ", id: " + id);
            }
        }
    }
    // Saves at once when the sync down brought rows. A save dialog runs an
    // event loop in which acknowledgements may already end the sync.
    SetPreventPersistenceSave(false);
    if (g_phase == Phase::Up && g_serial == serial && g_queueCount == 0) {
        g_phase = Phase::None;
        Log("==== ", QStringLiteral(" : Sync done"));
        SetSyncStatusSyncing(false);
    }
}

bool PersistenceSyncUpDone(Json::object& answer, const Communications::RequestInfo* req)
{
    const Json::value* idValue = Json::Find(answer, "id");
    const Json::value* topicValue = Json::Find(answer, "topic");
    const Json::value* stampValue = Json::Find(answer, "_lastSync");
    const QString action = Json::ReadString(answer, "action").toLower();
    if (!idValue || !idValue->is_string() || !topicValue || !topicValue->is_string() || !stampValue)
        return false;
    const std::optional<int64_t> stamp = Json::ToInt(*stampValue);
    if (!stamp || (action != QLatin1String("update") && action != QLatin1String("delete")))
        return false;
    const std::string id(idValue->get_string());
    const std::string topic(topicValue->get_string());
    const QString idText = Json::ToQString(id);
    const QString topicText = Json::ToQString(topic);
    if (req && (req->id != idText || req->topic != topicText || req->action != action))
        return false;
    if (!IsCurrent(req, Phase::Up)) {
        // Its sync is over; the row keeps its mark and is sent again.
        Log("???? ", " : Late acknowledgement ignored for topic : " + topicText + ", id: " + idText);
        return true;
    }
    g_queueCount -= 1;
    SetPersistenceLastSync(double(*stamp));
    const std::string key = Key(topic, id);
    if (action == QLatin1String("update")) {
        if (Json::object* row = RowFind(topic, id)) {
            auto sent = g_sentRows.find(key);
            const bool editedSince = sent != g_sentRows.end()
                                     && Json::ReadDouble(*row, "lastedit", 0) != sent->second.lastedit;
            if (editedSince) {
                // The edit made while the row was on its way is sent next time.
                if (sent->second.wasMarked)
                    ++g_keptMarks;
            } else {
                (*row)["_lastSync"] = *stamp;
            }
            (*row)["senton"] = SyncSeconds();
            Log("<<<< ", " : Row sent OK for topic : " + topicText + ", id: " + idText);
        }
        g_sentRows.erase(key);
    } else {
        const std::string mapKey = "_deleted_" + topic;
        auto& pending = g_deleteAcks[mapKey];
        const Json::object* map = Json::FindObject(Persistence(), mapKey);
        if (map && Json::Find(*map, id) && !pending.count(id)) {
            pending.insert(id);
            Log("<<<< ", " : Row removed OK for topic : " + topicText + ", id: " + idText);
        }
        g_sentDeletes.erase(key);
    }
    if (g_queueCount == 0)
        EndSyncUp();
    return true;
}

void PersistenceRequestFailed(const Communications::RequestInfo& req)
{
    if (g_phase == Phase::None || req.phase != g_serial)
        return; // its phase is over
    if (g_phase == Phase::Down && !g_failed) {
        RestoreStartStamp();
        Log("???? ", " : Sync down failed for topic : " + req.topic + ", LastSync kept at "
                         + SyncEngine::StampText(PersistenceLastSync()));
    }
    g_failed = true;
    AnswerCounted();
}

} // namespace DataLayer

namespace SyncEngine {

void Install(Hooks hooks)
{
    g_hooks = std::move(hooks);
    DataLayer::SetAvailabilityCheckStarter([] { DataLayer::PersistenceSyncCheckForAvailableStartNow(); });
}

void SetHooks(Hooks hooks) { g_hooks = std::move(hooks); }

QString StampText(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
        return QString::number(int64_t(v));
    return QString::number(v, 'g', 17);
}

void ResetForTests()
{
    g_queueCount = 0;
    g_syncTime = QDateTime();
    g_phase = Phase::None;
    g_failed = false;
    g_startStamp.reset();
    g_sentRows.clear();
    g_sentDeletes.clear();
    g_deleteAcks.clear();
    g_keptMarks = 0;
    g_changedAtStart = 0;
    g_deletedAtStart = 0;
    g_hooks = {};
    // The serial keeps growing: answers of an earlier test stay late.
    g_serial += 1;
    Communications::SetRequestPhase(g_serial);
    DataLayer::SetAvailabilityCheckStarter([] { DataLayer::PersistenceSyncCheckForAvailableStartNow(); });
}

} // namespace SyncEngine
