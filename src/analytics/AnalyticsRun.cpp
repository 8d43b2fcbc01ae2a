/*
 * Filters the rows of a document for the analytics window, sums them, and supplies the date
 * arithmetic behind its range fields. Run checks both range bounds, turns them into day numbers
 * and local seconds, then walks each chosen topic. It skips rows that fail the direction, stage or
 * date tests and copies the rest, tagged with their topic, into the result. A row that lacks a
 * field the filter needs ends the whole run with an error naming that row.
 */
#include "analytics/AnalyticsRun.h"

#include "data/Catalogs.h"
#include "data/Utils.h"
#include "data/AppLocalization.h"
#include "tools/NumberText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace Analytics {

namespace {

// Rounds toward minus infinity, where C++ division rounds toward zero: FloorDiv(-1, 12) starts
// with q = 0; the remainder -1 is nonzero and the signs differ, so the result is -1.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Bounds that keep every computation below far from the 64-bit limits.
constexpr int64_t kYearLimit = 10'000'000;
constexpr int64_t kMonthLimit = 1'000'000'000;
constexpr int64_t kDayLimit = 1'000'000'000'000;
constexpr int64_t kStepLimit = 1'000'000'000'000'000;

int64_t Clamp(int64_t v, int64_t limit) { return std::clamp(v, -limit, limit); }

// A required number of a row; false when missing or unreadable.
bool RequiredDouble(const Json::object& row, std::string_view key, double& out)
{
    const Json::value* v = Json::Find(row, key);
    if (!v)
        return false;
    const auto d = Json::ToDouble(*v);
    if (!d)
        return false;
    out = *d;
    return true;
}

bool RequiredInt(const Json::object& row, std::string_view key, int64_t& out)
{
    const Json::value* v = Json::Find(row, key);
    if (!v)
        return false;
    const auto i = Json::ToInt(*v);
    if (!i)
        return false;
    out = *i;
    return true;
}

bool RequiredBool(const Json::object& row, std::string_view key, bool& out)
{
    const Json::value* v = Json::Find(row, key);
    if (!v || !(v->is_bool() || v->is_number()))
        return false;
    // The type test above has already refused every other kind of value, so ReadBool is only given
    // a bool or a number.
    out = Json::ReadBool(row, key, false);
    return true;
}

// A row as the user finds it in the grid: its number and reference; its id
// when it has no number.
QString RowName(const Json::object& doc, std::string_view topic, std::string_view id)
{
    const Json::object* rows = Json::FindObject(doc, topic);
    const Json::object* row = rows ? Json::FindObject(*rows, id) : nullptr;
    const Json::value* number = row ? Json::Find(*row, "number") : nullptr;
    const std::optional<int64_t> n = number ? Json::ToInt(*number) : std::nullopt;
    if (!n)
        return Json::ToQString(id);
    const QString reference = Json::ReadString(*row, "reference").trimmed();
    // For example, number 12 with reference " ABC " gives "#12 (ABC)", and an empty reference
    // gives just "#12".
    return "#" + QString::number(*n) + (reference.isEmpty() ? QString() : " (" + reference + ")");
}

} // namespace

// Months outside 1 to 12 roll into neighbouring years. DayNumber(2024, 14, 1) has m0 = 13, which
// floor-divides to 1, giving year 2025 and month 2. DayNumber(2024, 0, 5) has m0 = -1, giving year
// 2023 and month 12.
int64_t DayNumber(int64_t year, int64_t month, int64_t day)
{
    year = Clamp(year, kYearLimit);
    month = Clamp(month, kMonthLimit);
    day = Clamp(day, kDayLimit);
    const int64_t m0 = month - 1;
    const int64_t y = year + FloorDiv(m0, 12);
    const int64_t m = m0 - FloorDiv(m0, 12) * 12 + 1;
    // The day is added as an offset from the first of the month, so day 32 of January lands on
    // February 1.
    return Utils::DaysFromCivil(y, m, 1) + (day - 1);
}

double LocalSeconds(int64_t dayNumber, int hour, int minute, int second)
{
    // Local time is asked of the platform within years -99999 to 99999;
    // beyond, the day is taken as it is at that edge.
    static const int64_t lo = DayNumber(-99999, 1, 1);
    static const int64_t hi = DayNumber(99999, 12, 31);
    const int64_t clamped = std::clamp(dayNumber, lo, hi);
    const double seconds = double(clamped) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    const QDate date = QDate::fromJulianDay(qint64(clamped) + 2440588);
    const QDateTime local(date, QTime(hour, minute, second), Qt::LocalTime);
    // When Qt cannot form that local time, the day's seconds are counted with no time-zone offset
    // instead.
    const double base = local.isValid() ? double(local.toSecsSinceEpoch()) : seconds;
    // Days cut off by the clamp are added back as whole 86400-second days, so far dates keep their
    // order.
    return base + double(dayNumber - clamped) * 86400.0;
}

namespace {

// A range field as a whole number: 0 when empty or no whole number.
int64_t RangeFieldInt(const QString& text, bool year)
{
    return NumberText::TruncateToInt64(RangeFieldValue(text, year).value_or(0.0));
}

} // namespace

std::optional<double> RangeFieldValue(const QString& text, bool year)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A year as every year field reads it ("27" is 2027); a text that is
    // no year (0, which leaves the bound open, or one out of range, which
    // the check tells) as the whole number it is.
    if (year)
        if (const std::optional<int> y = Utils::YearRead(trimmed))
            return double(*y);
    const std::optional<int64_t> value = Utils::WholeNumberRead(trimmed);
    return value ? std::optional<double>(double(*value)) : std::nullopt;
}

Bounds BoundsFromFilter(const Filter& f)
{
    Bounds b;
    int64_t y = RangeFieldInt(f.yearFrom, true);
    int64_t m = RangeFieldInt(f.monthFrom, false);
    int64_t d = RangeFieldInt(f.dayFrom, false);
    // Any unset or zero part of the lower bound falls to its earliest value, so an empty from date
    // is day 1 of month 1 of year 1.
    if (y == 0)
        y = 1;
    if (m == 0)
        m = 1;
    if (d == 0)
        d = 1;
    b.fromDay = DayNumber(y, m, d);

    y = RangeFieldInt(f.yearTo, true);
    m = RangeFieldInt(f.monthTo, false);
    d = RangeFieldInt(f.dayTo, false);
    // An unset upper bound reaches to the end: year 9999, month 12, and the last day of the month
    // reached.
    if (y == 0)
        y = 9999;
    if (m == 0)
        m = 12;
    if (d == 0)
        d = Utils::DaysInMonth(y, m);
    b.toDay = DayNumber(y, m, d);

    b.fromSeconds = LocalSeconds(b.fromDay, 0, 0, 0);
    b.toSeconds = LocalSeconds(b.toDay, 23, 59, 59);
    return b;
}

Result Run(const Json::object& doc, const Filter& f)
{
    Result r;
    DateTexts from{f.dayFrom, f.monthFrom, f.yearFrom};
    DateTexts to{f.dayTo, f.monthTo, f.yearTo};
    // The from bound is checked first, so when both bounds are wrong, refusedBound is 1 and the
    // error is the from bound's. The checks may rewrite short years, but only in these copies.
    for (const auto& [bound, which] : {std::pair{&from, 1}, std::pair{&to, 2}}) {
        if (QString problem = RangeBoundCheck(*bound); !problem.isEmpty()) {
            r.ok = false;
            r.error = std::move(problem);
            r.refusedBound = which;
            return r;
        }
    }
    const Bounds bounds = BoundsFromFilter(f);
    // A nonzero reference date switches the date test from the row's day, month and year to its
    // date field in seconds.
    const bool byDate = f.referenceDate != 0;
    const char* sumKey = f.withVat ? "total" : "amount";

    // A failure discards what was gathered so far, so the result is either complete or empty with
    // its error.
    auto fail = [&r, &doc](std::string_view topic, std::string_view id, const char* key) {
        r.ok = false;
        r.error = AppLocalization::kAnalyticsRunFailed().arg(RowName(doc, topic, id), TopicLabel(Json::ToQString(topic)),
                                                             QString::fromLatin1(key));
        r.rows.clear();
        r.total = 0;
    };

    for (int t = 0; t < 4; ++t) {
        if (!f.topics[t])
            continue;
        const std::string_view topic = kRunTopics[t];
        const Json::object* items = Json::FindObject(doc, topic);
        if (!items)
            continue;
        for (const auto& kv : *items) {
            const Json::object* rowPtr = kv.value().if_object();
            if (!rowPtr)
                continue;
            const Json::object& row = *rowPtr;
            if (row.contains("converted"))
                continue;
            // Direction values below 2 keep only rows whose total passes the direction check; 2
            // and above take rows either way.
            if (f.direction < 2) {
                double total = 0;
                if (!RequiredDouble(row, "total", total)) {
                    fail(topic, kv.key(), "total");
                    return r;
                }
                if (!Quillmont::AccountDirectionMatches(total, f.direction))
                    continue;
            }
            // Staged 1 keeps only staged rows and 2 only unstaged ones; any other value skips the
            // test without reading stage.
            if (f.staged == 1 || f.staged == 2) {
                bool stage = false;
                if (!RequiredBool(row, "stage", stage)) {
                    fail(topic, kv.key(), "stage");
                    return r;
                }
                if (stage != (f.staged == 1))
                    continue;
            }
            if (!byDate) {
                int64_t y = 0, m = 0, d = 0;
                if (!RequiredInt(row, "day", d)) {
                    fail(topic, kv.key(), "day");
                    return r;
                }
                if (!RequiredInt(row, "month", m)) {
                    fail(topic, kv.key(), "month");
                    return r;
                }
                if (!RequiredInt(row, "year", y)) {
                    fail(topic, kv.key(), "year");
                    return r;
                }
                // A day past the month's end is pulled back to the month's last day, and a day of
                // 0 becomes 1; for example, day 31 of April 2024 counts as April 30.
                const int64_t length = Utils::DaysInMonth(y, m);
                if (length < d)
                    d = length;
                if (d == 0)
                    d = 1;
                const int64_t day = DayNumber(y, m, d);
                if (day < bounds.fromDay || day > bounds.toDay)
                    continue;
            } else {
                double date = 0;
                if (!RequiredDouble(row, "date", date)) {
                    fail(topic, kv.key(), "date");
                    return r;
                }
                // The test is written as a negated range check, so a date that is not a number,
                // such as NaN, is left out too.
                if (!(date >= bounds.fromSeconds && date <= bounds.toSeconds))
                    continue;
            }
            double value = 0;
            if (!RequiredDouble(row, sumKey, value)) {
                fail(topic, kv.key(), sumKey);
                return r;
            }
            Json::value copy(row); // deep copy: shares nothing with the document
            // The topic is stored in the copy, so rows from different topics can still be told
            // apart once merged.
            copy.as_object()["topic"] = topic;
            // The total sums the chosen key over the kept rows: total when VAT is included, amount
            // when it is not.
            r.total += value;
            r.rows.emplace_back(std::move(copy));
        }
    }
    return r;
}

QString TopicLabel(const QString& topic)
{
    if (topic == QLatin1String("actual"))
        return AppLocalization::kActualLabel();
    if (topic == QLatin1String("order"))
        return AppLocalization::kOrderLabel();
    if (topic == QLatin1String("prospect"))
        return AppLocalization::kProspectLabel();
    if (topic == QLatin1String("budget"))
        return AppLocalization::kBudgetLabel();
    return topic;
}

std::vector<RangeFault> RangeBoundFaults(DateTexts& bound)
{
    struct Field {
        QString* text;
        RangePart part;
        QString caption;
        int64_t hi;
        std::optional<int64_t> value;
    };
    // Fields are checked in the order year, month, day, so their faults come out in that order;
    // RangeBoundCheck reports the first.
    Field fields[3] = {{&bound.year, RangePart::Year, AppLocalization::kYEAR(), Utils::kYearLast, std::nullopt},
                       {&bound.month, RangePart::Month, AppLocalization::kMONTH(), 12, std::nullopt},
                       {&bound.day, RangePart::Day, AppLocalization::kDAY(), 31, std::nullopt}};
    std::vector<RangeFault> faults;
    for (Field& field : fields) {
        const bool year = field.part == RangePart::Year;
        const QString text = field.text->trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<double> v = RangeFieldValue(text, year);
        if (year && v == 0.0)
            continue; // a year of 0 leaves the bound open, like an empty field
        // A year that RangeFieldValue could read only as a whole number, because YearRead refused
        // it, is reported with the year reader's own message.
        if (year && !Utils::YearRead(text)) {
            faults.push_back({field.part, Utils::YearReadError(text)});
            continue;
        }
        // Each part must lie between 1 and its hi: 12 for months, 31 for days, and
        // Utils::kYearLast for years.
        if (!v || *v < 1 || *v > double(field.hi)) {
            faults.push_back({field.part, Utils::WholeNumberError(field.caption, text, 1, field.hi)});
            continue;
        }
        field.value = int64_t(*v);
        // A short year is written out as the year it stands for.
        if (year && field.value != Utils::WholeNumberRead(text))
            *field.text = QString::number(*field.value);
    }
    // The day is checked against its month only when all three parts are valid; for example, day
    // 31 of month 4 adds a DayOfMonth fault.
    if (fields[0].value && fields[1].value && fields[2].value
        && *fields[2].value > Utils::DaysInMonth(*fields[0].value, *fields[1].value))
        faults.push_back({RangePart::DayOfMonth, AppLocalization::kDayHasToBeAValueCompatibleWithSelectedMonth()});
    return faults;
}

QString RangeBoundCheck(DateTexts& bound)
{
    const std::vector<RangeFault> faults = RangeBoundFaults(bound);
    return faults.empty() ? QString() : faults.front().message;
}

DateStepResult DateStep(const DateTexts& current, bool forward)
{
    DateStepResult out;
    out.texts = current;
    const bool dayFilled = !current.day.isEmpty();
    const bool monthFilled = !current.month.isEmpty();
    const bool yearFilled = !current.year.isEmpty();
    // Nothing is stepped without a year, or with a day but no month; in those cases the texts come
    // back unchanged and no write flag is set.
    if (!yearFilled || (!monthFilled && dayFilled))
        return out;

    // Values are clamped to kStepLimit so that adding or subtracting one cannot overflow.
    auto read = [](const QString& s, bool year = false) { return Clamp(RangeFieldInt(s, year), kStepLimit); };
    if (dayFilled) { // and month, year
        int64_t d = read(current.day), m = read(current.month), y = read(current.year, true);
        Utils::StepDay(y, m, d, forward);
        out.writeDay = out.writeMonth = out.writeYear = true;
        out.texts.day = QString::number(d);
        out.texts.month = QString::number(m);
        out.texts.year = QString::number(y);
        return out;
    }
    if (monthFilled) {
        int64_t m = read(current.month), y = read(current.year, true);
        // Forward wraps any month past 12 into the next year; backward wraps
        // only a month that reaches 0 (a month of 14 steps back to 13).
        if (forward) {
            if (++m > 12) {
                m = 1;
                ++y;
            }
        } else if (--m == 0) {
            m = 12;
            --y;
        }
        out.writeMonth = out.writeYear = true;
        out.texts.month = QString::number(m);
        out.texts.year = QString::number(y);
        return out;
    }
    const int64_t y = read(current.year, true) + (forward ? 1 : -1);
    out.writeYear = true;
    out.texts.year = QString::number(y);
    return out;
}

} // namespace Analytics
