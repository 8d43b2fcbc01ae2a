// Which of two versions of a row is the newer one. Every order between
// versions is decided here: the sync engine and the record of deletions
// ask, and never read an order from the service's stamps or a clock
// themselves. docs/sync.md states the whole rule and why it is so.
//
// A row sent by this program carries its revision under "_rev": the
// generation of the version ("3": the third version this row has had, as
// far as the computer that made it knew), a digest of its content, then the
// versions it comes from, each as its generation and digest, the one it was
// made on first: "3-9f2c04d1a7be5530-2:41d0c2aa9b31e7f4-1:07aa...-0:...".
// A version is its generation and its digest together: a content put back
// to what it was (an undo) is a new version, not the earlier one. Beside
// the few nearest versions, the revision keeps the versions of generation 0
// a chain started from (the row as it was before any revision), however far
// back. A version kept over another one (changed here and on the service)
// comes from both. A row of a file without revisions goes out as the
// version "0-<digest>".
//
// Versions come from three kinds of writers:
// - this program (a revision whose digest is the row's content): "revised";
// - a program that keeps no revision: a row without "_rev", or one whose
//   content no longer matches the digest of the "_rev" it kept (it changed
//   the row and sent the key back as it found it), or whose "_rev" names a
//   version it comes from of its own generation or above (no revision of
//   this program does). Such a version was made on the one its "_rev"
//   names, if any. It is kept (and sent) as "~" followed by its revision as
//   counted here; "~!" when it came without "_rev" (its writer writes none,
//   so no undo of its carries a revision of this program);
// - nobody: content the program never marked changed (an empty action
//   added and left, a key completed at open, a hand edit of the file).
//   That drift is no version of its own: the row is still the version its
//   "_rev" names, and loses to any other version listed. Sent again, it
//   goes as a variant of that version ("3-<its digest>=<the version's
//   digest>-..."), ordered as that version.
//
// The newer of two versions:
// - while the service's order holds (no sign that it went back), a version
//   of a writer without revisions, or one compared with such a version,
//   goes by the service's later write: such a writer can write an earlier
//   content again (its undo), which no revision tells from an old copy.
//   Not so a version of this program that a "~!" version comes from: its
//   writer's undo would carry no revision, so that is an older copy;
// - otherwise a version made on top of another is newer than it (its
//   revision names the other's generation and digest). A version of a
//   program without revisions is taken here as made from the one it
//   replaced here as well;
// - a version of a program without revisions counts one generation above
//   the newest version of this program it comes from, and is newer than
//   any version of this program of a generation below that one;
// - between two revised versions, the higher generation, and between two
//   of one generation (made at the same time on one version), the higher
//   digest: the same on every computer. Two versions of generation 0 are
//   not ordered so;
// - anything else: the service's later write, that is the version it
//   lists; while the service's order cannot be trusted (it went back), the
//   later edit.
#pragma once

#include "data/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RowVersion {

// A tool of the program (a split, a renumbering) changed these fields of a
// row that the user has not edited here since it was last sent: an array
// of the fields' names. The sync puts them on top of a newer version the
// service lists, instead of keeping the whole row over it. Kept in the data
// file while the row waits to be sent, never sent.
inline constexpr std::string_view kToolKey = "_toolSet";
// The fields changed here, with their values in the version the change was
// made on (RowMerge.h). Kept in the data file, never sent.
inline constexpr std::string_view kChangedKey = "_changed";

// The keys that say where a row stands with the service, not what it holds.
bool IsMarkKey(std::string_view key);
// The same keys and values, the marks aside.
bool SameContent(const Json::object& a, const Json::object& b);

// Generations stay whole numbers a double holds exactly.
inline constexpr int64_t kGenerationMax = int64_t(1) << 53;

// How many of the nearest versions a version was made from its revision
// names, and how many of the versions of generation 0 it comes from beyond
// those.
inline constexpr std::size_t kLineage = 4;
inline constexpr std::size_t kRoots = 2;

// A version a version comes from.
struct Ancestor {
    int64_t generation = 0;
    std::string digest;
    bool operator==(const Ancestor&) const = default;
};

struct Rev {
    int64_t generation = 0;
    // The digest of its content; empty: not known ("0", made here on a row
    // whose content was not noted).
    std::string digest;
    // Made by a writer that keeps revisions.
    bool revised = true;
    // Not revised, and listed without "_rev": its writer writes none at
    // all ("~!").
    bool withoutRev = false;
    // The versions it was made from, the one it was made on first, then
    // that one's, at most kLineage, then at most kRoots of generation 0
    // further back.
    std::vector<Ancestor> lineage;
    // Content the program never marked changed, sent again as the version
    // whose digest this is ("3-<digest>=<origin>-<...>"): that version.
    std::string origin;
    // The version it is: its own digest, or for a variant the one it is a
    // variant of.
    const std::string& Origin() const { return origin.empty() ? digest : origin; }
    // The same version: one generation, one content.
    bool operator==(const Rev& o) const { return generation == o.generation && digest == o.digest; }
    // Made on top of that version (or a variant of it).
    bool MadeOn(const Rev& o) const;
    // Made on top of it, or of one made from it, as far as its lineage goes.
    bool MadeFrom(const Rev& o) const;
    // The ancestor is that version: its generation and digest. A version of
    // a program without revisions is counted a generation that depends on
    // what the computer held: its digest names it, but one counted above
    // another is never named by a version of generation 0.
    static bool Names(const Ancestor& a, const Rev& o);
};

// A version as the order needs it.
struct Version {
    Rev rev;
    // Held here with content the program never marked changed: the version
    // is the one its revision names, and any other version listed wins.
    bool drift = false;
    // ... and all that drifted is empty actions added at the end (one being
    // entered, or "+" and left): nothing of the user's is lost when another
    // version replaces it.
    bool driftBlank = false;
    // Its edit time ("lastedit"), the last resort between versions that do
    // not tell.
    std::optional<double> lastedit;
    // A version of a program without revisions that this program sent again
    // as it held it: when the service stored it says nothing of when that
    // version was made.
    bool copy = false;
};

// The digest of a row's content (its marks aside), 16 hex digits.
std::string Digest(const Json::object& row);
// The number, from 0 to upTo, that makes the row's content the one digest
// names, its other fields as they are: the row is that content with its
// number moved (by a split, a renumbering). nullopt: none does.
std::optional<int64_t> NumberForDigest(const Json::object& row, std::string_view digest, int64_t upTo);
// "_rev" as written ("~" for a version of a writer without revisions);
// nullopt when it is no revision.
std::optional<Rev> Parse(std::string_view text);
std::string Text(const Rev& rev);

// A row of the service's list, as its writer made it.
Version Listed(const Json::object& row);
// A row held here that is not changed here (one only marked to be sent
// again included).
Version Held(const Json::object& row);
// A row changed here, as it goes out: the version after the one its
// revision names.
Rev Next(const Json::object& row);
// What the row held here is now: the version it goes out as when it is
// changed here, otherwise the one it holds.
Version Current(const Json::object& row);

// Waiting to be sent with content its revision does not name: changed here
// (or without a revision to tell).
bool Changed(const Json::object& row);
// A row changed here meets a version listed: the one it was changed from,
// or an older one (no news). Without a revision to tell (or, while
// serviceOrderHolds, with versions the service decides), listedBefore says
// whether the version listed lies under a stamp this computer had listed.
bool ChangedFrom(const Json::object& changed, const Version& listed, bool listedBefore, bool serviceOrderHolds);

enum class Order { Same, HeldNewer, ListedNewer, Unordered };
// By the versions alone: made on top, generation and digest.
Order Compare(const Version& held, const Version& listed);
// The same for a version known by its revision alone (the one a change was
// made on, the one a deletion deleted).
Order Compare(const Rev& held, const Version& listed);
// Whether the service's later write decides between a version held and
// one listed while its order holds: one of them comes from a writer without
// revisions, the one listed is no copy of such a version that this program
// sent again, and it is not a version of this program that a version held
// of a writer writing no "_rev" at all comes from (that writer's undo would
// carry no revision: it is an older copy).
bool ServiceDecides(const Rev& held, const Version& listed);
// Whether the version held is newer than the one listed. Versions that do
// not tell, and those the service decides while serviceOrderHolds, go by
// the service's order (the version listed is its later write) or, when
// serviceOrderHolds is false or the version listed is a copy sent again,
// by their edit times.
bool HeldIsNewer(const Version& held, const Version& listed, bool serviceOrderHolds);
// Whether taking a version listed over the one held here loses the held
// one, which nothing else holds then: content never sent (drift); a
// version newer by what the revisions name that the service's order
// replaced (an older copy come back late, or an undo of a program without
// revisions: no clock tells them apart); a version written here, or one of
// a writer without revisions, that the one listed (of this program) was
// not made on. A version the service decides, written after
// one written here and edited after it (its edit time not older), counts
// as made on it. heldStoredLater: the service stored the version held after
// the one listed, as its stamps tell after it went back; a version held
// edited after one made from it is then that content written again (an
// undo that kept the revision it had), which nothing else holds.
bool LostWhenReplaced(const Version& held, const Version& listed, bool serviceOrderHolds, bool writtenHere,
                      bool heldStoredLater = false);
// Whether a version listed is newer than a deletion of version deleted
// made at time deletedAt (nullopt: not known). A deletion is made on the
// version deleted and outranks every other version made on it; a version
// the service decides that is neither the one deleted, nor one it was made
// from, nor made on it is the service's later write while
// serviceOrderHolds.
std::optional<bool> NewerThanDeletion(const Rev& deleted, std::optional<double> deletedAt, const Version& listed,
                                      bool serviceOrderHolds);

// Before a row is changed here: a row without revision notes the version
// the change is made on.
void NoteBase(Json::object& row);
// An edit: the row keeps the revision of the version it was made on (a row
// without one was made on one without revision).
void MarkEdited(Json::object& row);
// The sync sends a row held here again, unchanged: content the program
// never marked changed goes as the version its revision names (made on it,
// of its generation: the same version), never as a version newer than it.
void MarkToSendAgain(Json::object& row);
// The row takes the revision it goes out with.
void Settle(Json::object& row);
// A row listed by the service is taken here, replacing the row held here
// (if any): its revision as read. A version of a program without revisions
// is taken as made from the one it replaced here as well, which a computer
// that held and replaced it knows to be older: the row held, or for a row
// that comes back after a deletion, the version deleted.
void Take(Json::object& row, const Json::object* replaced);
void Take(Json::object& row, const std::optional<Rev>& replaced);
// A row changed here meets a version listed that holds its change: the
// very version it goes out as (the same content made on the same version:
// two computers made one change, as two renumberings do), or one made from
// it.
bool HoldsChange(const Json::object& changed, const Version& listed);
// A row changed here meets a version listed in the very content the change
// was made on (another computer put its values back, a number among them):
// the change replaces nothing the version it was made on did not hold.
bool MadeOnContentListed(const Json::object& changed, const Json::object& listed);
// The field the tools change (a split, a renumbering, a reorder move the
// rows' numbers): the only one a tools' note names.
bool ToolChanges(std::string_view field);
// A tool changes field of a row: the field is noted as the tool's unless
// the user edited the row here since it was last sent (userEdited, read
// before the tool's change: then the whole row is the user's). Called once
// the row's marks are written; a row whose content is back to the version
// it names notes nothing.
void NoteToolChange(Json::object& row, std::string_view field, bool userEdited);
// An edit of the user's: the row is no longer changed by tools alone.
void ForgetToolChange(Json::object& row);
// Waiting to be sent with a change of the user's (not of tools alone).
bool EditedByUser(const Json::object& row);
// The fields tools changed in a row that waits to be sent and holds no
// edit of the user's; empty otherwise.
std::vector<std::string> ToolFields(const Json::object& row);
// The version a change whose fields are known (RowMerge.h) was made on: the
// revision the row keeps until it is sent, or once its revision was written
// as it went out (and no answer came), the one that revision names.
std::optional<Rev> ChangeBase(const Json::object& row);
// Whether base, the content of a row changed here with its fields noted as
// changed put back to their values noted, is the version the change was
// made on: the one the row's revision names, or the one that version was
// made on (the row changed again while its sending waits), as it may be
// held here (with the keys the reading gives, or empty actions at the end
// of its list). A revision that names no content tells nothing: true.
bool IsChangeBase(const Json::object& row, const Json::object& base);
// A row about to be changed here, whose content base (the row with its
// fields noted as changed put back) differs from the version its revision
// names only by empty actions at the end of its list that nobody marked
// changed (one being entered, or "+" and left): that version's content.
// nullopt when base holds no such actions.
std::optional<Json::object> VersionWithoutBlankActions(const Json::object& row, const Json::object& base);
// A row whose changes here are known field by field meets a version listed
// that does not hold them: whether that version is newer than the one the
// change was made on, so that the fields changed here go on top of it (see
// ChangedFrom for listedBefore and serviceOrderHolds).
bool ChangesGoOnTop(const Json::object& row, const Version& listed, bool listedBefore, bool serviceOrderHolds);

// A row held here, newer than the version listed by what it was made from,
// whose generation is not above that version's: its revision is counted
// above it, and names it, so that a computer that holds the version listed
// and does not know the ones between finds it newer too.
void RaiseAbove(Json::object& row, const Version& listed);
// The row changed here is taken as made on top of the version listed (it
// is kept and sent over it).
void MadeOnTopOf(Json::object& row, const Version& listed);
// A row listed under the stamp of the row held here (not waiting to be
// sent) is the version held: its content and revision are the held ones,
// or, for content held here that the program never marked changed (drift),
// the content the held revision names under that very revision. Other
// content, or the same content under another revision, is another version,
// whatever its edit time says. For a row held without revision, the
// content alone: the keys this program completes at open
// (Quillmont::kKeysCompletedAtOpen) holding the value they are completed
// with are no content of it.
bool IsHeldVersion(const Json::object& held, const Json::object& listed);

// The version a change made on version made (if known) is made on once it
// is kept over the version listed: the one listed, of a generation not
// below made's; nullopt when made is the version listed or a newer one.
std::optional<Rev> KeptOver(const std::optional<Rev>& made, const Version& listed);

} // namespace RowVersion
