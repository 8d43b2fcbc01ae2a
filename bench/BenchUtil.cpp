/*
 * Times callables with the steady clock, reduces repeated runs to medians, reads memory and
 * page-fault figures of the process, and prints one fixed-width table line per figure. Measure
 * warms up, alternates op and floor, and hands both medians to Print, which turns them into a
 * ratio; PrintLine then checks that ratio against the Target. Every line whose target ratio is
 * above 0 folds its outcome into one process-wide flag, so AllMet only answers for lines already
 * printed.
 */
#include "BenchUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <sys/resource.h>

namespace Bench {

namespace {
// Volatile, so every store in Consume really happens and work whose result is added here cannot be
// dropped.
volatile double g_sink = 0;
// Starts true and is only ever combined with && in PrintLine, so one missed target keeps it false
// for the rest of the process.
bool g_allMet = true;
} // namespace

double TimeMs(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v)
{
    // An empty list gives 0, which Print treats as no floor (ratio 0).
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // An even count averages the two middle values: {1, 2, 3, 10} gives (2 + 3) / 2 = 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

int64_t ProcStatusBytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t len = std::strlen(field);
    while (std::getline(in, line)) {
        // The name must be followed directly by a colon, so a field that merely starts with the
        // same letters does not match.
        if (line.compare(0, len, field) == 0 && line.size() > len && line[len] == ':') {
            long long kb = 0;
            // The number after the colon is taken as kilobytes; sscanf skips the leading spaces.
            if (std::sscanf(line.c_str() + len + 1, "%lld", &kb) == 1)
                return int64_t(kb) * 1024;
        }
    }
    // Reached when the file cannot be read or the field is absent; FormatBytes shows this as
    // "n/a".
    return -1;
}

int64_t MinorFaults()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return int64_t(u.ru_minflt);
}

void Consume(double v) { g_sink = g_sink + v; }

std::string FormatBytes(int64_t bytes)
{
    char buf[64];
    if (bytes < 0)
        return "n/a";
    // 1 MiB and above in MiB, otherwise KiB, one decimal: 1572864 gives "1.5 MiB", 512 gives "0.5
    // KiB".
    if (bytes >= 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f MiB", double(bytes) / (1024.0 * 1024.0));
    else
        std::snprintf(buf, sizeof buf, "%.1f KiB", double(bytes) / 1024.0);
    return buf;
}

void PrintHeader()
{
    std::printf("%-8s  %-36s %11s %11s  %-36s %7s %12s  %s\n", "rows", "operation", "median ms", "floor ms",
                "floor", "ratio", "target", "result");
}

namespace {

std::string TargetText(Target t)
{
    // A ratio of 0 or below means no target; the column shows "-".
    if (t.ratio <= 0)
        return "-";
    char buf[48];
    if (t.limitMs > 0)
        std::snprintf(buf, sizeof buf, "%.1fx, %.0fms", t.ratio, t.limitMs);
    else
        std::snprintf(buf, sizeof buf, "%.1fx", t.ratio);
    return buf;
}

// One line of the table; with a target, whether it was met (and
// remembered for AllMet()).
void PrintLine(std::size_t rows, const std::string& operation, const std::string& value,
               const std::string& floorValue, const std::string& floor, double ratio, Target target, bool met)
{
    std::printf("%-8zu  %-36s %11s %11s  %-36s %6.2fx %12s", rows, operation.c_str(), value.c_str(),
                floorValue.c_str(), floor.c_str(), ratio, TargetText(target).c_str());
    // Lines without a target print neither "ok" nor "MISSED" and leave the flag alone.
    if (target.ratio > 0) {
        g_allMet = g_allMet && met;
        std::printf("  %s", met ? "ok" : "MISSED");
    }
    std::printf("\n");
    // Flushed per line, so finished lines are shown even if a later step ends the process with
    // exit.
    std::fflush(stdout);
}

std::string Milliseconds(double ms)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", ms);
    return buf;
}

} // namespace

void PrintText(std::size_t rows, const std::string& operation, const std::string& value,
               const std::string& floorValue, const std::string& floor, double ratio, Target target)
{
    // A ratio of 0 (the figure could not be taken) fails, because met needs a ratio above 0.
    PrintLine(rows, operation, value, floorValue, floor, ratio, target, ratio > 0 && ratio <= target.ratio);
}

void Print(std::size_t rows, const std::string& operation, double ms, double floorMs, const std::string& floor,
           Target target)
{
    // A floor of 0 ms gives ratio 0. Example: 6 ms against a 2 ms floor is 3.0, which meets {3.0,
    // 50} since 6 <= 50.
    const double ratio = floorMs > 0 ? ms / floorMs : 0;
    PrintLine(rows, operation, Milliseconds(ms), Milliseconds(floorMs), floor, ratio, target,
              ratio <= target.ratio && (target.limitMs <= 0 || ms <= target.limitMs));
}

bool AllMet() { return g_allMet; }

void Measure(std::size_t rows, const std::string& operation, int runs, const std::function<void()>& op,
             const std::string& floorName, const std::function<void()>& floor, Target target,
             const std::function<void()>& prepare)
{
    std::vector<double> a, b;
    // Warm-up: first-touch costs belong to neither side.
    if (prepare)
        prepare();
    op();
    floor();
    for (int i = 0; i < runs; ++i) {
        // Per run the floor is timed first, then prepare runs untimed, so op always starts from
        // the state prepare leaves.
        b.push_back(TimeMs(floor));
        if (prepare)
            prepare();
        a.push_back(TimeMs(op));
    }
    Print(rows, operation, Median(a), Median(b), floorName, target);
}

} // namespace Bench
