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

} // namespace Bench
