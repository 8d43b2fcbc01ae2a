#include "sync/SyncEngine.h"

#include "sync/ServiceHistory.h"
#include "sync/SyncEngineState.h"

#include "data/RowMerge.h"
#include "data/RowVersion.h"

#include "data/DataLayer.h"
#include "data/Utils.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

using namespace SyncEngine::Internal;

namespace SyncEngine::Internal {

// The state the engine's files share, described in SyncEngineState.h.
int64_t g_queueCount = 0;
QDateTime g_syncTime;
Phase g_phase = Phase::None;
uint64_t g_serial = 0;
bool g_failed = false;
uint64_t g_phaseDocument = 0;
QString g_phaseRealm;
uint64_t g_document = 0;
uint64_t g_documentFirstSerial = 0;
std::optional<Json::value> g_startStamp;
Round g_round = Round::Initial;
std::unordered_map<std::string, TopicAsk> g_asked;
QStringList g_skipped;
bool g_resetSeen = false;
bool g_fullDone = false;
bool g_wholeWanted = false;
QString g_wholeWhy;
bool g_wholeDone = false;
std::string g_recordAtStart;
bool g_sentAny = false;
QStringList g_sentInSync;
std::unordered_set<std::string> g_resentCopies;
bool g_roundFromStart = false;
bool g_fetchAfterWentBack = false;
bool g_keptAboveGivenAgain = false;
std::unordered_set<double> g_stampsKeptInFetch;
double g_keptInFetch = -1;
double g_roundNewest = -1;
std::unordered_map<std::string, int64_t> g_countedFromStart;
bool g_resendMarked = false;
bool g_resendAgainDone = false;
std::unordered_map<std::string, double> g_sentRows;
std::unordered_map<std::string, std::unordered_set<std::string>> g_deleteAcks;
std::unordered_map<std::string, double> g_ownVersions;
SyncEngine::Hooks g_hooks;
bool g_savingWhileSending = false;
DataLayer::SaveMessages g_saveMessages;
int64_t g_acknowledged = 0;

// What one sync learnt of its rounds, forgotten when a sync starts or is
// abandoned.
void RoundsForget()
{
    g_round = Round::Initial;
    g_asked.clear();
    g_skipped.clear();
    g_resetSeen = false;
    g_fullDone = false;
    g_wholeWanted = false;
    g_wholeWhy.clear();
    g_wholeDone = false;
    g_sentAny = false;
    g_sentInSync.clear();
    g_resentCopies.clear();
    g_roundFromStart = false;
    g_fetchAfterWentBack = false;
    g_keptAboveGivenAgain = false;
    g_keptInFetch = -1;
    g_stampsKeptInFetch.clear();
    g_roundNewest = -1;
    g_countedFromStart.clear();
    g_resendMarked = false;
    g_resendAgainDone = false;
    g_conversionsMet.clear();
}

void Log(const QString& mark, const QString& text) { Utils::LogToWindow(mark + Utils::LogTimeText() + text); }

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

// The row holds the version this computer sent and the service
// acknowledged: the acknowledgement's stamp is kept beside the row's mark
// (a row marked to be sent again, unchanged, still holds that version).
bool WrittenHere(const Json::object& row)
{
    const Json::value* sent = Json::Find(row, "_sentStamp");
    const Json::value* mark = Json::Find(row, "_lastSync");
    if (!sent || !mark)
        return false;
    if (DataLayer::RowAwaitsSync(row))
        return !RowVersion::Changed(row);
    const std::optional<double> a = Json::ToDouble(*sent);
    return a && a == Json::ToDouble(*mark);
}

bool ChangeMadeOnVersionWrittenHere(const Json::object& row)
{
    // The acknowledgement's stamp stays beside the mark the change set.
    return DataLayer::RowAwaitsSync(row) && Json::Find(row, "_sentStamp");
}

QString RowText(const Json::object& row) { return QString::fromStdString(Json::WriteCompact(row)); }

// Ids for a log line, at most a screenful of them.
QString IdList(const QStringList& ids)
{
    constexpr qsizetype kMax = 20;
    QString text = ids.mid(0, kMax).join(QStringLiteral(", "));
    if (ids.size() > kMax)
        text += " and " + QString::number(ids.size() - kMax) + " more";
    return text;
}

// ---------------------------------------------------------------- topic stamps
//
// Each topic is listed from its own stamp, the newest stamp of the rows its
// answers brought (an answer made before another client wrote to that topic
// never hides that row behind the stamp of another topic's later answer).
// The stamps live in the document under "_lastSyncByTopic"; a topic without
// one (a file of an earlier version) starts from the document's "_lastSync".

constexpr std::string_view kTopicStampsKey = "_lastSyncByTopic";

std::optional<double> StoredTopicStamp(std::string_view topic)
{
    if (const Json::object* map = Json::FindObject(DataLayer::Persistence(), kTopicStampsKey))
        if (const Json::value* v = Json::Find(*map, topic); v && v->is_number())
            if (const std::optional<double> d = Json::ToDouble(*v); d && *d >= -1 && *d <= SyncEngine::kStampMax)
                return d;
    return std::nullopt;
}

// The stamp a topic is asked from. While the service's counter may lie
// below stamps it kept, never above the highest stamp it is known to have
// given since it went back.
double TopicStamp(std::string_view topic)
{
    const double stamp = StoredTopicStamp(topic).value_or(DataLayer::PersistenceLastSync());
    return WentBack() ? std::min(stamp, GivenSince()) : stamp;
}

void SetTopicStamp(std::string_view topic, double stamp)
{
    Json::value& map = DataLayer::Persistence()[kTopicStampsKey];
    if (!map.is_object())
        map = Json::object();
    map.as_object()[topic] = StampValue(stamp);
}

// Before an answer moves a stamp: the topics of the round that still go by
// the document's stamp get their own, as it was when they were asked, so
// that the move does not carry them past rows they have not seen.
void KeepTopicStamps()
{
    for (const auto& [topic, ask] : g_asked)
        if (!StoredTopicStamp(topic))
            SetTopicStamp(topic, ask.base);
}

// The service gave a stamp that a service whose stamps only grow cannot
// give: it lost its rows or was restored from an older state. Said once per
// sync; every topic is then listed from the start. givenSince: a stamp the
// service gave again after it went back (an acknowledgement's, a listed
// version's), or -1 when it only showed that it lost rows.
void ServiceWentBack(const QString& why, double givenSince)
{
    // Once per sync, and once more when it goes back again after every row
    // was asked for (the rounds after that one ask every topic whole).
    if (g_resetSeen && !g_fullDone)
        return;
    g_resetSeen = true;
    const double heldUpTo = ServiceHistory::HeldUpTo();
    Log("???? ", " : The sync service appears to have been reset or restored from an older state (" + why
                     + "): every row is fetched again, and the rows it no longer has are sent again");
    for (const QString& topic : DataLayer::TopicNames())
        SetTopicStamp(Json::ToStd(topic), -1);
    // The stamps our versions were given before may now be given to others.
    g_ownVersions.clear();
    Json::EraseStable(DataLayer::Persistence(), "_lastSync");
    g_startStamp.reset();
    ServiceHistory::Begin(givenSince, heldUpTo);
    DataLayer::SetPersistenceDirty(true);
}

// The rows of the topic held here as the service gave them: unchanged
// since, with the service's stamp. A service that counts fewer rows of the
// topic from the start has lost some.
int64_t SyncedRowCount(std::string_view topic)
{
    int64_t n = 0;
    if (const Json::object* rows = Json::FindObject(DataLayer::Persistence(), topic))
        for (const auto& r : *rows)
            if (const Json::object* row = r.value().if_object();
                row && !DataLayer::RowAwaitsSync(*row) && SyncEngine::ServiceStamp(Json::Find(*row, "_lastSync")))
                ++n;
    return n;
}

// The end of every sync, however it ends: the flag goes down, the counters
// are taken again from the document and the windows show the rows' marks.
void SyncEnded()
{
    g_phase = Phase::None;
    RoundsForget();
    g_sentRows.clear();
    DataLayer::SetSyncStatusSyncing(false);
    DataLayer::DataChangedLocallyDetect();
    DataLayer::DocumentEditedNotify();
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

void RequestLists(Round round);

// The last line of a sync.
void LogSyncEnd(bool withErrors, bool saved)
{
    if (withErrors)
        Log("???? ", QStringLiteral(" : Sync ended with errors, what is missing is sent or fetched at the next sync"));
    else if (!saved)
        Log("???? ", QStringLiteral(" : Sync not saved, the data file was not written"));
    else if (!g_skipped.isEmpty())
        Log("???? ", " : Sync done, except for topic : " + g_skipped.join(QStringLiteral(", ")));
    else
        Log("==== ", QStringLiteral(" : Sync done"));
}

// A sync that changed nothing but its record of the service (the day's
// listing, the stamps seen) writes it to the data file when the file is as
// the document was read or last saved; a document with unsaved changes keeps
// it for its next save. The dirty flag is not touched: nothing the user
// sees has changed.
void KeepRecord()
{
    if (DataLayer::PersistenceDirty() || ServiceHistory::RecordText() == g_recordAtStart)
        return;
    if (!DataLayer::PersistenceSaveUnchanged())
        Log("???? ", QStringLiteral(" : The sync's record of the service is not written yet, it goes with the next "
                                    "save"));
}

// Saves what the sync brought and ends it.
void FinishSync(bool withErrors)
{
    g_phase = Phase::None;
    FlushDeleteAcks();
    // What was acknowledged was not counted again.
    if (withErrors)
        ServiceHistory::ForgetCounted();
    const bool saved = DataLayer::PersistenceSave(&g_saveMessages);
    // What this sync sent went out whatever becomes of the save: when the
    // data file is not written (the user declined to write over a file
    // another program changed, or the write failed), the log names it; the
    // document keeps it, unsaved.
    g_sentInSync.removeDuplicates(); // a row sent again in the same sync
    if (!saved && !g_sentInSync.isEmpty())
        Log("???? ", " : The data file was not written, yet these rows were sent to the service: "
                         + IdList(g_sentInSync));
    LogSyncEnd(withErrors, saved);
    SyncEnded();
}

// After a round that found the service gone back: every topic from the start.
bool AskEverythingAgain()
{
    if (!g_resetSeen || g_fullDone)
        return false;
    Log("==== ", QStringLiteral(" : Asking for every row again"));
    RequestLists(Round::Full);
    return true;
}

// The count and the list of a topic are two answers: a row another device
// adds between them is in the list and not in a count answered first. The
// rows the round's list added to those known here may be such rows.
int64_t RowsTheListMayAdd(const std::string& topic)
{
    const auto ask = g_asked.find(topic);
    return ask != g_asked.end() && ask->second.tallied ? std::max<int64_t>(ask->second.knownAdded, 0) : 0;
}

// After the first round: a topic of which the service counts fewer rows
// from the start than this computer holds as the service gave them lost
// rows (older ones, which no stamp shows missing).
void CompareCountsFromStart()
{
    for (const auto& [topic, counted] : g_countedFromStart) {
        const int64_t held = SyncedRowCount(topic);
        if (counted < held - RowsTheListMayAdd(topic)) {
            ServiceWentBack("the service counts " + QString::number(counted) + " rows of topic : "
                            + Json::ToQString(topic) + " from the start, this computer holds " + QString::number(held)
                            + " rows synced with it");
            return;
        }
    }
}

// The service gives stamps again below rows it kept: a device that only
// fetches cannot see the rows written under them. The newest rows held here
// are sent again unchanged: the same rows are the newest another device
// holds and asks for again at every sync, and it finds them moved.
void SendNewestAgain()
{
    for (const QString& topicName : DataLayer::TopicNames()) {
        const std::string topic = Json::ToStd(topicName);
        QStringList ids;
        for (const ServiceHistory::HeldRow& held : ServiceHistory::NewestHeldRows(topic, ServiceHistory::kOverlapRows)) {
            Json::object* row = DataLayer::RowFind(topic, held.id);
            if (!row || !RowCanBeSent(*row))
                continue;
            if (!WrittenHere(*row))
                g_resentCopies.insert(Key(topic, held.id));
            RowVersion::MarkToSendAgain(*row);
            ids << Json::ToQString(held.id);
        }
        if (ids.isEmpty())
            continue;
        g_resendMarked = true;
        DataLayer::SetPersistenceDirty(true);
        Log("==== ", " : Rows sent again unchanged, so that other devices see that the sync service gives its stamps "
                     "again, for topic : " + topicName + ": " + IdList(ids));
    }
}

// At the end of a round that fetched every topic from the start after the
// service went back: the highest stamp it kept. A round of that fetch that
// fails is done again whole at the next sync.
void RoundAfterWentBackEnded()
{
    if (!g_fetchAfterWentBack || !WentBack() || KeptUpTo())
        return;
    if (!g_failed) {
        ServiceHistory::FetchedAgain(g_roundNewest);
        if (ServiceHistory::StampsGivenAgain() && g_keptAboveGivenAgain)
            SendNewestAgain();
        // The topics' stamps as far as the service's counter allows now.
        for (const auto& [topic, ask] : g_asked) {
            const double upTo = WentBack() ? std::min(ask.listed, GivenSince()) : ask.listed;
            if (upTo > TopicStamp(topic))
                SetTopicStamp(topic, upTo);
        }
        return;
    }
    for (const QString& topic : DataLayer::TopicNames())
        SetTopicStamp(Json::ToStd(topic), -1);
}

// At the end of a round whose answers were applied: the service's count of
// each topic's rows from the start (or the rows of its whole listing). In
// the first round of a sync, a count that grew by more than the rows the
// round's answers account for since the last sync's count shows rows the
// service stores under stamps at or below those asked from: every topic is
// listed whole in this sync.
void TallyCounts()
{
    for (const auto& [topic, ask] : g_asked) {
        std::optional<int64_t> counted;
        if (ask.since < 0)
            counted = ask.listedRows;
        else if (const auto c = g_countedFromStart.find(topic); c != g_countedFromStart.end())
            counted = c->second;
        if (!ask.tallied || !counted)
            continue;
        const std::optional<int64_t> before = ServiceHistory::Counted(topic);
        const int64_t unaccounted =
            before ? *counted - *before - ask.knownAdded - ask.unheldListed : 0;
        if (g_round == Round::Initial && ask.since >= 0 && unaccounted > 0 && !g_wholeWanted) {
            g_wholeWanted = true;
            g_wholeWhy = "the service counts " + QString::number(*counted) + " rows of topic : "
                         + Json::ToQString(topic) + " from the start, " + QString::number(unaccounted)
                         + " more than its count at the last sync and the rows listed since account for";
        }
        ServiceHistory::NoteCounted(topic, *counted);
    }
}

void EndSyncDown()
{
    RoundAfterWentBackEnded();
    // The rows of a conversion lie in two topics: settled once the round
    // listed every topic.
    const bool conversionsSettled = SettleConversions();
    // A round that listed every topic from the start starts the day again.
    if (!g_failed && g_roundFromStart)
        ServiceHistory::NoteWholeListed(SyncSeconds());
    if (g_failed) {
        if (g_sentAny) {
            FinishSync(true); // what was sent is acknowledged and kept
            return;
        }
        ServiceHistory::ForgetCounted();
        Log("???? ", QStringLiteral(" : Sync abandoned, nothing sent"));
        SyncEnded();
        return;
    }
    DataLayer::SetDataAvailableCount(0);
    DataLayer::DataAvailableNotify();
    if (g_round == Round::Initial && !g_resetSeen)
        CompareCountsFromStart();
    if (!g_resetSeen || g_fullDone)
        TallyCounts();
    if (AskEverythingAgain())
        return;
    if (g_wholeWanted && !g_wholeDone && !g_resetSeen) {
        Log("==== ", " : Asking for every row, " + g_wholeWhy);
        RequestLists(Round::Whole);
        return;
    }
    if (g_round == Round::CatchUp) {
        // Rows found lacking or older on the service while asking again,
        // or changed to settle a conversion, go up in this sync, once.
        g_resendMarked = g_resendMarked || conversionsSettled;
        if (!g_resendMarked || g_resendAgainDone) {
            FinishSync(false);
            return;
        }
        g_resendAgainDone = true;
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
    if (AskEverythingAgain())
        return;
    Log("==== ", QStringLiteral(" : Asking again for the rows written while sending"));
    RequestLists(Round::CatchUp);
}

// Asks every topic for its rows changed since the topic's stamp (in a full
// round, for all its rows). The newest row held here at or above the
// topic's stamp (asked from just below it when it holds that stamp) is
// listed again by a service that still has its rows (or a later version of
// it), not by one that lost them.
void RequestLists(Round round)
{
    g_queueCount = 0;
    // A check still on its way is superseded by the sync.
    DataLayer::SetDataAvailableChecking(false);
    NewPhase(Phase::Down);
    g_round = round;
    if (round == Round::Full)
        g_fullDone = true;
    if (round == Round::Whole || round == Round::Full)
        g_wholeDone = true;
    g_startStamp.reset();
    if (const Json::value* cur = Json::Find(DataLayer::Persistence(), "_lastSync"))
        g_startStamp = *cur;
    g_asked.clear();
    g_roundNewest = -1;
    g_resendMarked = false;
    g_countedFromStart.clear();
    const QStringList topics = DataLayer::TopicNames();
    // Once a day (a document that never listed every row asks from the
    // start all the same).
    const bool daily = round == Round::Initial && ServiceHistory::WholeListingDue(SyncSeconds())
                       && std::any_of(topics.begin(), topics.end(),
                                      [](const QString& t) { return TopicStamp(Json::ToStd(t)) >= 0; });
    const bool whole = daily || round == Round::Whole;
    if (daily) {
        g_wholeDone = true;
        Log("==== ", QStringLiteral(" : Asking for every row, as once a day, to see what the service may have lost"));
    }
    g_roundFromStart = true;
    for (const QString& topic : topics) {
        const std::string key = Json::ToStd(topic);
        TopicAsk ask;
        ask.base = round == Round::Full ? -1 : TopicStamp(key);
        ask.since = whole ? -1 : ask.base;
        ask.whole = whole;
        // The stamps of a topic go back to -1 only when the service went back.
        ask.recover = round == Round::Full || whole || StoredTopicStamp(key) == -1.0;
        // The newest rows held here must come back (that version, a later
        // one or its removal), and so must the newest deletions remembered
        // (that deletion record, or a later version): asked from just below
        // the lowest of them. Under the stamps already listed past, a
        // service whose stamps only grow lists nothing but the versions
        // held here.
        // The window stays short: what lies in it (removals, versions
        // changed here since) is listed again at every sync.
        if (round != Round::Full && !whole && ask.since >= 0) {
            ask.probes = ServiceHistory::NewestRowsAskedAgain(key, ServiceHistory::kOverlapRows);
            const double floor = std::max(-1.0, ask.since - ServiceHistory::kOverlapStamps);
            while (!ask.probes.empty() && ask.probes.back().stamp - 1 < floor)
                ask.probes.pop_back();
            if (!ask.probes.empty())
                ask.since = std::min(ask.since, ask.probes.back().stamp - 1);
        }
        g_roundFromStart = g_roundFromStart && ask.since == -1;
        g_asked[key] = ask;
    }
    g_fetchAfterWentBack = g_roundFromStart && WentBack() && !KeptUpTo();
    for (const QString& topic : topics) {
        const double since = g_asked[Json::ToStd(topic)].since;
        g_queueCount += 1;
        Communications::List(topic, since);
        Log(">>>> ", " : Topic requested : " + topic + ", queuecount: " + QString::number(g_queueCount)
                         + ", lastSync: " + SyncEngine::StampText(since));
    }
    // The first round also counts from the start the rows of each topic
    // asked from a stamp (a topic asked from the start is listed whole), and
    // so does the round after sending: what the service holds at the end of
    // the sync, the sync's own rows included.
    if (round == Round::Initial || round == Round::CatchUp)
        for (const QString& topic : topics) {
            if (g_asked[Json::ToStd(topic)].since < 0)
                continue;
            g_queueCount += 1;
            Communications::Count(topic, -1);
            Log(">>>> ", " : Topic counted from the start : " + topic + ", queuecount: "
                             + QString::number(g_queueCount));
        }
    if (topics.empty())
        EndSyncDown(); // nothing to fetch: straight on
}

void SyncDownAnswered()
{
    g_queueCount -= 1;
    if (g_queueCount == 0)
        EndSyncDown();
    else
        Log("==== ", ": Waiting for queue: " + QString::number(g_queueCount));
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
    RoundsForget();
    g_acknowledged = 0;
    if (was == Phase::Check) {
        DataLayer::SetDataAvailableChecking(false);
        return;
    }
    if (documentGone) {
        Log("???? ", QStringLiteral(" : Sync abandoned, its document is no longer open: its answers change "
                                    "nothing, what it did not finish is done at the next sync"));
    } else {
        ServiceHistory::ForgetCounted();
        Log("???? ", QStringLiteral(" : Sync abandoned, the document's realm changed: its answers change nothing"));
    }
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
    // What the file keeps of the service holds only what can be true.
    const QStringList dropped = ServiceHistory::Sanitize(DataLayer::Persistence(), Utils::Now());
    if (!dropped.isEmpty())
        Log("???? ", " : The data file's record of the sync service held values that cannot be true, they are "
                     "dropped: " + IdList(dropped));
    // A note of what changed here that names fields this program does not
    // know is none it wrote: each of those rows goes as this computer's
    // whole.
    const QStringList notes = RowVersion::DropNotesOfUnknownFields(DataLayer::Persistence());
    if (!notes.isEmpty())
        Log("???? ", " : The data file's notes of what changed here named fields this program does not know, they "
                     "are dropped, each row goes as this computer's whole: " + IdList(notes));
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
    // Which version a row deleted here was deleted in.
    DataLayer::SetRowDeletedHook(ServiceHistory::NoteDeletedHere);
}

} // namespace SyncEngine::Internal

namespace DataLayer {

int64_t CommunicationQueueCount() { return g_queueCount; }
void SetCommunicationQueueCount(int64_t n) { g_queueCount = n; }
QDateTime PersistenceSyncTime() { return g_syncTime; }

// ---------------------------------------------------------------- availability check

void PersistenceSyncCheckForAvailableStartNow()
{
    if (SyncStatusSyncing() || DataAvailableChecking())
        return;
    if (!RealmIsSet(Realm()) || !Communications::ServiceSet())
        return; // no data file, or no service: nothing to ask for
    SetDataAvailableChecking(true);
    g_queueCount = 0;
    SetDataAvailableCount(0);
    NewPhase(Phase::Check);
    const QStringList topics = TopicNames();
    for (const QString& topic : topics) {
        // Above the topic's stamp the service may hold records this
        // computer already has (what a sync that ended with errors got
        // acknowledged, the rows kept by a service that went back): only
        // what lies above them waits.
        const std::string key = Json::ToStd(topic);
        g_queueCount += 1;
        Communications::Count(topic, std::max(TopicStamp(key), ServiceHistory::SeenStamp(key)));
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
    if (req && IsCurrent(req, Phase::Down)) {
        // A sync's count of a topic's rows from the start.
        if (!g_failed)
            g_countedFromStart[Json::ToStd(req->topic)] = *n;
        SyncDownAnswered();
        return true;
    }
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
    g_saveMessages = {};
    if (!RealmIsSet(Realm())) {
        Log("???? ", QStringLiteral(" : Sync not started, no data file is open"));
        SyncEnded();
        return;
    }
    if (!Communications::ServiceSet()) {
        Log("???? ", QStringLiteral(" : Sync not started, no sync service is set"));
        SyncEnded();
        return;
    }
    if (PersistenceFolderItem().isEmpty()) {
        // The result of a sync goes to the data file: a document without
        // one is given one now, once, before anything is sent.
        if (!PersistenceSave(&g_saveMessages) || PersistenceFolderItem().isEmpty()) {
            Log("???? ", QStringLiteral(" : Sync not started, the document has no data file"));
            SyncEnded();
            return;
        }
    }
    FlushDeleteAcks();
    RoundsForget();
    g_recordAtStart = ServiceHistory::RecordText();
    RequestLists(Round::Initial);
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

bool IsMainTopic(const QString& topic)
{
    const std::string key = Json::ToStd(topic);
    return std::find(std::begin(Quillmont::kTopics), std::end(Quillmont::kTopics), key) != std::end(Quillmont::kTopics);
}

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
    for (const RowVersion::KnownKey& k : RowVersion::kKnownKeys)
        if (const Json::value* v = Json::Find(row, k.key); v && !RowVersion::Fits(k, *v))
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
    g_saveMessages = {};
    RoundsForget();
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
