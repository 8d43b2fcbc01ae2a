/*
 * Builds period keys from a row's "year", "month" and "day", and groups the non-converted rows of
 * the four topics into one cash-flow record per period. Summarize first adds each row's total to
 * the in or out sum of its topic, in the record for the row's period key. It then sorts the
 * records by key and walks them in that order, carrying each topic's running balance forward and
 * stacking the balances of the more certain topics into each flow. All of this uses exact MoneySum
 * values, and every sum is turned into a double only at the end.
 */
#include "data/QuillmontSummary.h"

#include "data/DataLayer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <unordered_map>

namespace Quillmont {

// ---------------------------------------------------------------- period key

namespace {

double PartValue(const Json::object& row, std::string_view key)
{
    const Json::value* v = Json::Find(row, key);
    if (!v)
        return 0;
    std::optional<double> d = Json::ToDouble(*v);
    return d ? *d : 0;
}

} // namespace

void PeriodKey::Append(double value, int width)
{
    // Values that cannot be a calendar part (not finite, absurdly large)
    // count as 0 rather than overflow the conversion.
    int64_t n = 0;
    if (std::isfinite(value) && std::fabs(value) < 1e15)
        n = int64_t(std::round(value));
    // n is below 1e15 in size, so negating it cannot overflow.
    uint64_t mag = n < 0 ? uint64_t(-n) : uint64_t(n);
    if (n < 0)
        buf_[len_++] = '-';
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag);
    // Zeros pad the digits alone, so a sign comes on top of the width: -5 at width 4 gives
    // "-0005". Wider values are never cut: 12345 stays "12345". Each part is at most a sign and 16
    // digits, so three parts and two dashes fit in the buffer.
    for (int i = count; i < width; ++i)
        buf_[len_++] = '0';
    while (count)
        buf_[len_++] = digits[--count];
}

PeriodKey::PeriodKey(const Json::object& row, int resolution)
{
    // An out-of-range resolution leaves len_ at 0, which gives an empty key. Summarize then puts
    // every row in one record with the period "".
    if (resolution < 0 || resolution > 2)
        return;
    Append(PartValue(row, "year"), 4);
    if (resolution >= 1) {
        buf_[len_++] = '-';
        Append(PartValue(row, "month"), 2);
    }
    if (resolution >= 2) {
        buf_[len_++] = '-';
        Append(PartValue(row, "day"), 2);
    }
}

QString GetPeriodFromRowAtResolution(const Json::object& row, int resolution)
{
    PeriodKey key(row, resolution);
    // The key holds only digits and '-', so the Latin-1 conversion is exact.
    return QString::fromLatin1(key.View().data(), qsizetype(key.View().size()));
}

// ---------------------------------------------------------------- summary

const SummaryTopic* SummaryRow::Topic(std::string_view topic) const
{
    if (topic == "actual")
        return &actual;
    if (topic == "order")
        return &order;
    if (topic == "prospect")
        return &prospect;
    if (topic == "budget")
        return &budget;
    return nullptr;
}

Json::object SummaryRow::ToJson() const
{
    Json::object o;
    // 21 keys: "period", four per topic for four topics, and the four flows.
    o.reserve(21);
    o["period"] = period;
    const std::pair<const char*, const SummaryTopic*> topics[] = {
        {"actual", &actual}, {"order", &order}, {"prospect", &prospect}, {"budget", &budget}};
    for (const auto& [name, t] : topics) {
        const std::string n(name);
        o[n + "prev"] = t->prev;
        o[n + "in"] = t->in;
        o[n + "out"] = t->out;
        o[n + "bal"] = t->bal;
    }
    // The flows in the order the cash-flow list has always read them.
    o["actualflow"] = actual.flow;
    o["orderflow"] = order.flow;
    o["budgetflow"] = budget.flow;
    o["prospectflow"] = prospect.flow;
    return o;
}

namespace {

using TopicSlot = SummaryTopic SummaryRow::*;

// A pointer to member lets Summarize reach the same topic in whichever record a row falls into.
// nullptr means the top-level key is skipped.
TopicSlot TopicMember(std::string_view key)
{
    if (key == "actual")
        return &SummaryRow::actual;
    if (key == "order")
        return &SummaryRow::order;
    if (key == "prospect")
        return &SummaryRow::prospect;
    if (key == "budget")
        return &SummaryRow::budget;
    return nullptr;
}

// Example: running 100, in 50, out -30 gives prev 100 and bal 20, and leaves running at 120 for
// the next period.
void Carry(SummaryTopic& t, Utils::MoneySum& running)
{
    t.prevSum = running;
    t.balSum = t.inSum;
    t.balSum.Add(t.outSum);
    running.Add(t.balSum);
}

Utils::MoneySum Stacked(std::initializer_list<const Utils::MoneySum*> parts)
{
    Utils::MoneySum sum;
    for (const Utils::MoneySum* p : parts)
        sum.Add(*p);
    return sum;
}

// Rounding to double happens only here, after all arithmetic, so no rounded figure feeds another
// sum.
void TakeValues(SummaryTopic& t)
{
    t.prev = t.prevSum.Value();
    t.in = t.inSum.Value();
    t.out = t.outSum.Value();
    t.bal = t.balSum.Value();
    t.flow = t.flowSum.Value();
}

} // namespace

std::vector<SummaryRow> Summarize(const Json::object& doc, int resolution)
{
    std::vector<SummaryRow> rows;
    // The index holds positions rather than pointers, so the record stays reachable when rows
    // reallocates.
    std::unordered_map<std::string, std::size_t> index; // period key -> position in rows
    std::string scratch;

    for (const auto& top : doc) {
        const std::string_view key = top.key();
        if (!key.empty() && key.front() == '_')
            continue;
        const TopicSlot member = TopicMember(key);
        const Json::object* items = top.value().if_object();
        if (!member || !items)
            continue;
        for (const auto& kv : *items) {
            const Json::object* row = kv.value().if_object();
            // A row without "converted" reads as not converted and is counted.
            if (!row || Json::ReadBool(*row, "converted", false))
                continue;
            PeriodKey pk(*row, resolution);
            // The scratch string is reused for every row, and try_emplace copies it only when the
            // period is new.
            scratch.assign(pk.View());
            auto [it, inserted] = index.try_emplace(scratch, rows.size());
            if (inserted) {
                rows.emplace_back();
                rows.back().period = scratch;
            }
            double total = Json::ReadDouble(*row, "total", 0);
            if (!std::isfinite(total))
                total = 0;
            SummaryTopic& t = rows[it->second].*member;
            // A total of exactly zero goes to in, matching "zero or above".
            if (total < 0)
                t.outSum.Add(total);
            else
                t.inSum.Add(total);
        }
    }

    // Zero padding makes text order follow time for four-digit years: "2023-12" sorts before
    // "2024-01".
    std::sort(rows.begin(), rows.end(),
              [](const SummaryRow& a, const SummaryRow& b) { return a.period < b.period; });

    // Every figure is kept exactly: the running balances too, so the last
    // period's flow is the exact sum of every total before it.
    Utils::MoneySum a, o, p, b;
    // The running balances need the sorted order. Each flow reads the running sums after this
    // period's Carry, so it includes the period. Example: a = 100 and o = 20 give order's flow
    // 120.
    for (SummaryRow& r : rows) {
        Carry(r.actual, a);
        r.actual.flowSum = a;
        Carry(r.order, o);
        r.order.flowSum = Stacked({&o, &a});
        Carry(r.prospect, p);
        r.prospect.flowSum = Stacked({&p, &o, &a});
        Carry(r.budget, b);
        r.budget.flowSum = Stacked({&b, &p, &o, &a});
        for (SummaryTopic* t : {&r.actual, &r.order, &r.prospect, &r.budget})
            TakeValues(*t);
    }
    return rows;
}

std::vector<SummaryRow> Summarize(int resolution)
{
    // This overload reads the current document from DataLayer::Persistence().
    return Summarize(DataLayer::Persistence(), resolution);
}

} // namespace Quillmont
