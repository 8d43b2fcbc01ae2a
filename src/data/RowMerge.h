// What changed here in a row, field by field, and how a change made here
// goes on top of a newer version another computer wrote.
//
// Each edit says which fields it changes. Before the change, the row notes
// each field's value in the version it holds (the version the change is
// made on) under "_changed": {"amount": [100], "note": []}, an array of the
// value, or an empty one for a field the version did not have. A field
// noted by an earlier version of this program as a tool's ("_toolSet", no
// value kept) is read as one whose value there is not known. The note stays
// in the data file while the row waits to be sent, is never sent, and goes
// when the service acknowledges the row. A row changed by an edit that does
// not say what it changed carries no note: it is this computer's whole.
//
// A row whose fields are known that meets a newer version on the service
// takes that version with the fields changed here on top. A field the other
// version changed too (its value there is not the one noted) to another
// value is a conflict: this computer's value stays, and the sync writes
// the other version whole to the log. Fields computed from one another
// (amount, VAT and total; the cash date's year, month and day) go as one.
// A row's actions are matched by place against the list the change was made
// on, so that two computers that change different actions, or where one
// adds actions and the other changes some, both keep their change; where
// both added or removed actions, the list goes as one.
//
// A conversion's marks on the row converted (the row it made, its topic,
// when, and that it is converted) go as one. Changed on both sides, they
// are no conflict: where both sides converted the row, the conversion that
// stands (ConversionStands) gives them, and the sync then deletes the other
// row made (src/sync/Conversions.cpp); where one side undid the conversion
// it held and the other converted the row anew, the new conversion stands.
#pragma once

#include "data/Json.h"
#include "data/RowVersion.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RowVersion {

// The fields an edit changes.
using Fields = std::vector<std::string>;

// The fields that go with field as one (itself among them).
Fields UnitOf(std::string_view field);
// Two values alike, whatever the JSON type of their numbers.
bool SameValue(const Json::value* a, const Json::value* b);

// Before fields of a row are changed here: each one's value in the version
// the row holds is noted, unless it was noted before or the row is already
// this computer's whole (changed here by an edit that did not say what).
void NoteFieldsBefore(Json::object& row, const Fields& fields);
// Once the row is marked changed by an edit of fields: a field back to its
// noted value is no longer changed; a field the note lacks (the change did
// not say so before) makes the row this computer's whole; nothing left
// changed drops the note. fields empty: an edit that does not say what it
// changed, the row is this computer's whole.
void NoteFieldsAfter(Json::object& row, const Fields& fields);
// The row holds no note of fields changed here (acknowledged, or replaced).
void ForgetChanges(Json::object& row);

// A row waiting to be sent whose changes here are known field by field.
bool FieldsKnown(const Json::object& row);
// The fields noted as changed here (empty when they are not known).
Fields ChangedFields(const Json::object& row);
// The version the row's change was made on, with the fields changed here
// back to their noted values (those of unknown value as they are here):
// what a line of the log shows of it.
Json::object BaseContent(const Json::object& row);

// The result of putting what changed here on top of another version.
struct OnTop {
    // The fields changed on both sides to different values: this
    // computer's value was kept.
    Fields conflicts;
    // Both sides converted the row, each to a row of its own: the marks of
    // the conversion that stands were taken.
    bool convertedTwice = false;
};
// taken is the other version, taken as the row (its revision read); the
// fields changed in `here` go on top of it, and the note is made anew on
// it: their values in taken. A change of tools alone stays one.
OnTop PutOnTop(Json::object& taken, const Json::object& here);
// One field of a row changed here (here) and in another version (there),
// against its value in the version both were made on (base): the other
// version's value where this one did not change it, this one's otherwise;
// conflict set when both changed it to different values. The actions are
// matched action by action. nullopt: the field is absent.
std::optional<Json::value> MergeField(std::string_view field, const Json::value* base, const Json::value* here,
                                      const Json::value* there, bool& conflict);
// Of two rows made by converting one row (on two computers), whether the
// row id is the one that stands over the row other: the one whose id sorts
// first. An id begins with the time it was made, so that is the earlier
// conversion by the clocks of the computers that made them; ids that do
// not tell otherwise are still ordered, the same way on every computer.
bool ConversionStands(std::string_view id, std::string_view other);
// A field a converted row and the row the conversion made share: what
// another computer changed of the converted row reaches the copy too.
bool ConversionCopies(std::string_view field);
// The fields a version listed changed against the version the change here
// was made on (the base values noted, or the row's own values for fields
// not changed here), as they are listed.
Fields ChangedThere(const Json::object& here, const Json::object& listed);

} // namespace RowVersion
