// What the multiple-update dialog collects and the grid's multiple update
// applies: how every selected row of the shown topic is to change at once.
#pragma once

#include "data/Utils.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Tools {
// The most rows a split makes of one row.
inline constexpr int64_t kSplitCountMax = Utils::kCountMax;

// The figures of the cash date that the multiple update accepts. With Add
// and Subtract: up to 9999 years, 119988 months (9999 years) or 3652059
// days (9999 years) either way, and the dates it gives must lie in the
// years 1 to 9999. With Set: a year of 1 to 9999, a month of 1 to 12, a
// day of 1 to 31.
inline constexpr int64_t kMultiUpdateMaxYears = 9999;
inline constexpr int64_t kMultiUpdateMaxMonths = 9999 * 12;
inline constexpr int64_t kMultiUpdateMaxDays = 3652059;

// What the multiple-update dialog collected. An empty field gives nullopt:
// that part of the rows stays as it is.
struct MultiUpdateValues {
    int operation = 0; // 0 add, 1 subtract, 2 set: applied to year, month, day
    std::optional<int64_t> years, months, days;
    std::optional<QString> account, reference, transactionId; // trimmed
    // The date text read in the current locale and time zone (seconds since
    // 1970); dateText keeps what was typed.
    std::optional<double> date;
    QString dateText;
    // A date was typed that could not be read.
    bool DateUnreadable() const { return !dateText.isEmpty() && !date; }
    std::optional<double> amount, vat; // read as the grid reads them
    int stage = 2;                     // 0 false, 1 true, 2 keep
    bool updateActions = true;         // move the actions' due times too
    // Why these values cannot be applied (a field that does not read, a
    // figure out of range); empty when they can.
    QString problem;
};

} // namespace Tools
