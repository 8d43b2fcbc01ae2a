// The series a split makes of one row: the dates of its copies and whether
// the series can be made at all. No widgets: the split dialog checks a
// series with it before it closes, and the grid's split makes the copies
// with it (and checks again, on the row as it is then).
#pragma once

#include "data/Json.h"

#include <QString>

#include <cstdint>

namespace Tools {

// A cash date as a row holds it (year, month, day).
struct CashDate {
    int64_t year = 0, month = 0, day = 0;
};

// The cash date steps increments after start; increment 0 is a year, 1 six
// months, 2 three months, 3 two months, 4 a month, 5 a day (any other
// leaves the date as it is). A day the month lacks becomes the month's last
// day.
CashDate SplitStep(CashDate start, int64_t increment, int64_t steps);
// The same on the row's "date" (seconds since 1970, local time): the time
// of day is kept.
double SplitStepMoment(double startSeconds, int64_t increment, int64_t steps);

// Why a split of row into count rows by increment cannot be made; empty when
// it can. Every copy must have its cash date and its "date" in the years 1
// to 9999, as every year the user types: the message is the one of a year
// field and names the year beyond that the series would reach (the last
// one, or the first below 1). A row without "date" is stepped from now, as
// the split does. A count outside 1 to the most a split makes is the
// caller's to refuse.
QString SplitSeriesProblem(const Json::object& row, int64_t increment, int64_t count);

} // namespace Tools
