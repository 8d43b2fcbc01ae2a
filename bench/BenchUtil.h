// Small helpers of the benchmark program: timing, medians, memory figures.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Bench {

// Wall-clock milliseconds of one call.
double TimeMs(const std::function<void()>& f);
double Median(std::vector<double> v);

// A field of /proc/self/status ("VmHWM", "VmRSS", ...) in bytes; -1 when
// unavailable.
int64_t ProcStatusBytes(const char* field);

// Minor page faults of this process so far.
int64_t MinorFaults();

// Keeps the compiler from dropping a computation whose result is unused.
void Consume(double v);

std::string FormatBytes(int64_t bytes);

// ---------------------------------------------------------------- report

// What a figure must meet: at most ratio times its floor and, when limitMs
// is above 0, at most limitMs milliseconds. A ratio of 0: shown for scale.
struct Target {
    double ratio = 0;
    double limitMs = 0;
};

void PrintHeader();
// One line of the table; a missed target is remembered for AllMet().
void Print(std::size_t rows, const std::string& operation, double ms, double floorMs, const std::string& floor,
           Target target);
// A line without a timed floor (memory figures and the like); ratio 0 when
// the figure could not be taken (a target is then missed).
void PrintText(std::size_t rows, const std::string& operation, const std::string& value,
               const std::string& floorValue, const std::string& floor, double ratio, Target target);
bool AllMet();

// Runs op and floor alternately, runs times each (prepare, untimed, before
// each run of op), and prints the medians.
void Measure(std::size_t rows, const std::string& operation, int runs, const std::function<void()>& op,
             const std::string& floorName, const std::function<void()>& floor, Target target,
             const std::function<void()>& prepare = {});

} // namespace Bench
