#include "sync/SyncEngine.h"

#include "sync/ServiceHistory.h"

#include "data/RowVersion.h"

#include "data/DataLayer.h"
#include "data/Utils.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

using ServiceHistory::GivenSince;
using ServiceHistory::KeptUpTo;
using ServiceHistory::StampValue;
using ServiceHistory::WentBack;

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

using RowVersion::SameContent;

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

// The rounds of list requests of one sync: the first, a round that asks
// every topic from the start (after the service was found to have gone
// back), a round that lists every topic whole to see whether it went back
// (a version held here was listed again under another stamp), and the
// round after sending that fetches what others wrote meanwhile (the
// catch-up).
enum class Round { Initial, Full, Whole, CatchUp };
Round g_round = Round::Initial;
// What each topic of the current round was asked for: the stamp sent and
// the newest rows held here (ServiceHistory::kOverlapRows): the answer must
// list each of them again (that version, a later one or its removal), and
// under the stamps up to the topic's only versions held here.
struct TopicAsk {
    double base = -1; // the topic's stamp when the round began
    double since = -1;
    std::vector<ServiceHistory::HeldRow> probes;
    // Every row is asked for after the service went back (now or in a sync
    // that did not get to its end): what it does not list, it no longer has.
    bool recover = false;
    // The highest stamp its answer listed.
    double listed = -1;
    // Listed whole to see what the service holds (now and then): a version
    // listed at or below base that is not the one held here was given a
    // stamp this computer had listed past.
    bool whole = false;
    // Its answer was applied and showed no sign of a service that went
    // back: the rows it listed, the rows it added to those known here (less
    // those it removed), and the rows it listed above base that are not
    // held here after it (a removal of a row held here, the deletion record
    // of a row never held, a row refused).
    bool tallied = false;
    int64_t listedRows = 0;
    int64_t knownAdded = 0;
    int64_t unheldListed = 0;
};
std::unordered_map<std::string, TopicAsk> g_asked;
// Topics beside the four that the service did not list in this sync: left
// out, their rows and deletions not sent.
QStringList g_skipped;
// The service's stamps went back in this sync; a full round has been asked.
bool g_resetSeen = false;
bool g_fullDone = false;
// A version held here was listed again under another stamp, or the service
// counts rows this computer has not seen: every topic is listed whole once
// in this sync (g_wholeDone: it has been). g_wholeWhy says why.
bool g_wholeWanted = false;
QString g_wholeWhy;
bool g_wholeDone = false;
// The record of the service as the sync found it: a sync that changed only
// the record writes it to the data file all the same.
std::string g_recordAtStart;
// Something was acknowledged in this sync.
bool g_sentAny = false;
// What this sync sent to the service ("topic/id", a deletion marked so).
QStringList g_sentInSync;
// Rows sent again because the service lost them, whose version was not
// written here: acknowledged, they do not become this computer's versions.
std::unordered_set<std::string> g_resentCopies;
// The round asked every topic from the start; the highest stamp it listed.
// g_fetchAfterWentBack: it was asked after the service was found gone back
// (the fetch of every row again).
bool g_roundFromStart = false;
bool g_fetchAfterWentBack = false;
// In that fetch, the service listed a version held here unchanged under its
// very stamp above the stamps it gives again: it kept rows above its counter.
bool g_keptAboveGivenAgain = false;
double g_roundNewest = -1;
// The first round also counts the rows of each topic asked from a stamp
// from the start: a service that counts fewer than the rows held here as
// it gave them has lost some.
std::unordered_map<std::string, int64_t> g_countedFromStart;
// The round marked rows to be sent again (the service lacks them, or holds
// an older version); after the last round they are sent once more.
bool g_resendMarked = false;
bool g_resendAgainDone = false;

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
    g_roundNewest = -1;
    g_countedFromStart.clear();
    g_resendMarked = false;
    g_resendAgainDone = false;
}

// Sync up: the lastedit of each row sent (an edit made while the row was on
// its way keeps the row's mark), the acknowledged deletions.
std::unordered_map<std::string, double> g_sentRows;
std::unordered_map<std::string, std::unordered_set<std::string>> g_deleteAcks;
// The stamps the service gave our own updates in this run: when such a
// version comes back with a later sync down, it is ours and not news.
std::unordered_map<std::string, double> g_ownVersions;

SyncEngine::Hooks g_hooks;
bool g_savingWhileSending = false;
// The saves of the sync that runs (the one that gives the document a file,
// after sending, at its end): a write that fails is reported once, the
// log's end line says the rest.
DataLayer::SaveMessages g_saveMessages;
// A sync that sent something asks the topics once more afterwards (the
// catch-up), from the stamps it started the sending with: rows other
// clients wrote meanwhile arrive in the same sync, and our own rows come
// back once, so that the waiting count does not show them.
int64_t g_acknowledged = 0;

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
// acknowledged: the acknowledgement's stamp is kept beside the row's mark.
bool WrittenHere(const Json::object& row)
{
    const Json::value* sent = Json::Find(row, "_sentStamp");
    const Json::value* mark = Json::Find(row, "_lastSync");
    if (!sent || !mark || DataLayer::RowAwaitsSync(row))
        return false;
    const std::optional<double> a = Json::ToDouble(*sent);
    return a && a == Json::ToDouble(*mark);
}

// A row that came from the service carries the stamp its sender was given
// the last time; a service that numbers its rows anew may give the row that
// very stamp again, which would make it look written here.
void DropForeignSentStamp(Json::object& row)
{
    if (WrittenHere(row))
        Json::EraseStable(row, "_sentStamp");
}

QString RowText(const Json::object& row) { return QString::fromStdString(Json::WriteCompact(row)); }

// The row as it goes out, when it differs from the row held: the stamp of
// the version acknowledged here is this computer's own record, other
// devices do not get it.
std::optional<Json::object> SentCopy(const Json::object& row)
{
    if (!Json::Find(row, "_sentStamp"))
        return std::nullopt;
    Json::object copy = row;
    Json::EraseStable(copy, "_sentStamp");
    return copy;
}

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
void ServiceWentBack(const QString& why, double givenSince = -1)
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

// After a listing of every row of the topic: the rows held here with a
// stamp of the service that the service no longer lists are marked to be
// sent again. Returns whether any was.
bool ResendMissing(std::string_view topic, const std::unordered_set<std::string>& listed)
{
    Json::object* rows = Json::FindObject(DataLayer::Persistence(), topic);
    if (!rows)
        return false;
    QStringList ids;
    for (auto& r : *rows) {
        Json::object* row = r.value().if_object();
        if (!row || DataLayer::RowAwaitsSync(*row) || listed.count(std::string(r.key())))
            continue;
        if (!WrittenHere(*row))
            g_resentCopies.insert(Key(topic, r.key()));
        RowVersion::MarkToSendAgain(*row);
        ids << Json::ToQString(r.key());
    }
    if (ids.isEmpty())
        return false;
    g_resendMarked = true;
    Log("???? ", " : The sync service does not have " + QString::number(ids.size()) + " rows of topic : "
                     + Json::ToQString(topic) + " that this computer holds, they are sent again: " + IdList(ids));
    return true;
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

// After the first round: a topic of which the service counts fewer rows
// from the start than this computer holds as the service gave them lost
// rows (older ones, which no stamp shows missing).
void CompareCountsFromStart()
{
    for (const auto& [topic, counted] : g_countedFromStart) {
        const int64_t held = SyncedRowCount(topic);
        if (counted < held) {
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
        // Rows found lacking or older on the service while asking again
        // go up in this sync, once.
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
        // one or its removal): asked from just below the lowest of them.
        // Under the stamps already listed past, a service whose stamps only
        // grow lists nothing but the versions held here.
        // The window stays short: what lies in it (removals, versions
        // changed here since) is listed again at every sync.
        if (round != Round::Full && !whole && ask.since >= 0) {
            ask.probes = ServiceHistory::NewestHeldRows(key, ServiceHistory::kOverlapRows);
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
        g_queueCount -= 1;
        if (g_queueCount == 0)
            EndSyncDown();
        else
            Log("==== ", ": Waiting for queue: " + QString::number(g_queueCount));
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

namespace {
// Whether a list answer is still for the sync down that runs; otherwise it
// is dealt with here: a late one is logged, one of a sync down that failed
// only counted (the rest is fetched again next time).
bool ListAnswerWanted(const Communications::RequestInfo* req, const QString& topicText)
{
    if (!IsCurrent(req, Phase::Down)) {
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

// ---------------------------------------------------------------- one list answer
//
// A list answer is applied in steps:
// 1. SignOfGoingBack looks at the answer as a whole for a sign that the
//    service went back. An answer that shows one changes no row: every row
//    is fetched again, and that fetch decides.
// 2. Each row: ReadListedRow gathers what the row listed is to this
//    computer, Decide says what becomes of it (which of two versions goes
//    on is RowVersion's to say), and Apply does it and writes its line.
// 3. NoteWhatTheAnswerDid keeps what the answer did to the rows known here
//    (the service's count is compared with it), and the topic's stamp moves.

// The topic a list answer is for.
struct ListedTopic {
    std::string topic;
    QString topicText;
    std::string deletedKey;
    std::optional<TopicAsk> asked;
    double received = 0;
    // The fetch of every row after the service went back.
    bool fetchAfterWentBack = false;
    // While the service's stamps may lie below those held here, which of two
    // versions it wrote last says nothing: versions that do not tell go by
    // their edit times.
    bool serviceOrderHolds = true;
};

// What a listed row is to this computer by its stamp, before anything is
// changed.
struct Seen {
    double stamp = -1;
    bool removal = false;
    bool ownVersion = false; // our own update coming back
    bool localDue = false;
    bool heldVersion = false; // the very version held here, under its stamp
    bool otherVersion = false; // another version under the stamp held here
    bool deletedHere = false; // waiting to be deleted here
};

Seen See(const ListedTopic& t, std::string_view id, const Json::object& row, const Json::object* local)
{
    Seen r;
    r.stamp = *SyncEngine::ServiceStamp(Json::Find(row, "_lastSync"));
    r.removal = Json::Find(row, "_deleted") != nullptr;
    const auto own = g_ownVersions.find(Key(t.topic, id));
    r.ownVersion = own != g_ownVersions.end() && own->second == r.stamp;
    r.localDue = local && RowIsDue(*local);
    // Listed with the stamp of the version held here. A service gives each
    // stamp to one version: another version under it (another content,
    // edited at another moment) was given a stamp the service had given
    // before it went back.
    const bool sameStamp = local && !r.localDue && Json::ReadDouble(*local, "_lastSync", -1) == r.stamp;
    r.otherVersion = sameStamp && !SameContent(*local, row)
                     && Json::ReadDouble(*local, "lastedit", 0) != Json::ReadDouble(row, "lastedit", 0);
    r.heldVersion = sameStamp && !r.otherVersion;
    const Json::object* deleted = Json::FindObject(DataLayer::Persistence(), t.deletedKey);
    r.deletedHere = deleted && Json::Find(*deleted, id);
    return r;
}

// Why the answer shows a service that went back (empty: it does not), and
// the stamp given again that showed it.
struct GoingBack {
    QString why;
    double given = -1;
};

GoingBack SignOfGoingBack(const ListedTopic& t, const Json::object& data)
{
    GoingBack back;
    const Json::object& rows = DataLayer::Persistence().at(t.topic).as_object();
    const std::optional<TopicAsk>& asked = t.asked;
    std::unordered_set<std::string> probesSeen;
    for (const auto& kv : data) {
        const std::string_view id = kv.key();
        probesSeen.insert(std::string(id)); // listed again, in whatever form
        const Json::object* row = kv.value().if_object();
        if (!row || !SyncEngine::RowFault(*row).isEmpty())
            continue;
        const QString idText = Json::ToQString(id);
        const Json::object* local = Json::FindObject(rows, id);
        const Seen r = See(t, id, *row, local);
        // A version the service lists again, unchanged under its stamp,
        // above the stamps it gives again, in the fetch after it went back:
        // it kept rows above its counter.
        if (t.fetchAfterWentBack && r.heldVersion && !r.removal && !ServiceHistory::BeforeGivenAgain(r.stamp))
            g_keptAboveGivenAgain = true;
        if (!back.why.isEmpty() || !asked)
            continue;
        // A service whose stamps only grow lists no row at or below the
        // stamp asked for (one that lists the row at that stamp again is
        // forgiven when the row is held here in that very version).
        if (asked->since >= 0 && r.stamp <= asked->since && !r.heldVersion && !r.ownVersion) {
            back.why = "row " + idText + " of topic : " + t.topicText + " has the stamp "
                       + SyncEngine::StampText(r.stamp) + ", asked for rows after " + SyncEngine::StampText(asked->since);
            back.given = r.stamp;
        } else if (asked->base >= 0 && r.stamp <= asked->base && !r.heldVersion && !r.ownVersion
                   && (local ? !r.localDue : !r.removal && !r.deletedHere)) {
            // Under a stamp this topic was listed up to (listed whole, or the
            // newest rows asked for again), a version that is not the one
            // held here (nor one changed here) was given a stamp already
            // listed past.
            back.why = "row " + idText + " of topic : " + t.topicText + " is listed with the stamp "
                       + SyncEngine::StampText(r.stamp) + " in a version not held here, rows up to "
                       + SyncEngine::StampText(asked->base) + " were listed before";
            back.given = r.stamp;
        } else if (r.otherVersion && !g_resetSeen && !(WentBack() && KeptUpTo() && r.stamp > GivenSince())) {
            back.why = "row " + idText + " of topic : " + t.topicText + " is listed with the stamp "
                       + SyncEngine::StampText(r.stamp) + " of another version held here";
            back.given = r.stamp;
        }
    }
    if (asked && back.why.isEmpty())
        for (const ServiceHistory::HeldRow& probe : asked->probes)
            if (!probesSeen.count(probe.id)) {
                back.why = "row " + Json::ToQString(probe.id) + " of topic : " + t.topicText + ", stamp "
                           + SyncEngine::StampText(probe.stamp) + ", is no longer listed";
                break;
            }
    return back;
}

// What a listed row is to this computer, with the version held here.
struct ListedRow {
    std::string id;
    QString where; // " topic : ..., id: ..." for the lines
    Seen seen;
    // The version listed; not read for a removal, nor for a row listed in
    // the content held here and not changed here.
    RowVersion::Version version;
    bool held = false; // a row held here (not removed by this answer)
    bool changedHere = false;
    bool canBeSent = false;
    bool writtenHere = false;
    bool sameContent = false;
    // The version a row changed here was changed from (or an older one).
    bool changedFrom = false;
    // The version held (not changed here) is newer than the one listed.
    bool keepHeld = false;
    // A row deleted here (or whose removal was taken here), listed again in
    // a version not newer than the one deleted.
    bool deletedBefore = false;
    // The same for a row held here, which came back after that deletion.
    bool olderThanDeletion = false;
    // The service gave this stamp after it went back.
    bool givenSince = false;
};

ListedRow ReadListedRow(const ListedTopic& t, std::string id, const Json::object& row, const Json::object* local,
                        const std::unordered_set<std::string>& removed)
{
    ListedRow r;
    r.id = std::move(id);
    r.where = Utils::LogRowPlace(t.topicText, Json::ToQString(r.id));
    r.seen = See(t, r.id, row, local);
    const Seen& s = r.seen;
    r.held = local != nullptr;
    // Changed here: waiting to be sent in a content its revision does not
    // name. A row only marked to be sent again holds the version it names,
    // and is held like any other.
    r.changedHere = s.localDue && RowVersion::Changed(*local);
    r.canBeSent = local && RowCanBeSent(*local);
    r.writtenHere = local && !s.localDue && WrittenHere(*local);
    r.sameContent = local && SameContent(*local, row);
    // A row listed in the content held here (most of a listing of every
    // row) is not digested.
    if (!s.removal && (!local || !r.sameContent || r.changedHere))
        r.version = RowVersion::Listed(row);
    // After the service went back and every row was fetched again, its
    // counter may still give stamps it had given before.
    const std::optional<double> kept = KeptUpTo();
    const bool wentBackBefore = WentBack() && kept;
    r.givenSince = wentBackBefore && s.stamp > *kept;
    // Every row held here as the service gave it was fetched again after it
    // went back: another version (or a removal) of one was written since; so
    // was a row this computer has never had.
    if (wentBackBefore && !s.ownVersion
        && (local ? !s.localDue && !s.heldVersion : !s.removal && !s.deletedHere && !removed.count(r.id)))
        r.givenSince = true;
    // In the fetch after it went back: another version of a row held here
    // under a lower stamp was given that stamp after the one held here, or
    // the service went back together with its counter; either way its
    // counter has reached that stamp.
    if (t.fetchAfterWentBack && local && !s.localDue && !s.removal && !r.sameContent
        && s.stamp < Json::ReadDouble(*local, "_lastSync", -1))
        r.givenSince = true;
    if (r.changedHere && !s.removal)
        r.changedFrom =
            RowVersion::ChangedFrom(*local, r.version, t.asked && t.asked->base >= 0 && s.stamp <= t.asked->base,
                                    t.serviceOrderHolds);
    if (local && !r.changedHere && !s.removal && !r.sameContent) {
        r.keepHeld = RowVersion::HeldIsNewer(RowVersion::Held(*local), r.version, t.serviceOrderHolds);
        // A row held here that a deletion is remembered of came back after
        // that deletion: a version not newer than the deletion (the one
        // deleted, or an older one, come back late) that replaces it loses
        // it.
        r.olderThanDeletion = !r.keepHeld && ServiceHistory::DeletionIsNewer(t.topic, r.id, row, t.serviceOrderHolds);
    }
    r.deletedBefore = !local && !s.removal && !s.deletedHere && !removed.count(r.id)
                      && ServiceHistory::DeletionIsNewer(t.topic, r.id, row, t.serviceOrderHolds);
    return r;
}

// What becomes of a listed row.
enum class Fate {
    NothingToRemove,        // a removal of a row not held here
    KeepChangedOverRemoval, // removed on the service, changed here: kept and sent again
    KeepOverOlderDeletion,  // an older deletion listed again over a row that came back after it
    Remove,                 // the removal is taken
    DeletedVersionListed,   // deleted here: the version deleted (or an older one) is no news
    KeepDeletion,           // deleted here: the deletion is kept over another version
    NoNews,                 // our own update back, the version held, the one a change was made from
    NewStamp,               // the content held here, under another stamp
    KeepNewer,              // the version held is newer: kept and sent again
    DeleteAgain,            // deleted here (or removed) after the version listed was made
    KeepChanged,            // changed here and on the service: this version is sent over it
    Take,                   // the service's version replaces the one held
};

Fate Decide(const ListedTopic& t, const ListedRow& r, const Json::object& row, const Json::object* local)
{
    const Seen& s = r.seen;
    if (s.removal) {
        if (!r.held)
            return Fate::NothingToRemove;
        if (r.changedHere && r.canBeSent)
            return Fate::KeepChangedOverRemoval;
        // An older deletion listed again carries the stamp it had, below the
        // one the version held here came back with; a removal above it was
        // made since.
        if (!r.changedHere && !t.serviceOrderHolds && s.stamp < Json::ReadDouble(*local, "_lastSync", -1)
            && ServiceHistory::HeldAfterDeletion(t.topic, r.id, *local))
            return Fate::KeepOverOlderDeletion;
        return Fate::Remove;
    }
    if (s.deletedHere)
        return ServiceHistory::DeletedVersionOrOlder(t.topic, r.id, row) ? Fate::DeletedVersionListed
                                                                         : Fate::KeepDeletion;
    if (r.held && (s.ownVersion || s.heldVersion || r.changedFrom))
        return Fate::NoNews;
    if (r.held && !r.changedHere && r.sameContent)
        return Fate::NewStamp;
    if (r.keepHeld)
        return Fate::KeepNewer;
    if (!r.held && r.deletedBefore)
        return Fate::DeleteAgain;
    if (r.changedHere && r.canBeSent && !r.sameContent)
        return Fate::KeepChanged;
    return Fate::Take;
}

// Marks a row held here to be sent again: the service lacks it or holds an
// older version.
void SendAgain(const ListedTopic& t, const ListedRow& r, Json::object& local)
{
    if (!r.writtenHere)
        g_resentCopies.insert(Key(t.topic, r.id));
    RowVersion::MarkToSendAgain(local);
    g_resendMarked = true;
}

// Does what Decide said; returns whether the document changed. row is the
// listed row (taken into the topic by Fate::Take).
bool Apply(const ListedTopic& t, const ListedRow& r, Fate fate, Json::object& row,
           std::unordered_set<std::string>& removed)
{
    Json::object& doc = DataLayer::Persistence();
    // Looked up again: storing a stamp may add a key to the document and
    // move its elements.
    Json::object& rows = doc[t.topic].as_object();
    Json::object* local = r.held ? Json::FindObject(rows, r.id) : nullptr;
    const QString& where = r.where;
    switch (fate) {
    case Fate::NothingToRemove:
    case Fate::DeletedVersionListed:
    case Fate::NoNews: return false;
    case Fate::KeepChangedOverRemoval:
        Log("???? ", " : Row removed on the service but changed here, kept and sent again, for" + where);
        return false;
    case Fate::KeepOverOlderDeletion:
        // The deletion this row came back after, listed again by a service
        // that went back.
        Log("???? ", " : Row removed on the service in an older deletion, the version held here is kept and "
                     "sent again, for" + where);
        ServiceHistory::ForgetDeletion(t.topic, r.id);
        SendAgain(t, r, *local);
        return true;
    case Fate::Remove:
        if (r.changedHere)
            Log("???? ", " : Row removed on the service, the unsent version of this computer was, for" + where + " | "
                             + RowText(*local));
        else if (r.writtenHere)
            Log("???? ", " : Row removed on the service, the version written on this computer was, for" + where
                             + " | " + RowText(*local));
        else if (RowVersion::Held(*local).drift)
            Log("???? ", " : Row removed on the service, a change held here that no sync sent was, for" + where
                             + " | " + RowText(*local));
        ServiceHistory::NoteRemovalTaken(t.topic, r.id, *local, t.received);
        removed.insert(r.id);
        Log("<<<< ", " : Row removed from topic : " + t.topicText + ", id: " + Json::ToQString(r.id));
        return true;
    case Fate::KeepDeletion:
        // The deletion is sent as made on any other version.
        Log("???? ", " : Row deleted here and changed on the service, the deletion is kept and sent, "
                     "the service's version was, for" + where + " | " + RowText(row));
        ServiceHistory::DeletionKeptOver(t.topic, r.id, row);
        return false;
    case Fate::NewStamp: {
        // What is held here, under another stamp (a service that numbered
        // its rows anew, a version sent from here stored late): the stamp is
        // taken, and the newer of the two revisions goes on.
        const Json::value mark = row.at("_lastSync");
        (*local)["_lastSync"] = mark;
        if (r.writtenHere)
            (*local)["_sentStamp"] = mark;
        else
            DropForeignSentStamp(*local);
        const RowVersion::Version listed = RowVersion::Listed(row);
        const RowVersion::Order order = RowVersion::Compare(RowVersion::Held(*local), listed);
        if (order == RowVersion::Order::ListedNewer)
            (*local)["_rev"] = RowVersion::Text(listed.rev);
        else if (order == RowVersion::Order::HeldNewer)
            SendAgain(t, r, *local);
        return true;
    }
    case Fate::KeepNewer:
        // A version of this program it was made from is no loss; any other
        // is logged whole. A version of a writer without revisions may be
        // an earlier content that writer wrote again (its undo), which no
        // revision tells from an old copy.
        if (const RowVersion::Rev held = RowVersion::Held(*local).rev; !r.version.rev.revised)
            Log("???? ", " : Row held here is newer than the version the service kept, it is kept and sent again, "
                         "the service's version was, for" + where + " | " + RowText(row));
        else if (held.MadeOn(r.version.rev))
            Log("==== ", " : Row held here is newer than the version the service kept, the one it was made on, "
                         "it is sent again, for" + where);
        else if (held.MadeFrom(r.version.rev))
            Log("==== ", " : Row held here is newer than the version the service kept, one it was made from, "
                         "it is sent again, for" + where);
        else
            Log("???? ", " : Row held here is newer than the version the service kept, it is kept and sent again, "
                         "the service's version was, for" + where + " | " + RowText(row));
        SendAgain(t, r, *local);
        return true;
    case Fate::DeleteAgain: {
        Log("???? ", " : Row deleted is listed again in a version older than the deletion, the deletion is "
                     "sent again, the service's version was, for" + where + " | " + RowText(row));
        const double stamp = DataLayer::PersistenceLastSync();
        Json::value& map = doc[t.deletedKey];
        if (!map.is_object())
            map = Json::object();
        map.as_object()[r.id] = stamp;
        g_resendMarked = true;
        return true;
    }
    case Fate::KeepChanged:
        Log("???? ", " : Row changed here and on the service, this version is kept and sent, "
                     "the service's version was, for" + where + " | " + RowText(row));
        // Sent as made on top of the service's version, which it replaces on
        // every computer.
        RowVersion::MadeOnTopOf(*local, r.version);
        return true;
    case Fate::Take: {
        const std::optional<RowVersion::Version> held =
            local ? std::optional<RowVersion::Version>(RowVersion::Held(*local)) : std::nullopt;
        if (r.changedHere && !r.sameContent)
            Log("???? ", " : Row changed here and on the service, the service's version is taken, "
                         "the unsent version of this computer was, for" + where + " | " + RowText(*local));
        else if (held
                 && (r.olderThanDeletion
                     || RowVersion::LostWhenReplaced(*held, r.version, t.serviceOrderHolds, r.writtenHere)))
            // Content nobody marked changed (a hand edit of the file among
            // them), a version of ours another was not made on, one the
            // service's order replaced though newer by its revision or by a
            // deletion: no version holds it but this one, which stays in the
            // log.
            Log("???? ", " : Row replaced by the service's version, "
                             + QString(held->drift       ? "a change held here that no sync sent was"
                                       : r.writtenHere ? "the version written on this computer was"
                                                       : "the version held here was")
                             + ", for" + where + " | " + RowText(*local));
        row["receivedon"] = t.received;
        DropForeignSentStamp(row);
        // The revision as its writer made it (a version of a program without
        // revisions is kept as one, with the digest an edit here is made on,
        // made from what it replaced here: the row held, or the version
        // deleted).
        RowVersion::Take(row, held ? std::optional<RowVersion::Rev>(held->rev)
                                   : ServiceHistory::DeletedVersion(t.topic, r.id));
        const QString text = RowText(row);
        rows[r.id] = std::move(row);
        removed.erase(r.id);
        Log("<<<< ", " : Row updated for topic : " + t.topicText + ", id: " + Json::ToQString(r.id) + " | " + text);
        return true;
    }
    }
    return false;
}

// A version held here, unchanged, listed again under a stamp this computer
// did not give it: another device sent it again, as devices do once they
// found the service gone back. Every topic is listed whole in this sync,
// which shows the stamps given again below.
void NoteVersionListedAgain(const ListedTopic& t, const ListedRow& r, const Json::object& row,
                            const Json::object* local)
{
    const Seen& s = r.seen;
    if (local && !s.localDue && !s.removal && !s.heldVersion && !s.ownVersion && t.asked && !t.asked->whole
        && !WentBack() && s.stamp > Json::ReadDouble(*local, "_lastSync", -1) && r.sameContent
        && Json::ReadDouble(*local, "lastedit", 0) == Json::ReadDouble(row, "lastedit", 0) && !g_wholeWanted) {
        g_wholeWanted = true;
        g_wholeWhy = QStringLiteral("a version held here was listed again under another stamp");
    }
}

// What the answer did to the rows known here, and the rows of the service
// it leaves not held here (removals of rows held here, rows above the
// topic's stamp not taken): the service's count is compared with them.
void NoteWhatTheAnswerDid(TopicAsk& ask, const ListedTopic& t, int64_t listedRows, int64_t knownBefore,
                          const std::unordered_set<std::string>& removed, const std::vector<std::string>& mayBeUnheld)
{
    ask.tallied = true;
    ask.listedRows = listedRows;
    ask.knownAdded = ServiceHistory::RowsKnown(t.topic) - knownBefore;
    const Json::object& doc = DataLayer::Persistence();
    const Json::object& rows = doc.at(t.topic).as_object();
    const Json::object* deleted = Json::FindObject(doc, t.deletedKey);
    auto known = [&](const std::string& id) { return Json::Find(rows, id) || (deleted && Json::Find(*deleted, id)); };
    for (const std::string& id : removed)
        if (!known(id))
            ++ask.unheldListed;
    for (const std::string& id : mayBeUnheld)
        if (!removed.count(id) && !known(id))
            ++ask.unheldListed;
}

} // namespace

bool PersistenceSyncDownExecute(Json::object& answer, const Communications::RequestInfo* req)
{
    const Json::value* topicValue = Json::Find(answer, "topic");
    Json::object* data = Json::FindObject(answer, "data");
    if (!topicValue || !topicValue->is_string() || !data)
        return false;
    ListedTopic t;
    t.topic = std::string(topicValue->get_string());
    if (t.topic.empty() || !IsTopicKey(t.topic))
        return false;
    t.topicText = Json::ToQString(t.topic);
    if (req && req->topic != t.topicText)
        return false;
    if (!ListAnswerWanted(req, t.topicText))
        return true;
    Json::object& doc = Persistence();
    if (Json::Find(doc, t.topic) && !doc.at(t.topic).is_object())
        return false; // never replace a damaged topic by the service's rows
    Quillmont::TopicItemsGet(t.topic); // created when the document lacks it
    t.deletedKey = "_deleted_" + t.topic;
    t.received = SyncSeconds();
    const auto askedIt = g_asked.find(t.topic);
    if (askedIt != g_asked.end())
        t.asked = askedIt->second;
    t.fetchAfterWentBack = g_fetchAfterWentBack && t.asked && t.asked->since == -1 && WentBack() && !KeptUpTo();
    t.serviceOrderHolds = !(t.fetchAfterWentBack || WentBack());
    const double stampBefore = PersistenceLastSync();
    const int64_t knownBefore = ServiceHistory::RowsKnown(t.topic);

    // 1. A sign that the service went back, found now or by an answer before
    // in this round: the fetch of every row that follows applies the rows.
    const GoingBack back = SignOfGoingBack(t, *data);
    const bool applyRows = (back.why.isEmpty() && !g_resetSeen) || g_fullDone;

    // 2. Each row.
    bool changed = false;
    std::unordered_set<std::string> removed;
    std::unordered_set<std::string> listed;
    // Rows listed above the topic's stamp, or refused: they may be rows of
    // the service this computer does not hold.
    std::vector<std::string> mayBeUnheld;
    double newest = -1;
    if (applyRows) {
        if (!data->empty())
            KeepTopicStamps();
        for (auto& kv : *data) {
            std::string id(kv.key());
            listed.insert(id);
            const QString where = Utils::LogRowPlace(t.topicText, Json::ToQString(id));
            Json::object* row = kv.value().if_object();
            if (!row) {
                Log("???? ", " : Row refused, not an object, for" + where);
                mayBeUnheld.push_back(id);
                continue;
            }
            if (const QString fault = SyncEngine::RowFault(*row); !fault.isEmpty()) {
                Log("???? ", " : Row refused, " + fault + ", for" + where + " | " + RowText(*row));
                mayBeUnheld.push_back(id);
                continue;
            }
            const Json::object* local =
                removed.count(id) ? nullptr : Json::FindObject(doc.at(t.topic).as_object(), id);
            const ListedRow r = ReadListedRow(t, std::move(id), *row, local, removed);
            const double stamp = r.seen.stamp;
            if (!t.asked || stamp > t.asked->base)
                mayBeUnheld.push_back(r.id);
            NoteVersionListedAgain(t, r, *row, local);
            changed = Apply(t, r, Decide(t, r, *row, local), *row, removed) || changed;
            newest = std::max(newest, stamp);
            g_roundNewest = std::max(g_roundNewest, stamp);
            if (r.givenSince)
                ServiceHistory::NoteGiven(stamp);
            SetPersistenceLastSync(stamp);
        }
    }
    if (!removed.empty())
        Json::EraseStable(doc[t.topic].as_object(), removed);
    // Every row of the topic was listed: what the service lacks goes up again.
    if (applyRows && t.asked && t.asked->recover && ResendMissing(t.topic, listed))
        changed = true;

    // 3. What the answer did, and the topic's stamp.
    if (applyRows && back.why.isEmpty() && askedIt != g_asked.end())
        NoteWhatTheAnswerDid(askedIt->second, t, int64_t(data->size()), knownBefore, removed, mayBeUnheld);
    if (askedIt != g_asked.end())
        askedIt->second.listed = std::max(askedIt->second.listed, newest);
    bool stampMoved = PersistenceLastSync() != stampBefore;
    if (!back.why.isEmpty()) {
        ServiceWentBack(back.why, back.given);
        stampMoved = true;
    } else if (applyRows) {
        ServiceHistory::NoteSeen(t.topic, newest);
        // Not while a round that found the service gone back is still
        // answering: the full round sets the stamps. While the service's
        // counter may lie below stamps it kept, not above the highest
        // stamp it is known to have given since.
        const double upTo = WentBack() ? std::min(newest, GivenSince()) : newest;
        if ((!g_resetSeen || g_fullDone) && upTo > TopicStamp(t.topic)) {
            SetTopicStamp(t.topic, upTo);
            stampMoved = true;
        }
    }
    if (g_hooks.topicChanged)
        g_hooks.topicChanged(t.topicText);
    if (changed || stampMoved)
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
    QStringList withoutAccount;
    for (auto& kv : Persistence()) {
        const std::string_view key = kv.key();
        const QString keyText = Json::ToQString(key);
        if (IsTopicKey(key)) {
            Json::object* rows = kv.value().if_object();
            // A topic the service did not list in this sync: the service's
            // side of its rows is unknown, nothing of it is sent.
            if (!rows || g_skipped.contains(keyText))
                continue;
            for (auto& r : *rows) {
                Json::object* row = r.value().if_object();
                if (!row || !RowIsDue(*row))
                    continue;
                if (!RowCanBeSent(*row)) {
                    // Changed here (a blank row never filled in is no change).
                    if (Json::Find(*row, "_lastSync"))
                        withoutAccount << keyText + "/" + Json::ToQString(r.key());
                    continue;
                }
                const QString id = Json::ToQString(r.key());
                // The version sent carries its revision.
                RowVersion::Settle(*row);
                const std::optional<Json::object> copy = SentCopy(*row);
                const Json::object& sent = copy ? *copy : *row;
                Communications::Update(keyText, id, sent);
                g_queueCount += 1;
                g_sentRows[Key(key, r.key())] = Json::ReadDouble(*row, "lastedit", 0);
                g_sentInSync << keyText + "/" + id;
                Log(">>>> ", " : Row sent for topic : " + keyText + ", id: " + id + " | "
                                 + QString::fromStdString(Json::WriteCompact(sent)));
            }
        } else if (key.substr(0, deletedPrefix.size()) == deletedPrefix) {
            const Json::object* map = kv.value().if_object();
            if (!map)
                continue;
            const std::string_view topic = key.substr(deletedPrefix.size());
            const QString topicText = Json::ToQString(topic);
            if (g_skipped.contains(topicText))
                continue;
            for (const auto& d : *map) {
                const QString id = Json::ToQString(d.key());
                Communications::Delete(topicText, id);
                g_queueCount += 1;
                g_sentInSync << topicText + "/" + id + " (deleted)";
                Log(">>>> ", " : Row sent deleted for topic : " + topicText + ", id: " + id);
            }
        }
    }
    if (!withoutAccount.isEmpty())
        Log("???? ", " : Rows changed here are not sent, they have no account: " + IdList(withoutAccount));
    // Saves at once when the sync down brought rows. A message box of the
    // save runs an event loop in which every acknowledgement may arrive: the
    // end of the sync then waits for this save to return, so that two saves
    // (and their messages) are never stacked.
    const bool sent = g_queueCount > 0;
    const bool savesNow = PersistenceDirty();
    g_savingWhileSending = true;
    SetPreventPersistenceSave(false, &g_saveMessages);
    g_savingWhileSending = false;
    if (g_phase == Phase::Up && g_serial == serial && g_queueCount == 0) {
        if (sent) {
            EndSyncUp();
            return;
        }
        // Nothing to send: done once what the sync down brought is saved
        // (or, when it brought nothing, the record of the service).
        if (!savesNow)
            KeepRecord();
        LogSyncEnd(false, !PersistenceDirty());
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
    g_sentAny = true;
    // The stamp of an acknowledgement does not move the stamps of the
    // document: another client may have written a row with a smaller stamp
    // meanwhile, which the catch-up (or the next sync down) must still ask
    // for. It must be above them all the same: the service gave every row
    // listed so far its stamp before it took this request.
    if (const double listedUpTo = TopicStamp(topic); double(*stamp) <= listedUpTo)
        ServiceWentBack("the acknowledgement of topic : " + topicText + ", id: " + idText + " has the stamp "
                            + SyncEngine::StampText(double(*stamp)) + ", rows up to "
                            + SyncEngine::StampText(listedUpTo) + " were listed before",
                        double(*stamp));
    // A stamp the service gave just now: it holds this record of ours.
    ServiceHistory::NoteGiven(double(*stamp));
    ServiceHistory::NoteSeen(topic, double(*stamp));
    const std::string key = Key(topic, id);
    if (action == QLatin1String("update")) {
        g_ownVersions[key] = double(*stamp);
        if (Json::object* row = RowFind(topic, id)) {
            auto sent = g_sentRows.find(key);
            const bool editedSince = sent != g_sentRows.end()
                                     && Json::ReadDouble(*row, "lastedit", 0) != sent->second;
            // An edit made while the row was on its way is sent next time.
            // The stamp is kept twice: the row holds the version written
            // here as long as its mark equals the acknowledged stamp.
            if (!editedSince) {
                (*row)["_lastSync"] = *stamp;
                if (!g_resentCopies.count(key))
                    (*row)["_sentStamp"] = *stamp;
            }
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
            // Remembered: an older version of the row that comes back has
            // its deletion sent again.
            ServiceHistory::NoteDeletionAcknowledged(topic, id, SyncSeconds());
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
    // A topic beside the four that the service answers badly (a key of the
    // data file added by hand or by another tool) fails alone: it is left
    // out, the others sync. A service that cannot be reached fails them all.
    if ((g_phase == Phase::Down || g_phase == Phase::Check) && !SyncEngine::IsMainTopic(req.topic)
        && Communications::Reachable()) {
        if (g_phase == Phase::Down && !g_skipped.contains(req.topic)) {
            g_skipped << req.topic;
            Log("???? ", " : Topic " + req.topic + " left out of this sync, the service does not list it; "
                         "its rows and deletions are not sent");
        }
        AnswerCounted();
        return;
    }
    // An update without an answer may still be stored by the service, later
    // than a newer version sent afterwards: its revision says it is older.
    if (g_phase == Phase::Up && req.action == QLatin1String("update"))
        g_sentRows.erase(Key(Json::ToStd(req.topic), Json::ToStd(req.id)));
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
