// The state of the sync engine and the helpers its files share:
// SyncEngine.cpp (the rounds of a sync, its phases, the availability check,
// the document it belongs to), ListAnswer.cpp (one list answer) and
// SyncUp.cpp (the rows sent and their acknowledgements). Only the engine's
// own files include it; the rest of the program goes through SyncEngine.h.
#pragma once

#include "sync/Communications.h"
#include "sync/ServiceHistory.h"
#include "sync/SyncEngine.h"

#include "data/DataLayer.h"
#include "data/Json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace SyncEngine::Internal {

using ServiceHistory::GivenSince;
using ServiceHistory::KeptUpTo;
using ServiceHistory::StampValue;
using ServiceHistory::WentBack;

enum class Phase { None, Check, Down, Up };

// The requests of the phase that runs still waiting for their answer, and
// when the sync that runs (or ran last) started.
extern int64_t g_queueCount;
extern QDateTime g_syncTime;

// The phase that runs, the tag of its requests, and whether one of them got
// no usable answer.
extern Phase g_phase;
extern uint64_t g_serial;
extern bool g_failed;

// The document the phase that runs belongs to, and the realm it asks for.
// When the document is replaced or closed, or takes another realm, the
// phase is over at once and its answers change nothing.
extern uint64_t g_phaseDocument;
extern QString g_phaseRealm;
// The document last heard of, and its first phase: an answer of an earlier
// phase is for a document that is no longer open.
extern uint64_t g_document;
extern uint64_t g_documentFirstSerial;

// Sync down: the stamp before the sync, put back when the sync down fails.
extern std::optional<Json::value> g_startStamp;

// The rounds of list requests of one sync: the first, a round that asks
// every topic from the start (after the service was found to have gone
// back), a round that lists every topic whole to see whether it went back
// (a version held here was listed again under another stamp), and the
// round after sending that fetches what others wrote meanwhile (the
// catch-up).
enum class Round { Initial, Full, Whole, CatchUp };
extern Round g_round;
// What each topic of the current round was asked for: the stamp sent and
// the newest rows held here and deleted here
// (ServiceHistory::NewestRowsAskedAgain): the answer must list each of
// them again (that version or deletion record, a later one or its
// removal), and under the stamps up to the topic's only versions held
// here.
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
extern std::unordered_map<std::string, TopicAsk> g_asked;
// Topics beside the four that the service did not list in this sync: left
// out, their rows and deletions not sent.
extern QStringList g_skipped;
// The service's stamps went back in this sync; a full round has been asked.
extern bool g_resetSeen;
extern bool g_fullDone;
// A version held here was listed again under another stamp, or the service
// counts rows this computer has not seen: every topic is listed whole once
// in this sync (g_wholeDone: it has been). g_wholeWhy says why.
extern bool g_wholeWanted;
extern QString g_wholeWhy;
extern bool g_wholeDone;
// The record of the service as the sync found it: a sync that changed only
// the record writes it to the data file all the same.
extern std::string g_recordAtStart;
// Something was acknowledged in this sync.
extern bool g_sentAny;
// What this sync sent to the service ("topic/id", a deletion marked so).
extern QStringList g_sentInSync;
// Rows sent again because the service lost them, whose version was not
// written here: acknowledged, they do not become this computer's versions.
extern std::unordered_set<std::string> g_resentCopies;
// The round asked every topic from the start; the highest stamp it listed.
// g_fetchAfterWentBack: it was asked after the service was found gone back
// (the fetch of every row again).
extern bool g_roundFromStart;
extern bool g_fetchAfterWentBack;
// In that fetch, the service listed a version held here unchanged under its
// very stamp above the stamps it gives again: it kept rows above its counter.
extern bool g_keptAboveGivenAgain;
// In that fetch, the stamps under which the service listed versions held
// here unchanged (it stored them before it went back, and kept them), and
// the highest of them: a restore brought back a copy taken after it, and
// another version under one of them was given that stamp again.
extern std::unordered_set<double> g_stampsKeptInFetch;
extern double g_keptInFetch;
extern double g_roundNewest;
// The first round also counts the rows of each topic asked from a stamp
// from the start: a service that counts fewer than the rows held here as
// it gave them has lost some.
extern std::unordered_map<std::string, int64_t> g_countedFromStart;
// The round marked rows to be sent again (the service lacks them, or holds
// an older version); after the last round they are sent once more.
extern bool g_resendMarked;
extern bool g_resendAgainDone;

// Sync up: the lastedit of each row sent (an edit made while the row was on
// its way keeps the row's mark), the acknowledged deletions.
extern std::unordered_map<std::string, double> g_sentRows;
extern std::unordered_map<std::string, std::unordered_set<std::string>> g_deleteAcks;
// The stamps the service gave our own updates in this run: when such a
// version comes back with a later sync down, it is ours and not news.
extern std::unordered_map<std::string, double> g_ownVersions;

extern SyncEngine::Hooks g_hooks;
// The save the sending loop makes once every row is sent is running: the
// end of the sync up waits for it to return.
extern bool g_savingWhileSending;
// The saves of the sync that runs (the one that gives the document a file,
// after sending, at its end): a write that fails is reported once, the
// log's end line says the rest.
extern DataLayer::SaveMessages g_saveMessages;
// A sync that sent something asks the topics once more afterwards (the
// catch-up), from the stamps it started the sending with: rows other
// clients wrote meanwhile arrive in the same sync, and our own rows come
// back once, so that the waiting count does not show them.
extern int64_t g_acknowledged;

// ---------------------------------------------------------------- helpers
// Defined in SyncEngine.cpp, where each is described.

void Log(const QString& mark, const QString& text);
std::string Key(std::string_view topic, std::string_view id);
double SyncSeconds();
uint64_t NewPhase(Phase p);
bool ForClosedDocument(const Communications::RequestInfo* req);
bool IsCurrent(const Communications::RequestInfo* req, Phase p);
bool RowIsDue(const Json::object& row);
bool RowCanBeSent(const Json::object& row);
bool WrittenHere(const Json::object& row);
// A row changed here since: the version the change was made on is the one
// this computer sent and the service acknowledged.
bool ChangeMadeOnVersionWrittenHere(const Json::object& row);
QString RowText(const Json::object& row);
QString IdList(const QStringList& ids);

double TopicStamp(std::string_view topic);
void SetTopicStamp(std::string_view topic, double stamp);
void KeepTopicStamps();
void ServiceWentBack(const QString& why, double givenSince = -1);

void SyncEnded();
void RestoreStartStamp();
void LogSyncEnd(bool withErrors, bool saved);
void KeepRecord();
void EndSyncDown();
void EndSyncUp();
void AnswerCounted();
// An answer of the sync down that runs was dealt with: the sync down ends
// with the last one.
void SyncDownAnswered();
// Defined in ListAnswer.cpp: a change made here that went on top of a row
// another computer converted reaches the row the conversion made (once
// every topic is listed, before the rows are sent).
void CarryChangesToConversionCopies();

// ---------------------------------------------------------------- conversions
// Defined in Conversions.cpp.

// The row the conversion of a row made, held here; null when there is none.
Json::object* ConversionCopy(const Json::object& converted);
// "topic/id" of that row, for the lines.
QString CopyPlace(const Json::object& converted);
// Sets fields of a row held here for the sync, as an edit of those fields
// made here (nullopt: the field is removed), or as a tool's change of them
// (byTool), which keeps the row's edit time, as a tool's change put on top
// of another version does: it is sent in this sync.
using FieldValues = std::vector<std::pair<std::string, std::optional<Json::value>>>;
void SetAsChangedHere(Json::object& row, const FieldValues& values, bool byTool = false);

// Whether the conversion that made the row id (held as child) still
// stands: true for a row no conversion made, or whose row converted is not
// held; false where that conversion was undone, or the row converted names
// another row it made that is held (converted on two computers). A row
// whose conversion no longer stands goes once every topic is listed.
bool StillStands(const Json::object& child, std::string_view id);

// What a round's list answers met of conversions, looked at once every
// topic is listed (the rows of a conversion live in two topics, listed
// apart).
struct ConversionMet {
    enum class Kind {
        // A row of a conversion taken or changed: its row converted may
        // have been converted on two computers.
        Listed,
        // Removed on the service, a row made by a conversion and changed
        // here: kept until it is known whether its conversion still stands.
        RemovedChanged,
        // Removed on the service, a row made by a conversion: taken; its
        // line waits until it is known whether the row that stands holds
        // what it held.
        Removed,
        // Deleted here because its conversion no longer stands, and changed
        // on the service meanwhile: the deletion is kept, the change goes
        // to the row that stands.
        DeletedChanged,
    };
    Kind kind = Kind::Listed;
    std::string topic;
    std::string id;
    // Removed: the row held; DeletedChanged: the version listed.
    Json::object row;
    // Removals: the stamp of the deletion record, when the answer came.
    double stamp = -1;
    double received = 0;
    // Removed: the line its removal writes when nothing else holds it.
    QString mark;
    QString line;
};
extern std::vector<ConversionMet> g_conversionsMet;
// Notes what an answer met, to be settled at the end of the round.
ConversionMet& MeetConversion(ConversionMet::Kind kind, std::string_view topic, std::string_view id);
// A row of topic listed and applied: noted when it is a row of a
// conversion.
void NoteConversionListed(std::string_view topic, std::string_view id);
// Whether the row was made by a conversion.
bool MadeByConversion(const Json::object& row);
// Once a round's answers are applied: a row converted on two computers
// keeps one conversion (the one that stands), the other row made is
// deleted and what was changed in it goes to the row that stays; rows made
// by a conversion that no longer stands give their changes to the row that
// stands. Returns whether rows were changed to be sent.
bool SettleConversions();

} // namespace SyncEngine::Internal
