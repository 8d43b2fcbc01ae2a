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
// A row's actions are matched action by action against the list the change
// was made on: actions added on either side are all kept (the other
// version's, then this computer's), an action removed on one side and left
// as it was on the other goes, and only an action changed on both sides to
// different ends (removed on one side and changed on the other among them)
// is a conflict.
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

#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RowVersion {

// The fields an edit changes.
using Fields = std::vector<std::string>;

// The JSON types a key of a row may hold.
enum KeyTypes : unsigned { kNumber = 1, kText = 2, kBool = 4, kList = 8, kNull = 16 };
struct KnownKey {
    std::string_view key;
    unsigned types;
};
// The keys of a row this program reads (its marks "lastedit", "receivedon"
// and "senton" among them), with the types each may hold.
inline constexpr KnownKey kKnownKeys[] = {
    {"number", kNumber},       {"year", kNumber | kText},      {"month", kNumber | kText},
    {"day", kNumber | kText},  {"stage", kBool},               {"account", kText},
    {"reference", kText},      {"transactionid", kText},       {"date", kNumber},
    {"amount", kNumber | kNull}, {"vat", kNumber | kNull},     {"total", kNumber},
    {"note", kText},           {"actions", kList},             {"attachments", kList},
    {"converted", kBool},      {"childtopic", kText},          {"childrowid", kText},
    {"childconvertedon", kNumber}, {"fathertopic", kText},     {"fatherrowid", kText},
    {"fatherconvertedon", kNumber}, {"lastedit", kNumber},     {"receivedon", kNumber},
    {"senton", kNumber},
};
// Whether value is of a type the key may hold.
bool Fits(const KnownKey& key, const Json::value& value);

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

// A row waiting to be sent whose changes here are known field by field: it
// holds a note of them that accounts for it (NoteAccounts).
bool FieldsKnown(const Json::object& row);
// The note of what changed here (a hand edit of the data file may have
// written it) accounts for the row waiting to be sent: it names fields of
// a row this program knows, a tools' note names the field the tools change,
// each field's value is noted as an array of one value of the field's type
// (or an empty one, for a field the version lacked) with the fields
// computed with it, and with the fields noted put back to those values the
// row is the version its revision names (or the one that version was made
// on, for a change made again while its sending waits). A note that does
// not counts for nothing: the row is this computer's whole. A tools' note
// of an earlier version holds no values to give that version back by.
bool NoteAccounts(const Json::object& row);
// Drops from the rows of a document read the notes that name fields this
// program does not know; returns where each was ("topic/id").
QStringList DropNotesOfUnknownFields(Json::object& doc);
// The fields noted as changed here (empty when they are not known).
Fields ChangedFields(const Json::object& row);
// The version the row's change was made on, with the fields changed here
// back to their noted values (those of unknown value as they are here):
// what a line of the log shows of it.
Json::object BaseContent(const Json::object& row);

// The result of putting what changed here on top of another version.
struct OnTop {
    // The fields changed on both sides to different values, this
    // computer's value kept: of fields that go as one, those either side
    // changed (this computer's VAT and the other's amount: both).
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
// Fields as a line of the log names them for the user: a total computed
// with the amount or VAT named beside it is not named again.
Fields NamesForTheUser(const Fields& fields);
// A field a converted row and the row the conversion made share: what
// another computer changed of the converted row reaches the copy too.
bool ConversionCopies(std::string_view field);
// The fields a version listed changed against the version the change here
// was made on (the base values noted, or the row's own values for fields
// not changed here), as they are listed.
Fields ChangedThere(const Json::object& here, const Json::object& listed);

} // namespace RowVersion
