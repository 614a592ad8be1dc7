#pragma once

// Puts a figure beside its limit in the same run: each timed run of the figure has a run of the
// limit on the same data beside it, and both go out as counters with their ratio.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wm::bench {

// Wall, thread-CPU and process-CPU (all threads) seconds of one run of `work`.
struct RunTime {
    double wall = 0;
    double cpu = 0;
    double processCpu = 0;
};

template <typename Work> RunTime timeOneRun(Work &work)
{
    const auto cpuNow = [](clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuNow(CLOCK_THREAD_CPUTIME_ID);
    const double processStart = cpuNow(CLOCK_PROCESS_CPUTIME_ID);
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            cpuNow(CLOCK_THREAD_CPUTIME_ID) - cpuStart,
            cpuNow(CLOCK_PROCESS_CPUTIME_ID) - processStart};
}

// Runs the benchmark loop on `work` with a run of `limit` on the same data beside every run
// (untimed by the loop, in alternating order so neither always finds the caches warmed by the
// other, and both see the same load on a busy machine), and reports "limit_ms" (wall), "ratio"
// (the figure over its limit, wall time), "cpu_ratio" (the same on the thread's CPU time, which
// waiting for a processor does not inflate) and "median_ratio" (the median of the ratios of
// neighbouring runs), and "all_cpu_ms" and "all_cpu_ratio" for the CPU time of all threads of
// the process. With `threadCpu` false the work runs partly on other threads, and only
// the wall-time ratios are reported. `between`, when given, runs after every pair, outside both
// timings (clean-up, or a reference measured on its own).
template <typename Work, typename Limit>
void runBesideLimit(benchmark::State &state, Work work, Limit limit, bool threadCpu = true,
                    const std::function<void()> &between = {})
{
    RunTime workTotal, limitTotal;
    std::vector<double> pairRatios;
    bool limitFirst = false;
    for (auto _ : state) {
        RunTime limitTime;
        if (limitFirst) {
            state.PauseTiming();
            limitTime = timeOneRun(limit);
            state.ResumeTiming();
        }
        const RunTime workTime = timeOneRun(work);
        if (!limitFirst) {
            state.PauseTiming();
            limitTime = timeOneRun(limit);
            state.ResumeTiming();
        }
        limitFirst = !limitFirst;
        workTotal.wall += workTime.wall;
        workTotal.cpu += workTime.cpu;
        workTotal.processCpu += workTime.processCpu;
        limitTotal.wall += limitTime.wall;
        limitTotal.cpu += limitTime.cpu;
        limitTotal.processCpu += limitTime.processCpu;
        pairRatios.push_back(workTime.wall / limitTime.wall);
        if (between) {
            state.PauseTiming();
            between();
            state.ResumeTiming();
        }
    }
    const double runs = double(pairRatios.size());
    std::sort(pairRatios.begin(), pairRatios.end());
    state.counters["limit_ms"] = limitTotal.wall / runs * 1000.0;
    state.counters["ratio"] = workTotal.wall / limitTotal.wall;
    state.counters["median_ratio"] = pairRatios[pairRatios.size() / 2];
    // The CPU time of every thread of the process, which work spread over threads adds up in.
    state.counters["all_cpu_ms"] = workTotal.processCpu / runs * 1000.0;
    state.counters["all_cpu_ratio"] = workTotal.processCpu / limitTotal.processCpu;
    if (threadCpu) {
        state.counters["cpu_ms"] = workTotal.cpu / runs * 1000.0;
        state.counters["limit_cpu_ms"] = limitTotal.cpu / runs * 1000.0;
        state.counters["cpu_ratio"] = workTotal.cpu / limitTotal.cpu;
    }
}

// The resident memory `work` adds at its peak, in bytes, or -1 when `work` returns false or the
// peak cannot be read. Runs in a child process: free memory the allocator keeps from earlier
// runs goes back to the system first (else `work` would reuse pages already resident and look
// smaller than it is), the kernel's high-water mark is reset to the memory held now (data
// prepared before the call counts as held), and the mark is read after `work`.
template <typename Work> double peakResidentBytesAddedBy(Work work)
{
    // "VmRSS" or "VmHWM" of this process, in bytes; -1 when unreadable.
    const auto statusBytes = [](const char *field) {
        FILE *status = std::fopen("/proc/self/status", "r");
        if (!status)
            return -1.0;
        char line[256];
        double bytes = -1;
        const size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, field, length) == 0 && line[length] == ':')
                bytes = std::atof(line + length + 1) * 1024.0;
        }
        std::fclose(status);
        return bytes;
    };
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        malloc_trim(0);
        FILE *clear = std::fopen("/proc/self/clear_refs", "w");
        const bool reset = clear && std::fputs("5", clear) >= 0 && std::fclose(clear) == 0;
        const double before = statusBytes("VmRSS");
        const bool ok = work();
        const double peak = statusBytes("VmHWM");
        const double added = ok && reset && before >= 0 && peak >= before ? peak - before : -1.0;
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
