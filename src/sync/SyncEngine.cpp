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

// The JSON types a known key of a received row may hold.
enum TypeBits : unsigned { kNum = 1, kStr = 2, kBool = 4, kArr = 8, kNull = 16 };
struct KeyType {
    std::string_view key;
    unsigned types;
};
constexpr KeyType kRowKeys[] = {
    {"number", kNum},         {"year", kNum | kStr},       {"month", kNum | kStr},    {"day", kNum | kStr},
    {"stage", kBool},         {"account", kStr},           {"reference", kStr},       {"transactionid", kStr},
    {"date", kNum},           {"amount", kNum | kNull},    {"vat", kNum | kNull},     {"total", kNum},
    {"note", kStr},           {"actions", kArr},           {"attachments", kArr},     {"converted", kBool},
    {"childtopic", kStr},     {"childrowid", kStr},        {"childconvertedon", kNum}, {"fathertopic", kStr},
    {"fatherrowid", kStr},    {"fatherconvertedon", kNum}, {"lastedit", kNum},        {"receivedon", kNum},
    {"senton", kNum},
};

bool TypeFits(const Json::value& v, unsigned types)
{
    if (v.is_number())
        return (types & kNum) != 0;
    if (v.is_string())
        return (types & kStr) != 0;
    if (v.is_bool())
        return (types & kBool) != 0;
    if (v.is_array())
        return (types & kArr) != 0;
    if (v.is_null())
        return (types & kNull) != 0;
    return false;
}

// The keys that say where a row stands with the service, not what it holds.
constexpr std::string_view kMarkKeys[] = {"_lastSync", "lastedit", "receivedon", "senton", "_deleted"};

bool SameContent(const Json::object& a, const Json::object& b)
{
    Json::object x = a, y = b;
    for (std::string_view k : kMarkKeys) {
        x.erase(k);
        y.erase(k);
    }
    return x == y;
}

int64_t g_queueCount = 0;
QDateTime g_syncTime;

Phase g_phase = Phase::None;
uint64_t g_serial = 0;
bool g_failed = false;

// The document the phase that runs belongs to, and the realm it asks for.
// When the document is replaced or closed, or takes another realm, the
// phase is over at once and its answers change nothing.
uint64_t g_phaseDocument = 0;
QString g_phaseRealm;
// The document last heard of, and its first phase: an answer of an earlier
// phase is for a document that is no longer open.
uint64_t g_document = 0;
uint64_t g_documentFirstSerial = 0;

// Sync down: the stamp before the sync, put back when the sync down fails.
std::optional<Json::value> g_startStamp;

// Sync up: the lastedit of each row sent (an edit made while the row was on
// its way keeps the row's mark), the acknowledged deletions.
std::unordered_map<std::string, double> g_sentRows;
std::unordered_map<std::string, std::unordered_set<std::string>> g_deleteAcks;
// The stamps the service gave our own updates in this run: when such a
// version comes back with a later sync down, it is ours and not news.
std::unordered_map<std::string, double> g_ownVersions;

SyncEngine::Hooks g_hooks;
bool g_savingWhileSending = false;
// A sync that sent something asks the topics once more afterwards (the
// catch-up), from the stamp it started the sending with: rows other clients
// wrote meanwhile arrive in the same sync, and our own rows come back once,
// so that the waiting count does not show them.
bool g_catchUp = false;
int64_t g_acknowledged = 0;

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

// The requests made from now on get a new tag: answers of the requests
// made before are late.
void NextSerial()
{
    g_serial += 1;
    Communications::SetRequestPhase(g_serial);
}

uint64_t NewPhase(Phase p)
{
    g_phase = p;
    g_failed = false;
    g_phaseDocument = DataLayer::DocumentGeneration();
    g_phaseRealm = DataLayer::Realm();
    NextSerial();
    return g_serial;
}

// Whether the answer to req belongs to a document that is no longer open.
bool ForClosedDocument(const Communications::RequestInfo* req) { return req && req->phase < g_documentFirstSerial; }

// Null when the answer belongs to the current phase of kind p; otherwise the
// answer is late (its phase is over) and must not touch the counter.
bool IsCurrent(const Communications::RequestInfo* req, Phase p)
{
    if (g_phase != p)
        return false;
    return !req || req->phase == g_serial;
}

// A row is due when it waits to be sent, read as the changed count reads it.
bool RowIsDue(const Json::object& row) { return DataLayer::RowAwaitsSync(row); }

// A row is sent only with an account.
bool RowCanBeSent(const Json::object& row) { return !Json::ReadStringView(row, "account").empty(); }

QString RowText(const Json::object& row) { return QString::fromStdString(Json::WriteCompact(row)); }

// The end of every sync, however it ends: the flag goes down and the
// counters are taken again from the document.
void SyncEnded()
{
    g_phase = Phase::None;
    g_catchUp = false;
    g_sentRows.clear();
    DataLayer::SetSyncStatusSyncing(false);
    DataLayer::DataChangedLocallyDetect();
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

void RequestLists();

// Saves what the sync brought and ends it.
void FinishSync(bool withErrors)
{
    g_phase = Phase::None;
    FlushDeleteAcks();
    const bool saved = DataLayer::PersistenceSave();
    if (withErrors)
        Log("???? ", QStringLiteral(" : Sync ended with errors, what is missing is sent or fetched at the next sync"));
    else if (!saved)
        Log("???? ", QStringLiteral(" : Sync not saved, the data file was not written"));
    else
        Log("==== ", QStringLiteral(" : Sync done"));
    SyncEnded();
}

void EndSyncDown()
{
    if (g_failed) {
        if (g_catchUp) {
            FinishSync(true); // what was sent is acknowledged and kept
            return;
        }
        Log("???? ", QStringLiteral(" : Sync abandoned, nothing sent"));
        SyncEnded();
        return;
    }
    DataLayer::SetDataAvailableCount(0);
    DataLayer::DataAvailableNotify();
    if (g_catchUp) {
        FinishSync(false);
        return;
    }
    Log("==== ", QStringLiteral(": Running PersistenceSyncUpStart"));
    DataLayer::PersistenceSyncUpStart();
}

void EndSyncUp()
{
    if (g_savingWhileSending)
        return; // ended by the sending loop once its save has returned
    if (g_failed || g_acknowledged == 0) {
        FinishSync(g_failed);
        return;
    }
    FlushDeleteAcks();
    g_catchUp = true;
    Log("==== ", QStringLiteral(" : Asking again for the rows written while sending"));
    RequestLists();
}

// Asks every topic for its rows changed since the document's stamp.
void RequestLists()
{
    g_queueCount = 0;
    // A check still on its way is superseded by the sync.
    DataLayer::SetDataAvailableChecking(false);
    NewPhase(Phase::Down);
    const double since = DataLayer::PersistenceLastSync();
    g_startStamp.reset();
    if (const Json::value* cur = Json::Find(DataLayer::Persistence(), "_lastSync"))
        g_startStamp = *cur;
    const QStringList topics = DataLayer::TopicNames();
    for (const QString& topic : topics) {
        g_queueCount += 1;
        Communications::List(topic, since);
        Log(">>>> ", " : Topic requested : " + topic + ", queuecount: " + QString::number(g_queueCount)
                         + ", lastSync: " + SyncEngine::StampText(since));
    }
    if (topics.empty())
        EndSyncDown(); // nothing to fetch: straight on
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

// ---------------------------------------------------------------- the document's own sync

// Ends the phase that runs without touching the document: its answers are
// late from here on. The counters of local changes are not taken again
// here: a replaced document's come with its reading.
void Abandon(bool documentGone)
{
    const Phase was = g_phase;
    g_phase = Phase::None;
    g_failed = false;
    g_queueCount = 0;
    NextSerial();
    g_startStamp.reset();
    g_sentRows.clear();
    g_deleteAcks.clear();
    g_ownVersions.clear();
    g_catchUp = false;
    g_acknowledged = 0;
    if (was == Phase::Check) {
        DataLayer::SetDataAvailableChecking(false);
        return;
    }
    if (documentGone)
        Log("???? ", QStringLiteral(" : Sync abandoned, its document is no longer open: its answers change "
                                    "nothing, what it did not finish is done at the next sync"));
    else
        Log("???? ", QStringLiteral(" : Sync abandoned, the document's realm changed: its answers change nothing"));
    DataLayer::SetSyncStatusSyncing(false);
    if (!documentGone)
        DataLayer::DataChangedLocallyDetect();
}

// The data layer's document was replaced or closed, or its realm changed.
void DocumentReplaced()
{
    const uint64_t document = DataLayer::DocumentGeneration();
    if (g_phase != Phase::None && (g_phaseDocument != document || g_phaseRealm != DataLayer::Realm()))
        Abandon(g_phaseDocument != document);
    if (document == g_document)
        return;
    g_document = document;
    NextSerial();
    g_documentFirstSerial = g_serial;
    g_ownVersions.clear();
    // The rows waiting on the service were counted for the document before.
    if (DataLayer::DataAvailableCount() != 0) {
        DataLayer::SetDataAvailableCount(0);
        DataLayer::DataAvailableNotify();
    }
}

void ListenToTheDocument()
{
    const QString method = QStringLiteral("SyncEngine.DocumentReplaced");
    DataLayer::PersistenceDocumentReplacedRegisterUndo(nullptr, method);
    DataLayer::PersistenceDocumentReplacedRegister({nullptr, method, [] { DocumentReplaced(); }});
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
    if (!RealmIsSet(Realm()))
        return; // no data file: nothing to ask for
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
    // A whole number of rows, at most what an int holds.
    const Json::value* v = Json::Find(answer, "count");
    const std::optional<double> d = v && v->is_number() ? Json::ToDouble(*v) : std::nullopt;
    if (!d || !std::isfinite(*d) || *d < 0 || *d > 2147483647.0 || *d != std::floor(*d))
        return false;
    const std::optional<int64_t> n = int64_t(*d);
    if (!IsCurrent(req, Phase::Check)) {
        // A late answer of a check that is over; the check is quiet, but
        // an answer for another document is worth a line.
        if (ForClosedDocument(req))
            Log("???? ", " : Count answer ignored, its document is no longer open, for topic : " + req->topic);
        return true;
    }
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
    if (!RealmIsSet(Realm())) {
        Log("???? ", QStringLiteral(" : Sync not started, no data file is open"));
        SyncEnded();
        return;
    }
    if (PersistenceFolderItem().isEmpty()) {
        // The result of a sync goes to the data file: a document without
        // one is given one now, once, before anything is sent.
        if (!PersistenceSave() || PersistenceFolderItem().isEmpty()) {
            Log("???? ", QStringLiteral(" : Sync not started, the document has no data file"));
            SyncEnded();
            return;
        }
    }
    FlushDeleteAcks();
    g_catchUp = false;
    RequestLists();
}

namespace {
// Whether a list answer is still for the sync down that runs (of phase
// serial, when given); otherwise it is dealt with here: a late one is
// logged, one of a sync down that failed only counted (the rest is fetched
// again next time).
bool ListAnswerWanted(const Communications::RequestInfo* req, const QString& topicText, uint64_t serial = 0)
{
    if (!IsCurrent(req, Phase::Down) || (serial != 0 && g_serial != serial)) {
        if (ForClosedDocument(req))
            Log("???? ", " : List answer ignored, its document is no longer open, for topic : " + topicText);
        else
            Log("???? ", " : Late list answer ignored for topic : " + topicText);
        return false;
    }
    if (g_failed) {
        AnswerCounted();
        return false;
    }
    return true;
}
} // namespace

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
    if (!ListAnswerWanted(req, topicText))
        return true;
    // What is being typed into a row of this topic becomes a local edit
    // before the service's rows are looked at.
    if (g_hooks.topicChanging) {
        const uint64_t serial = g_serial;
        g_hooks.topicChanging(topicText);
        // Committing the edit may show a message box, whose event loop may
        // have ended, failed or replaced this sync meanwhile.
        if (!ListAnswerWanted(req, topicText, serial))
            return true;
    }
    Json::object& doc = Persistence();
    if (Json::Find(doc, topic) && !doc.at(topic).is_object())
        return false; // never replace a damaged topic by the service's rows
    Quillmont::TopicItemsGet(topic); // created when the document lacks it
    const std::string deletedKey = "_deleted_" + topic;
    const double received = SyncSeconds();
    const double stampBefore = PersistenceLastSync();
    bool changed = false;
    std::unordered_set<std::string> removed;
    for (auto& kv : *data) {
        const std::string id(kv.key());
        const QString idText = Json::ToQString(id);
        const QString where = " topic : " + topicText + ", id: " + idText;
        Json::object* row = kv.value().if_object();
        if (!row) {
            Log("???? ", " : Row refused, not an object, for" + where);
            continue;
        }
        const QString fault = SyncEngine::RowFault(*row);
        if (!fault.isEmpty()) {
            Log("???? ", " : Row refused, " + fault + ", for" + where + " | " + RowText(*row));
            continue;
        }
        const double stamp = *SyncEngine::ServiceStamp(Json::Find(*row, "_lastSync"));
        const bool removal = Json::Find(*row, "_deleted") != nullptr;
        const std::string key = Key(topic, id);
        auto own = g_ownVersions.find(key);
        const bool ownVersion = own != g_ownVersions.end() && own->second == stamp;
        // The topic and the deleted map are looked up for every row: storing
        // the stamp may add a key to the document and move its elements.
        Json::object& rows = doc[topic].as_object();
        const Json::object* deletedHere = Json::FindObject(doc, deletedKey);
        const Json::object* local = removed.count(id) ? nullptr : Json::FindObject(rows, id);
        const bool localDue = local && RowIsDue(*local);
        if (removal) {
            if (!local) {
                // Not here (or deleted here as well): nothing to remove.
            } else if (localDue && RowCanBeSent(*local)) {
                Log("???? ", " : Row removed on the service but changed here, kept and sent again, for" + where);
            } else {
                if (localDue)
                    Log("???? ", " : Row removed on the service, the unsent version of this computer was, for"
                                     + where + " | " + RowText(*local));
                removed.insert(id);
                changed = true;
                Log("<<<< ", " : Row removed from topic : " + topicText + ", id: " + idText);
            }
        } else if (deletedHere && Json::Find(*deletedHere, id)) {
            Log("???? ", " : Row deleted here and changed on the service, the deletion is kept and sent, "
                         "the service's version was, for"
                             + where + " | " + RowText(*row));
        } else if (local && (ownVersion || (!localDue && Json::ReadDouble(*local, "_lastSync", -1) == stamp))) {
            // Our own update coming back, or a version already here.
        } else if (localDue && RowCanBeSent(*local) && !SameContent(*local, *row)) {
            Log("???? ", " : Row changed here and on the service, this version is kept and sent, "
                         "the service's version was, for"
                             + where + " | " + RowText(*row));
        } else {
            if (localDue && !SameContent(*local, *row))
                Log("???? ", " : Row changed here and on the service, the service's version is taken, "
                             "the unsent version of this computer was, for"
                                 + where + " | " + RowText(*local));
            (*row)["receivedon"] = received;
            const QString text = RowText(*row);
            rows[id] = std::move(*row);
            removed.erase(id);
            changed = true;
            Log("<<<< ", " : Row updated for topic : " + topicText + ", id: " + idText + " | " + text);
        }
        SetPersistenceLastSync(stamp);
    }
    if (!removed.empty())
        Json::EraseStable(doc[topic].as_object(), removed);
    if (g_hooks.topicChanged)
        g_hooks.topicChanged(topicText);
    if (changed || PersistenceLastSync() != stampBefore)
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
    g_deleteAcks.clear();
    g_acknowledged = 0;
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
                if (!row || !RowCanBeSent(*row) || !RowIsDue(*row))
                    continue;
                const QString id = Json::ToQString(r.key());
                Communications::Update(keyText, id, *row);
                g_queueCount += 1;
                g_sentRows[Key(key, r.key())] = Json::ReadDouble(*row, "lastedit", 0);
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
                Log(">>>> ", " : Row sent deleted for topic : " + topicText + ", id: " + id);
            }
        }
    }
    // Saves at once when the sync down brought rows. A message box of the
    // save runs an event loop in which every acknowledgement may arrive: the
    // end of the sync then waits for this save to return, so that two saves
    // (and their messages) are never stacked.
    const bool sent = g_queueCount > 0;
    g_savingWhileSending = true;
    SetPreventPersistenceSave(false);
    g_savingWhileSending = false;
    if (g_phase == Phase::Up && g_serial == serial && g_queueCount == 0) {
        if (sent) {
            EndSyncUp();
            return;
        }
        // Nothing to send: done once what the sync down brought is saved.
        if (PersistenceDirty())
            Log("???? ", QStringLiteral(" : Sync not saved, the data file was not written"));
        else
            Log("==== ", QStringLiteral(" : Sync done"));
        SyncEnded();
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
    const std::optional<double> stampNumber = SyncEngine::ServiceStamp(stampValue);
    if (!stampNumber || *stampNumber != std::floor(*stampNumber)
        || (action != QLatin1String("update") && action != QLatin1String("delete"))) {
        Log("???? ", QStringLiteral(" : Acknowledgement refused, its _lastSync is not a whole stamp"));
        return false;
    }
    const std::optional<int64_t> stamp = int64_t(*stampNumber);
    const std::string id(idValue->get_string());
    const std::string topic(topicValue->get_string());
    const QString idText = Json::ToQString(id);
    const QString topicText = Json::ToQString(topic);
    if (req && (req->id != idText || req->topic != topicText || req->action != action))
        return false;
    if (!IsCurrent(req, Phase::Up)) {
        // Its sync is over; the row keeps its mark and is sent again.
        if (ForClosedDocument(req))
            Log("???? ", " : Acknowledgement ignored, its document is no longer open, for topic : " + topicText
                             + ", id: " + idText);
        else
            Log("???? ", " : Late acknowledgement ignored for topic : " + topicText + ", id: " + idText);
        return true;
    }
    g_queueCount -= 1;
    g_acknowledged += 1;
    // The stamp of an acknowledgement does not move the document's stamp:
    // another client may have written a row with a smaller stamp meanwhile,
    // which the next sync down must still ask for.
    const std::string key = Key(topic, id);
    if (action == QLatin1String("update")) {
        g_ownVersions[key] = double(*stamp);
        if (Json::object* row = RowFind(topic, id)) {
            auto sent = g_sentRows.find(key);
            const bool editedSince = sent != g_sentRows.end()
                                     && Json::ReadDouble(*row, "lastedit", 0) != sent->second;
            // An edit made while the row was on its way is sent next time.
            if (!editedSince)
                (*row)["_lastSync"] = *stamp;
            (*row)["senton"] = SyncSeconds();
            Log("<<<< ", " : Row sent OK for topic : " + topicText + ", id: " + idText);
            // Unsaved until the end of the sync has written the file.
            SetPersistenceDirty(true);
        }
        g_sentRows.erase(key);
    } else {
        const std::string mapKey = "_deleted_" + topic;
        auto& pending = g_deleteAcks[mapKey];
        const Json::object* map = Json::FindObject(Persistence(), mapKey);
        if (map && Json::Find(*map, id) && !pending.count(id)) {
            pending.insert(id);
            Log("<<<< ", " : Row removed OK for topic : " + topicText + ", id: " + idText);
            SetPersistenceDirty(true);
        }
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
    ListenToTheDocument();
    Communications::ReachableRegister({nullptr, QStringLiteral("DataLayer.ReachableChanged"),
                                       [](bool r) { DataLayer::ReachableChanged(r); }});
}

void SetHooks(Hooks hooks) { g_hooks = std::move(hooks); }

std::optional<double> ServiceStamp(const Json::value* v)
{
    if (!v || !v->is_number())
        return std::nullopt;
    const std::optional<double> d = Json::ToDouble(*v);
    if (!d || !std::isfinite(*d) || *d < 0 || *d > kStampMax)
        return std::nullopt;
    return d;
}

QString RowFault(const Json::object& row)
{
    const Json::value* stamp = Json::Find(row, "_lastSync");
    if (!stamp)
        return QStringLiteral("no _lastSync");
    if (!ServiceStamp(stamp))
        return "_lastSync is not a stamp: " + QString::fromStdString(Json::WriteCompact(*stamp));
    if (Json::Find(row, "_deleted"))
        return QString(); // a removal carries nothing else that is read
    for (const KeyType& k : kRowKeys)
        if (const Json::value* v = Json::Find(row, k.key); v && !TypeFits(*v, k.types))
            return Json::ToQString(k.key) + " of a wrong type";
    return QString();
}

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
    g_deleteAcks.clear();
    g_ownVersions.clear();
    g_savingWhileSending = false;
    g_catchUp = false;
    g_acknowledged = 0;
    g_hooks = {};
    // The serial keeps growing: answers of an earlier test stay late.
    NextSerial();
    g_document = DataLayer::DocumentGeneration();
    g_documentFirstSerial = g_serial;
    DataLayer::SetAvailabilityCheckStarter([] { DataLayer::PersistenceSyncCheckForAvailableStartNow(); });
    ListenToTheDocument();
}

} // namespace SyncEngine
