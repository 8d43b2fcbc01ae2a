/*
 * Groups rows under a text key chosen by a category and sums one numeric field per key. Each
 * Categorize overload builds one Categorizer, passes it every chosen row with that row's position
 * through Add, and then moves the finished map out with Take. Add rebuilds the key in the reused
 * key_ buffer through MakeKey, and through DateKey for dates. It then finds or appends the entry
 * through the index map and adds the value and the position to that entry. The Categorizer is
 * meant for one pass: after Take its map has been moved out.
 */
#include "data/QuillmontCategorize.h"

#include "data/DataLayer.h"
#include "data/QuillmontAccountLookup.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>

namespace Quillmont {

// The key is copied into a std::string because index is keyed on std::string. The pointer refers
// into entries and holds only while entries is not resized.
const CategoryEntry* CategoryMap::Find(std::string_view key) const
{
    auto it = index.find(std::string(key));
    return it == index.end() ? nullptr : &entries[it->second];
}

namespace {

// The text of a scalar as stored: a string unchanged, a number as its
// digits; "" when missing or not a scalar.
void AppendText(std::string& out, const Json::object& row, std::string_view key)
{
    const Json::value* v = Json::Find(row, key);
    if (!v)
        return;
    if (v->is_string()) {
        out.append(std::string_view(v->get_string()));
        return;
    }
    if (v->is_number() || v->is_bool())
        out.append(Json::ToStd(Json::ValueText(*v)));
}

// The magnitude comes from unsigned negation, so the most negative int64_t does not overflow.
// Padding only fills to two digits: 123 stays "123".
void AppendTwoDigits(std::string& out, int64_t n)
{
    // "5" -> "05", "-5" -> "-05"
    const unsigned long long mag = n < 0 ? 0ULL - static_cast<unsigned long long>(n)
                                         : static_cast<unsigned long long>(n);
    char buf[32];
    int len = std::snprintf(buf, sizeof buf, n < 0 ? "-%02llu" : "%02llu", mag);
    // A negative snprintf result, which signals an error, appends nothing. The buffer holds any
    // 64-bit magnitude with its sign.
    out.append(buf, std::size_t(len > 0 ? len : 0));
}

// Time stamps larger than this in magnitude are skipped, which keeps secs * 1000 well inside the
// qint64 range.
constexpr double kMaxSeconds = 1e13;

class Categorizer {
public:
    Categorizer(const Json::object& doc, int category, bool useTotal, int dateSource)
        : lookup_(doc), category_(category), useTotal_(useTotal), dateSource_(dateSource)
    {
    }

    // key_ is cleared before every row. A non-object element keeps the key "" and the value 0 but
    // is still recorded.
    void Add(const Json::value& element, std::size_t position)
    {
        key_.clear();
        double value = 0;
        if (const Json::object* row = element.if_object()) {
            MakeKey(*row);
            value = Json::ReadDouble(*row, useTotal_ ? "total" : "amount", 0);
            if (!std::isfinite(value))
                value = 0;
        }
        // A new key gets the index of the entry appended just below. A key already met keeps its
        // first index, so entries stay in first-met order.
        auto [it, inserted] = map_.index.try_emplace(key_, map_.entries.size());
        if (inserted) {
            map_.entries.emplace_back();
            map_.entries.back().key = key_;
        }
        CategoryEntry& e = map_.entries[it->second];
        e.amount = value + e.amount;
        // The position is the one the caller passes, not a count of the rows added.
        e.rows.push_back(position);
    }

    CategoryMap Take() { return std::move(map_); }

private:
    void MakeKey(const Json::object& row)
    {
        switch (category_) {
        case kCategoryAccount:
            // "Rent " and "Rent" are one account.
            if (const Json::value* v = Json::Find(row, "account"); v && v->is_string())
                key_.append(AccountName(std::string_view(v->get_string())));
            else
                AppendText(key_, row, "account");
            return;
        case kCategoryReference:
            AppendText(key_, row, "reference");
            return;
        case kCategoryDirection:
            // The direction and type lookups get the raw account text as stored, without passing
            // it through AccountName.
            key_.append(lookup_.DirectionName(Json::ReadStringView(row, "account")));
            return;
        case kCategoryType:
            key_.append(lookup_.TypeName(Json::ReadStringView(row, "account")));
            return;
        case kCategoryYear:
        case kCategoryMonth:
        case kCategoryDay:
            DateKey(row);
            return;
        default:
            AppendText(key_, row, "topic");
            return;
        }
    }

    void DateKey(const Json::object& row)
    {
        int64_t month = 0, day = 0;
        // With dateSource 0, a missing month or day is read as 0. For example, category 7 with
        // only a year gives "2024-00-00".
        if (dateSource_ == 0) {
            AppendText(key_, row, "year");
            month = Json::ReadInt(row, "month", 0);
            day = Json::ReadInt(row, "day", 0);
        } else {
            const double secs = Json::ReadDouble(row, "date", NAN);
            if (!std::isfinite(secs) || std::fabs(secs) > kMaxSeconds)
                return; // no readable time stamp: the key ""
            // The milliseconds are floored and the date is taken in local time. For example, 1.5 s
            // becomes 1500 ms.
            const QDate d = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(secs * 1000.0)), Qt::LocalTime).date();
            key_.append(std::to_string(d.year()));
            month = d.month();
            day = d.day();
        }
        // This relies on Year < Month < Day in the enum. For example, category 7 with 2024, 3 and
        // 9 gives "2024-03-09", and category 5 gives "2024".
        if (category_ >= kCategoryMonth) {
            key_.push_back('-');
            AppendTwoDigits(key_, month);
        }
        if (category_ >= kCategoryDay) {
            key_.push_back('-');
            AppendTwoDigits(key_, day);
        }
    }

    AccountLookup lookup_;
    int category_;
    bool useTotal_;
    int dateSource_;
    std::string key_;
    CategoryMap map_;
};

} // namespace

CategoryMap Categorize(const Json::object& doc, const Json::array& rows, int category, bool useTotal,
                       int dateSource)
{
    Categorizer c(doc, category, useTotal, dateSource);
    for (std::size_t i = 0; i < rows.size(); ++i)
        c.Add(rows[i], i);
    return c.Take();
}

CategoryMap Categorize(const Json::object& doc, const Json::array& rows, std::span<const std::size_t> subset,
                       int category, bool useTotal, int dateSource)
{
    Categorizer c(doc, category, useTotal, dateSource);
    // Positions past the end of rows are skipped. A position listed twice adds its row twice.
    for (std::size_t i : subset)
        if (i < rows.size())
            c.Add(rows[i], i);
    return c.Take();
}

CategoryMap Categorize(const Json::array& rows, int category, bool useTotal, int dateSource)
{
    // Uses the document DataLayer::Persistence() returns.
    return Categorize(DataLayer::Persistence(), rows, category, useTotal, dateSource);
}

} // namespace Quillmont
