// Row questions of the domain module: lookup by id, the conversion history
// of a row, the largest row number of a topic, the comparisons used by the
// lists' sorting and the expiry tests used when painting the grid.
//
// None of these change the document. Pointers handed out are valid only for
// the current call: keep the topic and RowId and look the row up again.
#pragma once

#include "data/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quillmont {

// ---------------------------------------------------------------- lookup

// The row stored under rowId in topic, or nullptr (unknown topic, unknown
// id, or a value that is not an object). Never creates anything.
Json::object* RowGetFromTopicWithId(Json::object& doc, std::string_view topic, std::string_view rowId);
const Json::object* RowGetFromTopicWithId(const Json::object& doc, std::string_view topic,
                                          std::string_view rowId);
// The same on the current data document.
Json::object* RowGetFromTopicWithId(std::string_view topic, std::string_view rowId);

// One link of a conversion chain: the father's topic and id, and whether
// that topic holds a row under that id. The row itself is looked up afresh
// through Row() so no pointer into the document is kept.
struct HistoryEntry {
    std::string topic;
    std::string rowid;
    bool rowFound = false;

    Json::object* Row(Json::object& doc) const { return RowGetFromTopicWithId(doc, topic, rowid); }
    Json::object* Row() const { return RowGetFromTopicWithId(topic, rowid); }
};

// The father of a row: nullopt when the row is missing or its "fathertopic"
// or "fatherrowid" is absent, empty or not text.
std::optional<HistoryEntry> RowGetFather(const Json::object& doc, std::string_view topic, std::string_view rowId);
std::optional<HistoryEntry> RowGetFather(std::string_view topic, std::string_view rowId);

// The conversion chain of a row, nearest father first. The walk ends at the
// first row without a complete father link, after an entry whose row is
// missing (that entry, with rowFound false, is the last one), and before a
// link that leads back to a row already in the chain (damaged data).
std::vector<HistoryEntry> RowGetHistory(const Json::object& doc, std::string_view topic, std::string_view rowId);
std::vector<HistoryEntry> RowGetHistory(std::string_view topic, std::string_view rowId);

// ---------------------------------------------------------------- numbering

// The largest "number" of the rows of a topic object, 0 when there is none
// above 0. Every row counts, converted ones included.
int64_t GetMaxRowNumber(const Json::object& topicItems);

// ---------------------------------------------------------------- comparisons
// Each gives -1, 0 or 1 and is a strict weak ordering, so it can drive a
// sort: a record whose field cannot be read sorts before every readable one,
// and two such records compare equal.

// False before true.
int RecordCompareBooleanOnField(const Json::object& a, const Json::object& b, std::string_view field);
// By the field read as a number (numbers or numeric text).
int RecordCompareNumberOnField(const Json::object& a, const Json::object& b, std::string_view field);
// By the cash date ("year", "month", "day"): a day beyond the end of the
// month counts as the month's last day, a day below 1 as day 1. A date that
// the calendar refuses (month outside 1-12, year 0, ...) is unreadable.
int RecordCompareYMDOnField(const Json::object& a, const Json::object& b);

// The keys the comparisons above order by, for sorting many records with
// one read of each: CompareSortKeys(key(a), key(b)) is the comparison of a
// and b. nullopt stands for an unreadable field.
using SortKey = std::optional<double>;
SortKey RecordBooleanSortKey(const Json::object& row, std::string_view field);
SortKey RecordNumberSortKey(const Json::object& row, std::string_view field);
SortKey RecordYMDSortKey(const Json::object& row);
int CompareSortKeys(const SortKey& a, const SortKey& b);

// ---------------------------------------------------------------- expiry

// The cash date has begun (local midnight at its start lies before now) and
// the stage is not set. False for a row without a year, month or day (or
// any of them 0), for a date the calendar refuses and for a row without a
// readable "stage".
bool RecordIsExpired(const Json::object& row, double now);
bool RecordIsExpired(const Json::object& row);

// The row's "date" lies before now and the stage is not set. False for a
// row without a readable "date" or "stage".
bool RecordIsExpiring(const Json::object& row, double now);
bool RecordIsExpiring(const Json::object& row);

} // namespace Quillmont
