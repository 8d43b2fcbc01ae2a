/*
 * Builds a pivot of net amounts per period and per account from the topic maps of a document.
 * Pivotize walks the topics in the order actual, order, prospect, budget, up to topicLevel, and
 * filters each row by conversion, account, type and direction. Each kept account name gets a
 * column index and each period key a period index. Amounts accumulate exactly in a MoneySum per
 * cell and per account. A final pass sorts each period's cells by account index, copies their
 * nearest doubles into amounts, and sorts the periods by key. The lookup methods on Period depend
 * on that ascending order, and ToJson flattens the result into records.
 */
#include "data/QuillmontPivot.h"

#include "data/Catalogs.h"
#include "data/DataLayer.h"
#include "data/QuillmontAccountLookup.h"
#include "data/QuillmontSummary.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace Quillmont {

// Binary search on the account index. It is correct only because Pivotize sorts amounts by index.
std::optional<double> PivotResult::Period::Amount(std::size_t accountIndex) const
{
    auto it = std::lower_bound(amounts.begin(), amounts.end(), accountIndex,
                               [](const std::pair<uint32_t, double>& c, std::size_t i) { return c.first < i; });
    if (it == amounts.end() || it->first != accountIndex)
        return std::nullopt;
    return it->second;
}

const Utils::MoneySum* PivotResult::Period::Sum(std::size_t accountIndex) const
{
    auto it = std::lower_bound(amounts.begin(), amounts.end(), accountIndex,
                               [](const std::pair<uint32_t, double>& c, std::size_t i) { return c.first < i; });
    if (it == amounts.end() || it->first != accountIndex)
        return nullptr;
    // sums runs parallel to amounts, so the same offset names the exact sum.
    return &sums[std::size_t(it - amounts.begin())];
}

// Returns the first exact match against the stored names.
int64_t PivotResult::AccountIndex(std::string_view account) const
{
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i] == account)
            return int64_t(i);
    return -1;
}

std::optional<double> PivotResult::Amount(std::size_t periodIndex, std::string_view account) const
{
    const int64_t a = AccountIndex(account);
    if (a < 0 || periodIndex >= periods.size())
        return std::nullopt;
    return periods[periodIndex].Amount(std::size_t(a));
}

Json::object PivotResult::ToJson() const
{
    Json::array periodArray;
    periodArray.reserve(periods.size());
    for (const Period& p : periods) {
        Json::object rec;
        rec.reserve(p.amounts.size() + 1);
        // "_period" is written first, and an account with that name is skipped, so the period key
        // is kept.
        rec["_period"] = p.period;
        for (const auto& [index, sum] : p.amounts) {
            const std::string& name = accounts[index];
            if (name == "_period")
                continue;
            rec[name] = sum;
        }
        periodArray.emplace_back(std::move(rec));
    }
    Json::object totals;
    totals.reserve(accounts.size());
    // Account names are unique, because nameIndex merges texts, so no total overwrites another.
    for (std::size_t i = 0; i < accounts.size(); ++i)
        totals[accounts[i]] = accountTotals[i];
    Json::object out;
    out["periods"] = std::move(periodArray);
    out["accounts"] = std::move(totals);
    return out;
}

namespace {

bool DirectionMatches(double amount, int direction)
{
    return AccountDirectionMatches(amount, direction);
}

} // namespace

PivotResult Pivotize(const Json::object& doc, int resolution, int topicLevel, int accountType, int direction,
                     int accountDirection)
{
    PivotResult result;
    // A negative topicLevel gives an empty result.
    if (topicLevel < 0)
        return result;
    static constexpr std::string_view kOrder[4] = {"actual", "order", "prospect", "budget"};
    // Clamped to four topics. For example, level 1 reads actual and order, and level 7 reads all
    // four.
    const int topicCount = std::min(topicLevel, 3) + 1;

    AccountLookup lookup(doc);
    // Per distinct account text: its index in result.accounts (-1 until a
    // row of it is kept) and the answer of the type test.
    struct AccountState {
        int64_t index = -1;
        bool typeOk = false;
    };
    // Keyed on the raw text, so the catalog tests run once per distinct text, however many rows
    // use it.
    std::unordered_map<std::string, AccountState> accountStates;
    // The index of each account name ("Rent " and "Rent" are one account).
    std::unordered_map<std::string, int64_t> nameIndex;
    std::unordered_map<std::string, std::size_t> periodIndex;
    // (period index << 32 | account index) -> position in that period's cells
    std::unordered_map<uint64_t, std::size_t> cells;
    // Per period: (account index, exact sum), in the order first met.
    std::vector<std::vector<std::pair<uint32_t, Utils::MoneySum>>> periodCells;
    std::string scratch;

    for (int t = 0; t < topicCount; ++t) {
        const Json::object* items = Json::FindObject(doc, kOrder[t]);
        if (!items)
            continue;
        for (const auto& kv : *items) {
            const Json::object* row = kv.value().if_object();
            // Non-object items and rows marked converted are skipped.
            if (!row || Json::ReadBool(*row, "converted", false))
                continue;
            const std::string_view account = Json::ReadStringView(*row, "account");
            if (account.empty())
                continue;
            scratch.assign(account);
            auto [ait, newAccount] = accountStates.try_emplace(scratch);
            // Cached when the text is first met, before the row's amount is read. A later row of
            // the same text reuses the answer.
            if (newAccount) // a name of blanks only is no account
                ait->second.typeOk = !AccountName(account).empty() && lookup.IsType(account, accountType)
                                     && (accountDirection < 0 || lookup.DirectionCode(account) == accountDirection);
            if (!ait->second.typeOk)
                continue;
            double amount = Json::ReadDouble(*row, "amount", 0);
            if (!std::isfinite(amount))
                amount = 0;
            if (!DirectionMatches(amount, direction))
                continue;

            // A column is assigned only when a row passes every test, so accounts lists only
            // accounts with kept rows. Texts that AccountName maps to one name share an index, and
            // the column holds that name.
            if (ait->second.index < 0) {
                std::string name = AccountName(account);
                auto [nit, newName] = nameIndex.try_emplace(name, int64_t(result.accounts.size()));
                if (newName) {
                    result.accounts.push_back(std::move(name));
                    result.accountSums.emplace_back();
                }
                ait->second.index = nit->second;
            }
            const std::size_t a = std::size_t(ait->second.index);

            PeriodKey pk(*row, resolution);
            scratch.assign(pk.View());
            // scratch now holds the period key, reused to look up periodIndex.
            auto [pit, newPeriod] = periodIndex.try_emplace(scratch, result.periods.size());
            if (newPeriod) {
                result.periods.emplace_back();
                result.periods.back().period = scratch;
                periodCells.emplace_back();
            }
            const std::size_t p = pit->second;
            auto& periodSums = periodCells[p];
            // Packs the period into the high 32 bits and the account into the low ones. For
            // example, period 2 and account 5 give 0x200000005. Both must stay below 2^32.
            auto [cit, newCell] = cells.try_emplace((uint64_t(p) << 32) | uint64_t(a), periodSums.size());
            if (newCell)
                periodSums.emplace_back(uint32_t(a), Utils::MoneySum());
            // Each kept amount goes to both its cell and its account's total.
            periodSums[cit->second].second.Add(amount);
            result.accountSums[a].Add(amount);
        }
    }

    for (std::size_t p = 0; p < result.periods.size(); ++p) {
        auto& periodSums = periodCells[p];
        // Each account index appears once per period, because cells deduplicates them. The
        // ascending order lets Amount and Sum search.
        std::sort(periodSums.begin(), periodSums.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        PivotResult::Period& period = result.periods[p];
        period.amounts.reserve(periodSums.size());
        period.sums.reserve(periodSums.size());
        for (auto& [account, sum] : periodSums) {
            // The double is taken before the sum is moved into sums.
            period.amounts.emplace_back(account, sum.Value());
            period.sums.push_back(std::move(sum));
        }
    }
    result.accountTotals.reserve(result.accountSums.size());
    for (const Utils::MoneySum& sum : result.accountSums)
        result.accountTotals.push_back(sum.Value());
    // Must come after the loop above, because periodCells is indexed by the periods' original,
    // unsorted order.
    std::sort(result.periods.begin(), result.periods.end(),
              [](const PivotResult::Period& x, const PivotResult::Period& y) { return x.period < y.period; });
    return result;
}

PivotResult Pivotize(int resolution, int topicLevel, int accountType, int direction, int accountDirection)
{
    // Uses the document DataLayer::Persistence() returns.
    return Pivotize(DataLayer::Persistence(), resolution, topicLevel, accountType, direction, accountDirection);
}

} // namespace Quillmont
