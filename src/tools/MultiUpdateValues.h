// What the multiple-update dialog collects and the grid's multiple update
// applies: how every selected row of the shown topic is to change at once.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Tools {
// What the multiple-update dialog collected. An empty field gives nullopt:
// that part of the rows stays as it is.
struct MultiUpdateValues {
    int operation = 0; // 0 add, 1 subtract, 2 set: applied to year, month, day
    std::optional<int64_t> years, months, days;
    std::optional<QString> account, reference, transactionId; // stored as typed
    // The date text read in the current locale and time zone (seconds since
    // 1970); dateText keeps what was typed, dateUnreadable is true when a
    // non-empty text could not be read (date is then nullopt).
    std::optional<double> date;
    QString dateText;
    bool dateUnreadable = false;
    std::optional<double> amount, vat; // either decimal separator
    int stage = 2;                     // 0 false, 1 true, 2 keep
    bool updateActions = true;         // move the actions' due times too
};

} // namespace Tools
