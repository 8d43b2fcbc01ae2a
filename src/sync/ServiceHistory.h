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
//   stamps, shows a service that went back. So are, besides them, the
//   newest rows deleted here or removed by the service whose deletion is
//   remembered, under the stamp of their deletion record: a service that
//   lost the deletion (restored from a copy that still holds the row,
//   under its older stamp) no longer lists them, and nothing else may
//   show it;
// - a row listed at or below the stamp asked for;
// - another version of a row listed under the stamp of the version held
//   here (other content or revision, whatever its edit time), or another
//   row listed under it;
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
// gives those stamps again to other versions), each topic is asked from no
// higher than the highest stamp the service is known to have given since.
// A service that gives stamps again below rows it kept hides what it
// stores under them from a device that only fetches: the device that
// noticed sends its newest rows again unchanged, which another device asks
// for again at every sync and finds moved.
//
// Which of two versions of a row is newer is never read from the stamps
// (a stamp given after the service went back says nothing of the old
// order, and a copy sent again is stored last) nor from the clocks: it is
// the rows' revisions (RowVersion.h). A copy sent again, an answer stored
// late, an older copy the service was restored to: each is older than what
// replaced it, which is kept and sent again.
//
// A row deleted here is remembered with the revision of the version it
// was deleted in, while the deletion waits and, once the service
// acknowledged it, among the last kDeletionsPerTopic of each topic: a
// version of it listed again that is not newer has its deletion sent
// again. A removal carries no revision: it is taken over the version held
// here. The last removals taken of each topic are remembered with the
// version they removed here, like the deletions made here: a version of
// such a row listed again that is not newer has its deletion sent again.
// While the service's stamps may lie below those held here, a removal
// listed, under a stamp below the one of the version held here, for a row
// that came back here in a version newer than a deletion this computer made
// or took is taken for that deletion listed again, and the row is kept and
// sent again (once: a removal listed after that is taken).
//
// The record is small and bounded, and holds only what can be true: when a
// document is read, values that cannot be (stamps that are no stamps or lie
// above every stamp the file holds, times in the future, entries for rows
// the file does not hold, lists longer than kept here, keys this program
// does not write) are dropped, with a "???? " line. A sync that changed
// only the record (the day's listing, the stamps seen) writes it to an
// unchanged data file without a word; a document with unsaved changes
// keeps it for its next save.
#pragma once

#include "data/Json.h"
#include "data/RowVersion.h"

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
inline constexpr std::size_t kDeletingPerTopic = 4096;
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
// The rows each round asks for again, the newest first: the newest n rows
// held here as the service gave them, and besides them the newest n rows
// not held here whose deletion (made here or taken) is remembered, under
// the stamp of their deletion record on the service.
std::vector<HeldRow> NewestRowsAskedAgain(std::string_view topic, int n);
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
// Whether the stamp lies below the stamps given again (of use before the
// fetch is complete).
bool BeforeGivenAgain(double stamp);
// The fetch of every row after the service went back is complete; newest:
// the highest stamp it listed.
void FetchedAgain(double newest);
// The service showed that it gives stamps again below those it kept (not
// only that it lost rows).
bool StampsGivenAgain();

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
// records of rows never held nor remembered deleted, rows refused). More
// shows a row the service stores under a stamp at or below those asked
// from (given again): the sync then lists every topic whole. A change to
// a row the service already had does not change the count: written under
// a stamp given again, it stays hidden unless a row asked for again shows
// it. A sync that does not get to its end forgets the counts; the next one
// takes them again.

// The rows of the topic this computer knows of: held (whatever their
// marks), or waiting to be deleted.
int64_t RowsKnown(std::string_view topic);
// The service's count of the topic's rows from the start at the end of the
// last sync; nullopt when unknown.
std::optional<int64_t> Counted(std::string_view topic);
void NoteCounted(std::string_view topic, int64_t rows);
void ForgetCounted();

// ---------------------------------------------------------------- deletions

// A row is deleted here: the version it is deleted in. A row made by a
// conversion that no longer stands (its row names another, or none: the
// conversion was undone) is kept as it was while the deletion waits.
void NoteDeletedHere(std::string_view topic, std::string_view id, const Json::object& row);
// That row, while its deletion waits.
std::optional<Json::object> UndoneRow(std::string_view topic, std::string_view id);
// The deletion waiting here is kept over the version listed: it is made on
// top of it (and of the version it was made on), unless the version listed
// is the one deleted or an older one.
void DeletionKeptOver(std::string_view topic, std::string_view id, const Json::object& listed);
// The service acknowledged the deletion made here, at time seconds, with
// the stamp it gave the deletion record.
void NoteDeletionAcknowledged(std::string_view topic, std::string_view id, double seconds, double stamp);
// The service's removal of the row, held here in that version, was taken;
// stamp: the one its deletion record was listed under.
void NoteRemovalTaken(std::string_view topic, std::string_view id, const Json::object& row, double seconds,
                      double stamp);
// The service listed the deletion record of a row not held here under the
// stamp: the deletion remembered of it (made here and acknowledged, or
// taken) is asked for again under that stamp.
void NoteDeletionListed(std::string_view topic, std::string_view id, double stamp);
void ForgetDeletion(std::string_view topic, std::string_view id);
// Whether this computer remembers a deletion of the row that the service
// acknowledged, or a removal by the service that a sync took: the service
// held the row's id (its deletion record) when it was last counted.
bool DeletionRemembered(std::string_view topic, std::string_view id);
// Whether the latest deletion this computer remembers of the row is a
// removal by the service that a sync took (the row was deleted elsewhere),
// not one it made.
bool RemovedByTheService(std::string_view topic, std::string_view id);
// Whether the deletion this computer remembers of the row (one it made,
// waiting or acknowledged, or a removal by the service it took) outranks
// the version listed: the version deleted, an older one, or one made on it
// (RowVersion::NewerThanDeletion).
bool DeletionIsNewer(std::string_view topic, std::string_view id, const Json::object& listed, bool serviceOrderHolds);
// Whether the version listed comes from the version of the latest deletion
// this computer remembers of the row (a change made elsewhere on the
// version deleted, or on one made on it), as the revisions tell.
bool MadeOnDeletedVersion(std::string_view topic, std::string_view id, const Json::object& listed);
// The version of the latest deletion this computer remembers of the row
// (made here, or a removal by the service taken), if its revision is known.
std::optional<RowVersion::Rev> DeletedVersion(std::string_view topic, std::string_view id);
// Whether the listed version is the one deleted here, or an older one.
bool DeletedVersionOrOlder(std::string_view topic, std::string_view id, const Json::object& listed);
// Whether the listed version, though another one, holds the very content
// deleted here or that of a version it was made from (changed and put back
// since), or the content deleted with another number (a split or a
// renumbering elsewhere moved the row): the deletion loses nothing the user
// did not see.
bool DeletedContentListed(std::string_view topic, std::string_view id, const Json::object& listed);
// Whether the version held here came back after a deletion this computer
// made or took (it replaced that deletion here, and is newer than it).
bool HeldAfterDeletion(std::string_view topic, std::string_view id, const Json::object& held);

} // namespace ServiceHistory
