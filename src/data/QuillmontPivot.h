// The pivot: net amounts ("amount", without VAT) summed per period and per
// account, with each account's total over all periods.
#pragma once

#include "data/Json.h"
#include "data/Utils.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quillmont {

struct PivotResult {
    struct Period {
        std::string period;
        // (account index, sum) for the accounts with kept rows in the
        // period, in ascending account index.
        // Each sum is the double nearest the exact sum in sums.
        std::vector<std::pair<uint32_t, double>> amounts;
        // The exact sums, parallel to amounts: what the window shows.
        std::vector<Utils::MoneySum> sums;

        // The sum of an account in this period; nullopt when the account
        // has no kept row in it (the window shows such a cell as 0).
        std::optional<double> Amount(std::size_t accountIndex) const;
        // The same exactly; nullptr when the account has no kept row here.
        const Utils::MoneySum* Sum(std::size_t accountIndex) const;
    };

    // Account texts as stored in the rows (neither trimmed nor upper-cased),
    // in the order they were first met; totals parallel to them.
    std::vector<std::string> accounts;
    std::vector<double> accountTotals;
    // The exact totals, parallel to accounts.
    std::vector<Utils::MoneySum> accountSums;
    // One record per period with kept rows, ascending by the key as text.
    std::vector<Period> periods;

    // The index of an account in accounts, or -1 (a linear search: loops
    // over cells should walk the account indexes instead).
    int64_t AccountIndex(std::string_view account) const;
    std::optional<double> Amount(std::size_t periodIndex, std::string_view account) const;

    // {"periods": [{"_period": key, account: sum, ...}, ...],
    //  "accounts": {account: total, ...}}. An account whose text is
    // "_period" keeps its total in "accounts" but cannot share a period
    // record with the period key, which wins there.
    Json::object ToJson() const;
};

// The pivot of a document.
//   resolution: 0 year, 1 month, 2 day; any other value puts every kept row
//               under the period "".
//   topicLevel: below 0 none, 0 actual, 1 + order, 2 + prospect, 3 or more + budget.
//   accountType: 2 any; otherwise the account's catalog "type" must equal it
//               (an account without a catalog entry is left out).
//   direction: 2 every amount, 0 amounts above 0, any other amounts of 0 or below.
//   accountDirection: -1 any account; otherwise the account's catalog
//               direction must equal it (0 income, 1 outcome, 2 none: an
//               entry without a direction of 0 or 1; an account without a
//               catalog entry is left out).
// A row counts when it is not converted, has a non-empty account, passes
// the type and account-direction tests and then the direction test on its
// "amount" (an amount that cannot be read counts as 0). Nothing in the
// document changes.
PivotResult Pivotize(const Json::object& doc, int resolution, int topicLevel, int accountType, int direction,
                     int accountDirection = -1);
PivotResult Pivotize(int resolution, int topicLevel, int accountType, int direction, int accountDirection = -1);

} // namespace Quillmont
