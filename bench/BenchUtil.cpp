#include "BenchUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <sys/resource.h>

namespace Bench {

namespace {
volatile double g_sink = 0;
}

double TimeMs(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

int64_t ProcStatusBytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t len = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, len, field) == 0 && line.size() > len && line[len] == ':') {
            long long kb = 0;
            if (std::sscanf(line.c_str() + len + 1, "%lld", &kb) == 1)
                return int64_t(kb) * 1024;
        }
    }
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
    if (bytes >= 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f MiB", double(bytes) / (1024.0 * 1024.0));
    else
        std::snprintf(buf, sizeof buf, "%.1f KiB", double(bytes) / 1024.0);
    return buf;
}

} // namespace Bench
