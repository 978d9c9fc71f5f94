// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmark programs share: their clocks, their summary of several
// rounds, and the display they draw on.

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace bench {

// Processor time of the whole process, every thread, to the nanosecond: for
// the benchmarks that time short stretches of work inside one process.
inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// User and system time of a resource-usage report, as getrusage and wait4
// give it: the clock for comparing this process with programs it runs.
inline double cpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// This process's user and system time so far.
inline double selfCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

// User and system time of the children this process has waited for.
inline double childrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return cpuSeconds(u);
}

// The middle of the rounds taken (the upper middle of an even count).
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Benchmarks run without a desktop; a platform chosen by the caller stands.
inline void useOffscreenUnlessSet()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace bench
