// What the sync engine knows of the service's past, and what it does after
// the service went back: lost its rows, was restored from an older copy,
// set its counter back while it kept its rows, or stored an answer late.
// The rounds of a sync (SyncEngine.cpp) ask and apply; the rules they
// follow once the service's stamps cannot be taken at their word live here,
// with the record the document keeps of the service ("_syncState").
//
// How a sync notices that the service went back:
// - the newest rows held here of each topic (a few, kOverlapRows, within
//   kOverlapStamps below the topic's stamp) are asked for again in every
//   round: a service whose stamps only grow lists each
//   of them again (that version, a later one or its removal), and lists
//   under the stamps already listed past only the versions held here. A
//   row missing among them, or another version or row under one of those
//   stamps, shows a service that went back;
// - a row listed at or below the stamp asked for;
// - another version of a row listed under the stamp of the version held
//   here;
// - an acknowledgement not above the stamps listed;
// - fewer rows of a topic counted from the start (asked in the first round
//   of every sync) than this computer holds as the service gave them;
// - in the day's listing of every row (the first round of the first sync
//   of each day), a version not held here listed under a stamp already
//   listed past;
// - more rows of a topic counted from the start than the count at the end
//   of the last sync and the rows listed since account for (see "the
//   service's count of rows" below): a row added under a stamp given again
//   below those asked for. Every topic is then listed whole in the same
//   sync, which shows it (or shows that a row landed between the count and
//   the listing, which costs that listing and nothing else);
// - a version held here, unchanged, listed again under a stamp this computer
//   did not give it (another device sent it again, as devices do after the
//   service went back): every topic is then listed whole in the same sync,
//   which shows what the stamps below hide. A version written twice on a
//   sound service (an answer stored late) costs that listing and nothing
//   else.
// A "???? " line says so, every topic is then listed from the start in the
// same sync (an answer that showed it changes nothing: the fetch of every
// row decides), versions held here are recognised and only take the new
// stamps, and the rows the service no longer has are sent again. When that
// sync does not get to its end, the stamps stay at -1 and the next one
// does it.
//
// What follows, until the service's counter has passed every stamp this
// computer held before it noticed (a counter that went back with its rows
// gives those stamps again to other versions):
// - each topic is asked from no higher than the highest stamp the service
//   is known to have given since;
// - every fetch applies the rule of the fetch after the service went back:
//   a version held here that is newer than the one listed is kept and sent
//   again, the listed one written whole to the log. Which one is newer is
//   the service's order where both places in it are known: the version held
//   here has its stamp, and the listed one was given its stamp before the
//   service went back (it lies at or below the highest stamp at which the
//   service listed again, unchanged, a version held here); a copy sent again
//   after the service went back has a new stamp that says nothing of its
//   age. Only where the order cannot tell do the versions' edit times
//   (lastedit) decide, and a version never edited is older than an edited
//   one;
// - a row changed here is not taken for changed on both sides when the
//   version it was changed from is listed again.
// A service that gives stamps again below rows it kept hides what it
// stores under them from a device that only fetches: the device that
// noticed sends its newest rows again unchanged, which another device asks
// for again at every sync and finds moved.
//
// A row whose deletion the service acknowledged is remembered (the last
// kDeletionsPerTopic of each topic): a version of it listed again that is
// not newer than the deletion (by the service's order where known,
// otherwise edited before the deletion was sent) has its deletion sent
// again, the version written whole to the log.
//
// An update that got no answer (a time-out, a lost connection, an error)
// may still be stored by the service later, after a newer version sent from
// here. Its lastedit is kept with the document; listed, that version never
// replaces what this computer holds since: the newer version (or the
// deletion) is kept and sent again, the late one written whole to the log.
//
// The record is small and bounded, and holds only what can be true: when a
// document is read, values that cannot be (stamps that are no stamps, a
// listing time in the future, entries for rows the file does not hold,
// lists longer than kept here, keys this program does not write) are
// dropped, with a "???? " line. A sync that changed only the record (the
// day's listing, the stamps seen) writes it to an unchanged data file
// without a word; a document with unsaved changes keeps it for its next
// save.
#pragma once

#include "data/Json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ServiceHistory {

// The newest rows of a topic asked for again in every round.
inline constexpr int kOverlapRows = 4;
// ... within this many stamps below the topic's stamp.
inline constexpr double kOverlapStamps = 256;
// What the record keeps at most.
inline constexpr int kUnansweredPerRow = 8;
inline constexpr std::size_t kUnansweredRowsPerTopic = 256;
inline constexpr std::size_t kDeletionsPerTopic = 64;
// How often every topic is listed whole.
inline constexpr double kWholeListingEvery = 24 * 3600;

// A stamp as the document stores it (a whole number when it is one).
Json::value StampValue(double stamp);

// ---------------------------------------------------------------- the record

// Drops from the document's record of the service (and the topics' own
// stamps) what cannot be true at time now; says what was dropped.
QStringList Sanitize(Json::object& doc, double now);
// The record as text, to tell whether a sync changed it.
std::string RecordText();

// ---------------------------------------------------------------- stamps seen

// The highest stamp of the topic whose record this computer holds (rows
// listed, its own acknowledgements).
double SeenStamp(std::string_view topic);
void NoteSeen(std::string_view topic, double stamp);

// ---------------------------------------------------------------- the day's whole listing

std::optional<double> WholeListedOn();
bool WholeListingDue(double now);
void NoteWholeListed(double now);

// ---------------------------------------------------------------- rows held

struct HeldRow {
    std::string id;
    double stamp = -1;
};
// The rows of the topic held as the service gave them, the newest first, at
// most n of them.
std::vector<HeldRow> NewestHeldRows(std::string_view topic, int n);
// The highest stamp of the service this computer holds anywhere.
double HeldUpTo();

// ---------------------------------------------------------------- after the service went back

bool WentBack();
// The highest stamp the service is known to have given since it went back.
double GivenSince();
// Once every row was fetched again: the highest stamp the service may give
// again to another version.
std::optional<double> KeptUpTo();
// The service went back. givenSince: the stamp it gave again that showed
// it, or -1; heldUpTo: the highest stamp held here before.
void Begin(double givenSince, double heldUpTo);
// The service gave this stamp after it went back.
void NoteGiven(double stamp);
// In the fetch of every row after the service went back, the service listed
// again, unchanged under its very stamp, a version held here: it kept it.
void NoteKeptVersion(double stamp);
// Whether the stamp lies below the stamps given again (of use before the
// fetch is complete).
bool BeforeGivenAgain(double stamp);
// The fetch of every row after the service went back is complete; newest:
// the highest stamp it listed.
void FetchedAgain(double newest);
// The service showed that it gives stamps again below those it kept (not
// only that it lost rows).
bool StampsGivenAgain();
// Whether a listed stamp was given before the service went back.
bool PlaceKnown(double listedStamp);
// Whether the version held here is newer than the one listed under
// listedStamp. heldAckedHere: its stamp is an acknowledgement of this run.
bool HeldIsNewer(const Json::object& held, const Json::object& listed, double listedStamp, bool heldAckedHere);
// Whether a row changed here was changed from the version listed again
// under stamp while the service's counter lies below stamps it kept.
bool ChangedFromKeptVersion(const Json::object& local, const Json::object& listed, double stamp);

// ---------------------------------------------------------------- the service's count of rows
//
// The service never removes a row: a deletion leaves a record in its place,
// so its count of a topic's rows from the start grows only with the rows
// added since, each of which a service whose stamps only grow lists to a
// device that asks from a stamp it had listed. The count at the end of
// every sync (after the rows sent were acknowledged) is kept; in the first
// listing of the next sync the count may have grown by no more than the
// rows that listing added to those this computer knows of (held, or
// waiting to be deleted) and the rows it listed above the topic's stamp
// that are not held here after it (removals of rows held here, deletion
// records of rows never held, rows refused). More shows a row the service
// stores under a stamp at or below those asked from (given again): the
// sync then lists every topic whole. A change to a row the service already
// had does not change the count: written under a stamp given again, it
// stays hidden unless a row asked for again shows it. A sync that does not
// get to its end forgets the counts; the next one takes them again.

// The rows of the topic this computer knows of: held (whatever their
// marks), or waiting to be deleted.
int64_t RowsKnown(std::string_view topic);
// The service's count of the topic's rows from the start at the end of the
// last sync; nullopt when unknown.
std::optional<int64_t> Counted(std::string_view topic);
void NoteCounted(std::string_view topic, int64_t rows);
void ForgetCounted();

// ---------------------------------------------------------------- deletions acknowledged

void NoteDeletionAcknowledged(std::string_view topic, std::string_view id, double stamp, double seconds);
void ForgetDeletion(std::string_view topic, std::string_view id);
bool DeletionAcknowledged(std::string_view topic, std::string_view id);
// Whether the acknowledged deletion of the row outranks the version listed.
bool DeletionIsNewer(std::string_view topic, std::string_view id, const Json::object& listed, double listedStamp);

// ---------------------------------------------------------------- answers that did not come

// A version sent from here whose request got no answer.
void NoteUnanswered(std::string_view topic, std::string_view id, double lastedit);
// Whether the listed row is such a version; it is forgotten (it has now
// reached the service).
bool TakeUnanswered(std::string_view topic, std::string_view id, const Json::object& row);

} // namespace ServiceHistory
