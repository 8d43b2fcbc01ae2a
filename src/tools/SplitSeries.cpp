#include "tools/SplitSeries.h"

#include "data/Utils.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Tools {

namespace {

// The months of each increment but the day.
constexpr int64_t kStepMonths[5] = {12, 6, 3, 2, 1};

// Seconds from 1970 that the calendar of the platform reads (about the
// years -300000 to 300000); a stored "date" beyond is damaged.
constexpr double kMomentBound = 1e13;

// Far beyond any series: keeps the month count within an int.
constexpr int64_t kMonthsBound = 12 * 1'000'000;

bool Readable(double seconds) { return std::isfinite(seconds) && std::fabs(seconds) <= kMomentBound; }

QDateTime Moment(double seconds) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0))); }

// The local year of a moment; one beyond the calendar is told as the year
// it stands for, roughly, which is all a message needs.
int64_t MomentYear(double seconds)
{
    if (Readable(seconds))
        return Moment(seconds).date().year();
    const double years = std::clamp(seconds / 31556952.0, -1e12, 1e12);
    return 1970 + int64_t(std::floor(years));
}

bool YearTaken(int64_t year) { return year >= Utils::kYearFirst && year <= Utils::kYearLast; }

} // namespace

CashDate SplitStep(CashDate start, int64_t increment, int64_t steps)
{
    if (increment == 5)
        Utils::AddDays(start.year, start.month, start.day, steps);
    else if (increment >= 0 && increment <= 4)
        Utils::AddMonths(start.year, start.month, start.day, kStepMonths[increment] * steps);
    return start;
}

double SplitStepMoment(double startSeconds, int64_t increment, int64_t steps)
{
    if (!Readable(startSeconds) || increment < 0 || increment > 5)
        return startSeconds;
    QDateTime t = Moment(startSeconds);
    if (increment == 5)
        t = t.addDays(std::clamp<int64_t>(steps, -kMonthsBound * 31, kMonthsBound * 31));
    else
        t = t.addMonths(int(std::clamp<int64_t>(kStepMonths[increment] * steps, -kMonthsBound, kMonthsBound)));
    return t.isValid() ? double(t.toMSecsSinceEpoch()) / 1000.0 : startSeconds;
}

QString SplitSeriesProblem(const Json::object& row, int64_t increment, int64_t count)
{
    if (count < 2)
        return QString(); // no copy
    const CashDate start{Json::ReadInt(row, "year", 0), Json::ReadInt(row, "month", 0), Json::ReadInt(row, "day", 0)};
    const Json::value* stored = Json::Find(row, "date");
    const std::optional<double> seconds = stored ? Json::ToDouble(*stored) : std::nullopt;
    const double startSeconds = seconds ? *seconds : Utils::Now();
    // The series only moves forward: its first copy has its lowest years,
    // its last copy its highest.
    const int64_t highest[2] = {SplitStep(start, increment, count - 1).year,
                                MomentYear(SplitStepMoment(startSeconds, increment, count - 1))};
    const int64_t lowest[2] = {SplitStep(start, increment, 1).year,
                               MomentYear(SplitStepMoment(startSeconds, increment, 1))};
    for (const int64_t year : highest)
        if (year > Utils::kYearLast)
            return Utils::YearReadError(QString::number(year));
    for (const int64_t year : lowest)
        if (!YearTaken(year))
            return Utils::YearReadError(QString::number(year));
    return QString();
}

} // namespace Tools
