#pragma once

// Puts a figure beside its limit in the same run: the measured loop is timed, the limit is
// timed right after it on the same data, and both go out as counters with their ratio.
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wm::bench {

// Seconds per run of `work`, over `runs` runs.
template <typename Work> double secondsPerRun(int runs, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

// Runs the benchmark loop on `work`, then times `limit` as often (at least three times), and
// reports "limit_ms" and "ratio" (the figure over its limit).
template <typename Work, typename Limit>
void runBesideLimit(benchmark::State &state, Work work, Limit limit)
{
    const auto start = std::chrono::steady_clock::now();
    std::int64_t runs = 0;
    for (auto _ : state) {
        work();
        ++runs;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        double(runs);
    const double limitSeconds = secondsPerRun(int(std::max<std::int64_t>(runs, 3)), limit);
    state.counters["limit_ms"] = limitSeconds * 1000.0;
    state.counters["ratio"] = seconds / limitSeconds;
}

// The resident memory `work` adds at its peak, in bytes, or -1 when `work` returns false. Runs
// in a child process, whose high-water mark (getrusage) starts at the memory it shares with
// this one when forked; data prepared before the call counts as already held.
template <typename Work> double peakResidentBytesAddedBy(Work work)
{
    const auto maxResidentKiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        const long before = maxResidentKiB();
        const bool ok = work();
        const double added = ok ? double(maxResidentKiB() - before) * 1024.0 : -1.0;
        (void)!write(pipeEnds[1], &added, sizeof added);
        _exit(0);
    }
    close(pipeEnds[1]);
    double added = -1;
    if (read(pipeEnds[0], &added, sizeof added) != sizeof added)
        added = -1;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return added;
}

} // namespace wm::bench
