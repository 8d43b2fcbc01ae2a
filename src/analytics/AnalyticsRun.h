// The analytics run: the rows of the chosen topics kept by direction, stage
// and a date range, copied with their topic, and their total. Also the date
// arithmetic of the range fields' buttons. No widgets here: the analytics
// window reads its controls into a Filter and shows the Result.
#pragma once

#include "data/Json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Analytics {

// The topics a run can search, in search order.
inline constexpr const char* kRunTopics[4] = {"actual", "order", "prospect", "budget"};

struct Filter {
    bool topics[4] = {true, true, true, true}; // actual, order, prospect, budget
    bool withVat = true;                       // sum "total" (else "amount")
    int direction = 2;                         // 0 in, 1 out, 2 all
    int staged = 0;                            // 0 all, 1 yes, 2 no
    int referenceDate = 0;                     // 0 year/month/day, 1 "date"
    QString yearFrom, monthFrom, dayFrom;
    QString yearTo, monthTo, dayTo;
};

// The bounds of a run: the From day at 00:00:00 and the To day at 23:59:59,
// local time. Days count from 1970-01-01 in the proleptic calendar; a month
// or day outside the calendar carries into the next or previous month.
struct Bounds {
    int64_t fromDay = 0;
    int64_t toDay = 0;
    double fromSeconds = 0;
    double toSeconds = 0;
};
Bounds BoundsFromFilter(const Filter& f);

// The day number of year-month-day, carrying months outside 1-12 into the
// year and days outside the month into the next or previous months.
int64_t DayNumber(int64_t year, int64_t month, int64_t day);
// Local seconds since 1970 of a day number at the given time of day.
double LocalSeconds(int64_t dayNumber, int hour, int minute, int second);

struct Result {
    bool ok = true;
    // Why the run stopped (a row lacking a key the filters read, or a bound
    // the range check refuses), in the user's language; the rows and total
    // are then empty.
    QString error;
    // The run did not start: the From (1) or the To (2) bound is refused by
    // the range check, error is its message. 0 when the bounds were read.
    int refusedBound = 0;
    Json::array rows; // deep copies of the kept rows, each with "topic"
    double total = 0;
};
// Runs over doc (topics missing from doc are skipped; rows holding
// "converted" are never kept). Reads only. A range the check refuses
// (RangeBoundCheck, the From bound first) runs nothing: a text that is no
// year or no month is never read as an open bound, nor carried into
// another date.
Result Run(const Json::object& doc, const Filter& f);

// The label a topic key is shown with ("Actual", "Orders", ...); any other
// key is shown as it is.
QString TopicLabel(const QString& topic);

// ---------------------------------------------------------------- range fields

// The number a range field holds, a whole number written in digits as
// every whole-number field reads it (Utils::WholeNumberRead: no grouping,
// no fraction); a year field is read as every year is (Utils::YearRead: one
// or two digits stand for that year in the century nearest today, "00" for
// 2000), and a year that is none as the number typed: the year 0 stays 0
// (an open bound, as when the field is empty), one out of range stays as
// typed for the check to tell. nullopt for an empty field or a text that
// is no whole number. The check, the step buttons and the run all read the
// fields here.
std::optional<double> RangeFieldValue(const QString& text, bool year);

struct DateTexts {
    QString day, month, year;
};
// What a step button writes: which fields change (always written in the
// order day, month, year) and their new texts.
struct DateStepResult {
    bool writeDay = false, writeMonth = false, writeYear = false;
    DateTexts texts;
};
// What of a bound the range check refuses: a field that reads as no year,
// month or day, or a day beyond the length of its month.
enum class RangePart { Year, Month, Day, DayOfMonth };
struct RangeFault {
    RangePart part;
    QString message;
};
// Checks a bound as the user typed it: every filled field must be a whole
// number, the year 1 to 9999, the month 1 to 12, the day 1 to 31 and, with
// the three read, a day of that month; a year of 0 counts as an empty
// field. A year typed with one or two digits is first put in the century
// nearest today (its text is rewritten). Returns every fault, the fields'
// own in the order year, month, day, then the day of the month.
std::vector<RangeFault> RangeBoundFaults(DateTexts& bound);
// The message for the first fault of RangeBoundFaults, empty when there is
// none.
QString RangeBoundCheck(DateTexts& bound);

// ">>" (forward) or "<<" on the three texts of one bound. Nothing is written
// when the year is empty, or the day is filled while the month is empty.
DateStepResult DateStep(const DateTexts& current, bool forward);

} // namespace Analytics
