// Which of two versions of a row is the newer one.
//
// A row sent by this program carries its revision under "_rev": the
// generation of the version ("3": the third version this row has had, as
// far as the computer that made it knew) and a digest of its content, so
// that two versions made on top of the same one (two computers edited it at
// the same time) are told apart, and the digest of the version it was made
// on: "3-9f2c04d1a7be5530-41d0c2aa9b31e7f4".
//
// The revision is read from the row as it is, not kept beside it: a row
// whose content no longer matches the digest of its "_rev" was changed on
// top of that version (here, or by a program that keeps the key without
// knowing it), and has the next generation. An edit here leaves "_rev" as
// it was (the version it was made on); the sync writes the revision that
// follows into the row when it sends it. A row without "_rev" (a file of an
// earlier version, another program) has generation 0.
//
// The newer of two versions is the one of the higher generation: a version
// made on top of another is newer than it, and a version that a computer
// held and then replaced (by its own edit, or by a newer version it took)
// is older than what replaced it, whatever the service's stamps or the
// computers' clocks say. Two versions of one generation were made at the
// same time on top of one version: the higher digest wins, the same one on
// every computer. A version without revision (a file of an earlier version,
// another program) is not ordered against another: that is left to the
// caller (the service's order, or the edit times), as before revisions.
#pragma once

#include "data/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace RowVersion {

// The keys that say where a row stands with the service, not what it holds.
bool IsMarkKey(std::string_view key);
// The same keys and values, the marks aside.
bool SameContent(const Json::object& a, const Json::object& b);

struct Rev {
    int64_t generation = 0; // 0: no revision
    std::string digest;
    // The digest of the version it was made on, when known.
    std::string parent;
    // The same version: one generation, one content.
    bool operator==(const Rev& o) const { return generation == o.generation && digest == o.digest; }
    // Made on top of that version.
    bool MadeOn(const Rev& o) const { return generation == o.generation + 1 && !parent.empty() && parent == o.digest; }
};

// The digest of a row's content (its marks aside), 16 hex digits.
std::string Digest(const Json::object& row);
// The revision a row's "_rev" holds, as written.
std::optional<Rev> Stored(const Json::object& row);
// The revision of the row as it is: its "_rev", or the next generation when
// its content changed since.
Rev Of(const Json::object& row);
std::string Text(const Rev& rev);
// A revision as "_rev" writes it ("3-9f2c04d1a7be5530-41d0c2aa9b31e7f4",
// the last part missing when the version it was made on is not known; "0"
// before the first sending of a row made here).
std::optional<Rev> Parse(std::string_view text);

// < 0: a is older than b; > 0: newer; 0: the same version; nullopt: one of
// them has no revision.
std::optional<int> Compare(const Rev& a, const Rev& b);

// The row's content is not the version its revision names: changed here
// since (or without a revision to tell).
bool Changed(const Json::object& row);
// An edit: the row keeps the revision of the version it was made on (a row
// without one was made on one without revision).
void MarkEdited(Json::object& row);
// The row takes its own revision, as it is sent (a row without one: its
// digest, as generation 0).
void Settle(Json::object& row);
// The row changed here is taken as made on top of the version listed (it
// is kept and sent over it).
void MadeOnTopOf(Json::object& row, const Rev& listed);

// Between versions not both with a revision: the edit times, a version never
// edited older than an edited one.
bool EditedLater(const Json::object& a, const Json::object& b);

} // namespace RowVersion
