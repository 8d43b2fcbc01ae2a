// The sync engine of the data layer: the availability check, the sync down
// (rows changed on the service replace or remove local rows) and the sync up
// (rows changed and ids deleted locally are sent), with the counter of
// outstanding requests and the start time of the current sync.
//
// Each phase (a check, a sync down, a sync up) tags its requests; answers of
// an earlier phase never move the counter of a later one. A failed or
// malformed answer counts as answered and marks its phase failed:
// - a check ends when every request has answered, whatever the outcome;
// - a failed sync down keeps the document's stamp, and the stamps of the
//   topics that did not answer, where they were, and ends the sync without
//   sending anything;
// - a failed sync up keeps the marks of every row and id not acknowledged,
//   so the next sync sends them again.
//
// No edit is lost: a row changed here and not yet sent keeps its local
// version when the service brings another one (or removes it); the local
// version is sent in the same sync and the service's version is written
// whole to the log; it is sent as made on top of the service's version. A
// row deleted here stays deleted until the service has acknowledged the
// deletion. Of two versions of a row, the newer by their revisions
// (data/RowVersion.h) is kept, whichever the service stored last: a version
// held here that the service lists in an older one is kept and sent again.
// Two computers that change one row at the same moment made two versions on
// one: the same one of them goes on on every computer, and the computer
// whose acknowledged version is replaced (or removed) writes it whole to the
// log ("_sentStamp" in a row: the stamp the service gave the version sent
// from here).
//
// Each topic is listed from its own stamp ("_lastSyncByTopic"; a file
// without it starts from "_lastSync"), moved only by the rows of that
// topic's answers, so a row written to one topic after its answer was made
// is never hidden by another topic's later answer. Acknowledgements move no
// stamp: a sync that sent something asks the topics once more from their
// stamps before sending, so a row another client wrote while our updates
// were on their way arrives in the same sync (or, when that fails, at the
// next one), and our own rows come back once. Every round asks each topic
// from just below its newest rows held here, which come back from a
// service whose stamps only grow.
//
// What the engine does when the service went back (lost its rows, was
// restored from an older copy, set its counter back, stored an answer
// late), and the record the document keeps of the service ("_syncState"),
// are in ServiceHistory.h.
//
// The availability check counts each topic's rows above the highest stamp
// of the service this computer holds a record of (its own acknowledgements
// included), so that what a sync that ended with errors got acknowledged
// does not show as waiting.
//
// A topic beside budget, prospect, order and actual that the service does
// not serve fails alone: it is left out (its rows and deletions unsent) and
// the others sync. A row or stamp of a wrong type is refused with a "???? "
// line and changes nothing.
//
// A check and a sync belong to the document that started them. When the
// data layer replaces that document (New, Open, an example, a recent file,
// the same file read again) or closes it, or the document takes another
// realm, the check or the sync is abandoned at once: the Sync button is
// free again, nothing is saved, and every answer that still arrives for it
// changes nothing and is logged with a "???? " line. The identity of the
// document counts, not its path.
#pragma once

#include "data/Json.h"
#include "sync/Communications.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace DataLayer {

// Requests of the current phase still waiting for their answer.
int64_t CommunicationQueueCount();
void SetCommunicationQueueCount(int64_t n);

// The start time of the current (or last) sync; invalid before the first.
QDateTime PersistenceSyncTime();

// Availability check (installed as the data layer's check starter).
void PersistenceSyncCheckForAvailableStartNow();
// The handlers of the service's answers. req names the request the answer
// belongs to (nullptr: the current phase). Each returns false, changing
// nothing, when the answer lacks a key it needs or does not fit its request.
bool PersistenceSyncCheckForAvailableDone(Json::object& answer, const Communications::RequestInfo* req = nullptr);

void PersistenceSyncDownStart();
bool PersistenceSyncDownExecute(Json::object& answer, const Communications::RequestInfo* req = nullptr);

void PersistenceSyncUpStart();
bool PersistenceSyncUpDone(Json::object& answer, const Communications::RequestInfo* req = nullptr);

// A request that got no usable answer (error status, malformed answer,
// connection error, time-out).
void PersistenceRequestFailed(const Communications::RequestInfo& req);

} // namespace DataLayer

namespace SyncEngine {

// What the engine asks of the windows (installed by the windowed program).
struct Hooks {
    // Shows the Sync Log window (creating it when none is open).
    std::function<void()> showLogWindow;
    // The rows of topic changed: the main grid presents them again when it
    // shows that topic.
    std::function<void(const QString& topic)> topicChanged;
};

// Installs the availability check as the data layer's check starter,
// listens to the data layer's document and to the service's reachability,
// and keeps the window hooks. Called once at start-up, before
// DataLayer::Init.
void Install(Hooks hooks = {});
void SetHooks(Hooks hooks);

// One of the four topics (budget, prospect, order, actual). A failure of
// any other topic key is that topic's alone.
bool IsMainTopic(const QString& topic);

// The number text of a stamp as the log shows it.
QString StampText(double stamp);

// The stamps accepted from the service: finite numbers from 0 to 2^53 (the
// whole numbers a double holds exactly). An acknowledgement's stamp must
// also be whole.
inline constexpr double kStampMax = 9007199254740992.0;
std::optional<double> ServiceStamp(const Json::value* v);
// Why a row of a list answer cannot be taken (a stamp or a known key of a
// wrong type), or the empty text.
QString RowFault(const Json::object& row);

void ResetForTests();

} // namespace SyncEngine
