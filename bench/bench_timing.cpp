/*
 * Reads the clocks whose differences benchmarks report, picks the middle of their rounds, and
 * times a child program on the same steady clock.
 */
#include "bench/bench_timing.h"

#include <algorithm>
#include <chrono>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

double seconds_now() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Four values give index 2, the upper middle one.
    return values[values.size() / 2];
}

QuietRun run_quietly(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    // execv does not search PATH, so the first word must be a path to the program.
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const double start = seconds_now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        // Reached only when execv fails, so 127 becomes the run's status; _exit skips the exit
        // handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // Unlike getrusage with RUSAGE_CHILDREN, this gives the usage of the one child waited for.
    wait4(pid, &status, 0, &usage);
    QuietRun run;
    run.seconds = seconds_now() - start;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux counts ru_maxrss in kibibytes: 51200 becomes 50.
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}
