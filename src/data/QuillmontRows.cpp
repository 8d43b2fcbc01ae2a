/*
 * Finds rows by topic and id, follows the father links a conversion leaves, and finds a topic's
 * highest row number. It also orders rows by boolean, number and cash-date fields and tests rows
 * for expiry. Sort keys are optional doubles: an unreadable value gives nullopt, which
 * CompareOptional places before every readable key. The record comparisons build the keys of both
 * rows and compare them that way. RowGetHistory chains RowGetFather and keeps a set of visited
 * rows so that a loop of links ends the walk.
 */
#include "data/QuillmontRows.h"

#include "data/DataLayer.h"
#include "data/Utils.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace Quillmont {

// ---------------------------------------------------------------- lookup

Json::object* RowGetFromTopicWithId(Json::object& doc, std::string_view topic, std::string_view rowId)
{
    // Finds the topic, then the row in it. Either one missing gives nullptr.
    Json::object* items = Json::FindObject(doc, topic);
    return items ? Json::FindObject(*items, rowId) : nullptr;
}

const Json::object* RowGetFromTopicWithId(const Json::object& doc, std::string_view topic,
                                          std::string_view rowId)
{
    const Json::object* items = Json::FindObject(doc, topic);
    return items ? Json::FindObject(*items, rowId) : nullptr;
}

Json::object* RowGetFromTopicWithId(std::string_view topic, std::string_view rowId)
{
    return RowGetFromTopicWithId(DataLayer::Persistence(), topic, rowId);
}

std::optional<HistoryEntry> RowGetFather(const Json::object& doc, std::string_view topic, std::string_view rowId)
{
    const Json::object* row = RowGetFromTopicWithId(doc, topic, rowId);
    if (!row)
        return std::nullopt;
    // Both links must be non-empty for a father to be reported.
    std::string_view fatherTopic = Json::ReadStringView(*row, "fathertopic");
    if (fatherTopic.empty())
        return std::nullopt;
    std::string_view fatherId = Json::ReadStringView(*row, "fatherrowid");
    if (fatherId.empty())
        return std::nullopt;
    HistoryEntry e;
    e.topic = std::string(fatherTopic);
    e.rowid = std::string(fatherId);
    // A father that is named but not stored is still returned, with rowFound false.
    e.rowFound = RowGetFromTopicWithId(doc, fatherTopic, fatherId) != nullptr;
    return e;
}

std::optional<HistoryEntry> RowGetFather(std::string_view topic, std::string_view rowId)
{
    return RowGetFather(DataLayer::Persistence(), topic, rowId);
}

std::vector<HistoryEntry> RowGetHistory(const Json::object& doc, std::string_view topic, std::string_view rowId)
{
    std::vector<HistoryEntry> history;
    // Rows met so far, as topic + '\n' + id ('\n' occurs in neither).
    std::unordered_set<std::string> seen;
    auto mark = [&seen](std::string_view t, std::string_view id) {
        std::string k;
        k.reserve(t.size() + 1 + id.size());
        k.append(t).push_back('\n');
        k.append(id);
        return seen.insert(std::move(k)).second;
    };
    // The starting row is marked, so a link leading back to it stops the walk.
    mark(topic, rowId);
    std::optional<HistoryEntry> father = RowGetFather(doc, topic, rowId);
    while (father) {
        // The repeated row is not listed.
        if (!mark(father->topic, father->rowid))
            break; // a link back into the chain: damaged data, stop here
        history.push_back(std::move(*father));
        const HistoryEntry& last = history.back();
        // A father that is not stored is listed, then ends the chain.
        if (!last.rowFound)
            break;
        father = RowGetFather(doc, last.topic, last.rowid);
    }
    return history;
}

std::vector<HistoryEntry> RowGetHistory(std::string_view topic, std::string_view rowId)
{
    return RowGetHistory(DataLayer::Persistence(), topic, rowId);
}

// ---------------------------------------------------------------- numbering

int64_t GetMaxRowNumber(const Json::object& topicItems)
{
    // Starts at 0, so an empty topic, or one with only non-positive or unreadable numbers, gives
    // 0. Non-object items are skipped.
    int64_t maxNumber = 0;
    for (const auto& kv : topicItems) {
        const Json::object* row = kv.value().if_object();
        if (!row)
            continue;
        int64_t n = Json::ReadInt(*row, "number", 0);
        if (n > maxNumber)
            maxNumber = n;
    }
    return maxNumber;
}

// ---------------------------------------------------------------- comparisons

namespace {

template <typename T>
int CompareOptional(const std::optional<T>& a, const std::optional<T>& b)
{
    // Missing before present. For example, a nullopt and b set give 0 - 1 = -1, and two nullopts
    // give 0.
    if (!a || !b)
        return int(bool(a)) - int(bool(b)); // unreadable first, equal among themselves
    if (*a < *b)
        return -1;
    if (*b < *a)
        return 1;
    return 0;
}

std::optional<bool> BoolField(const Json::object& o, std::string_view field)
{
    const Json::value* v = Json::Find(o, field);
    if (!v)
        return std::nullopt;
    if (v->is_bool())
        return v->get_bool();
    // Numbers are read through ReadBool. Strings and any other type give nullopt.
    if (v->is_number())
        return Json::ReadBool(o, field, false);
    return std::nullopt;
}

std::optional<double> NumberField(const Json::object& o, std::string_view field)
{
    const Json::value* v = Json::Find(o, field);
    if (!v)
        return std::nullopt;
    std::optional<double> d = Json::ToDouble(*v);
    // NaN is mapped to nullopt and sorts with the unreadable values.
    if (d && std::isnan(*d))
        return std::nullopt; // NaN would break the ordering
    return d;
}

// The cash date of a row with the day brought into its month; nullopt when
// a part is missing or the calendar refuses the date (the proleptic
// Gregorian calendar, which has no year 0).
struct Ymd {
    int y, m, d;
    // Orders days like their dates: m * 32 + d is at most 12 * 32 + 31 = 415, so it stays below
    // 512. For example, 2024-03-09 gives 2024 * 512 + 96 + 9 = 1036393.
    int64_t DayIndex() const { return int64_t(y) * 512 + m * 32 + d; }
};

std::optional<Ymd> CashDate(const Json::object& row)
{
    const Json::value* yv = Json::Find(row, "year");
    const Json::value* mv = Json::Find(row, "month");
    const Json::value* dv = Json::Find(row, "day");
    if (!yv || !mv || !dv)
        return std::nullopt;
    std::optional<int64_t> y = Json::ToInt(*yv);
    std::optional<int64_t> m = Json::ToInt(*mv);
    std::optional<int64_t> d = Json::ToInt(*dv);
    if (!y || !m || !d)
        return std::nullopt;
    // The day is clamped into the month first. For example, day 31 of April becomes 30, and day 0
    // becomes 1.
    const int64_t n = Utils::DaysInMonth(*y, *m);
    int64_t day = *d;
    if (day > n)
        day = n;
    if (day < 1)
        day = 1;
    constexpr int64_t kYearLimit = 1'000'000'000;
    // Year 0, years beyond a billion either way and months outside 1 to 12 give nullopt, checked
    // after the clamp.
    if (*y == 0 || *y > kYearLimit || *y < -kYearLimit || *m < 1 || *m > 12)
        return std::nullopt;
    // The calendar's own month length (the helper above may count a
    // February 29 that the calendar does not have).
    const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int length = (*m == 2 && leap) ? 29 : kDays[*m - 1];
    if (day > length)
        return std::nullopt;
    return Ymd{int(*y), int(*m), int(day)};
}

} // namespace

SortKey RecordBooleanSortKey(const Json::object& row, std::string_view field)
{
    const std::optional<bool> b = BoolField(row, field);
    // true gives 1 and false gives 0, so false sorts before true.
    return b ? SortKey(*b ? 1.0 : 0.0) : std::nullopt;
}

SortKey RecordNumberSortKey(const Json::object& row, std::string_view field) { return NumberField(row, field); }

SortKey RecordYMDSortKey(const Json::object& row)
{
    // Local midnights are ordered as the days themselves, so the day's
    // place in the calendar orders rows as their dates would. Exact in a
    // double: the years are limited to a billion.
    const std::optional<Ymd> d = CashDate(row);
    return d ? SortKey(double(d->DayIndex())) : std::nullopt;
}

int CompareSortKeys(const SortKey& a, const SortKey& b) { return CompareOptional(a, b); }

int RecordCompareBooleanOnField(const Json::object& a, const Json::object& b, std::string_view field)
{
    return CompareSortKeys(RecordBooleanSortKey(a, field), RecordBooleanSortKey(b, field));
}

int RecordCompareNumberOnField(const Json::object& a, const Json::object& b, std::string_view field)
{
    return CompareSortKeys(RecordNumberSortKey(a, field), RecordNumberSortKey(b, field));
}

int RecordCompareYMDOnField(const Json::object& a, const Json::object& b)
{
    return CompareSortKeys(RecordYMDSortKey(a), RecordYMDSortKey(b));
}

// ---------------------------------------------------------------- expiry

namespace {

// The stage flag, or nullopt when the row has none that can be read.
std::optional<bool> Stage(const Json::object& row)
{
    return BoolField(row, "stage");
}

} // namespace

bool RecordIsExpired(const Json::object& row, double now)
{
    // A year, month or day that reads as 0, or is missing, means the row is not expired.
    if (Json::ReadInt(row, "year", 0) == 0 || Json::ReadInt(row, "month", 0) == 0
        || Json::ReadInt(row, "day", 0) == 0)
        return false;
    std::optional<Ymd> ymd = CashDate(row);
    if (!ymd)
        return false;
    const QDate date(ymd->y, ymd->m, ymd->d);
    // The start of the day in local time, or an invalid QDateTime when Qt refuses the date.
    const QDateTime start = date.isValid() ? date.startOfDay() : QDateTime();
    if (!start.isValid() || std::isnan(now))
        return false;
    // The start of the day must lie strictly before now, in seconds since the epoch.
    if (!(double(start.toSecsSinceEpoch()) < now))
        return false;
    std::optional<bool> stage = Stage(row);
    // Expired only when a stage is readable and false. A row without a readable stage is never
    // expired.
    return stage && !*stage;
}

bool RecordIsExpired(const Json::object& row)
{
    return RecordIsExpired(row, Utils::Now());
}

bool RecordIsExpiring(const Json::object& row, double now)
{
    // The "date" time stamp is compared directly with now. A missing or NaN date gives false.
    std::optional<double> date = NumberField(row, "date");
    if (!date || !(*date < now))
        return false;
    std::optional<bool> stage = Stage(row);
    // The same stage rule as RecordIsExpired.
    return stage && !*stage;
}

bool RecordIsExpiring(const Json::object& row)
{
    return RecordIsExpiring(row, Utils::Now());
}

} // namespace Quillmont
