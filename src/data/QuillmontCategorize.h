// Categorisation: groups rows (copies of row records carrying their
// "topic") by one category and sums each group, with or without VAT.
#pragma once

#include "data/Json.h"

#include <QString>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quillmont {

enum CategoryKind : int {
    kCategoryTopic = 0,
    kCategoryAccount = 1,
    kCategoryReference = 2,
    kCategoryDirection = 3,
    kCategoryType = 4,
    kCategoryYear = 5,
    kCategoryMonth = 6,
    kCategoryDay = 7,
};

struct CategoryEntry {
    std::string key; // UTF-8
    double amount = 0;
    // Positions of the entry's rows in the array that was categorised, in
    // input order (the rows themselves stay in that array).
    std::vector<std::size_t> rows;

    QString Key() const { return Json::ToQString(key); }
};

struct CategoryMap {
    // One entry per key met, in the order the keys were first met (the
    // order carries no meaning; the analytics window sorts its lines).
    std::vector<CategoryEntry> entries;

    const CategoryEntry* Find(std::string_view key) const;
    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }

    std::unordered_map<std::string, std::size_t> index; // key -> position in entries
};

// Categorises rows: every element counts (converted or not), each falls
// under exactly one key:
//   1 account, 2 reference: the text as stored;
//   3 direction, 4 type: the localized name from the account catalog of doc
//     ("" when the account has no entry);
//   5 year, 6 "year-mm", 7 "year-mm-dd": from the cash date when dateSource
//     is 0 (the year as stored, unpadded), else from the local date of the
//     "date" time stamp;
//   0 and any other value: the row's "topic".
// Sums "total" when useTotal, else "amount" (a value that cannot be read
// adds 0). Elements that are not objects are grouped under "".
// The subset overload categorises only the given positions of rows (as the
// entries of an earlier call give them); positions stay those of rows.
CategoryMap Categorize(const Json::object& doc, const Json::array& rows, int category, bool useTotal,
                       int dateSource);
CategoryMap Categorize(const Json::object& doc, const Json::array& rows, std::span<const std::size_t> subset,
                       int category, bool useTotal, int dateSource);
// The same with the current document's catalog.
CategoryMap Categorize(const Json::array& rows, int category, bool useTotal, int dateSource);

} // namespace Quillmont
