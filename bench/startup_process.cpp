// Start-up as the user sees it: a program started as a process of its own
// until it ends, the main program against a bare Qt program, alternately in
// the same run, in the current folder (the installation). Prints every
// round, the medians, their ratio, their peak resident memory and the
// machine's load. With SCRIPT_RUNNER and SCRIPT, also the peak resident
// memory and time of the script runner running that script (an empty one:
// what the runner costs before any work), alternated with the others.
//
//   zx_bench_startup_process ROUNDS PROGRAM PEER [SCRIPT_RUNNER SCRIPT]
//
// One unmeasured start of each comes first (the later-start state: the
// databases exist, the markers are written, the files are in the page cache).
// A start that does not end with exit code 0 stops the measure. Beside the
// wall time, the processor time (user + system) of each start: on a loaded
// machine the wall time mostly measures the wait for a processor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double wall = -1;  // ms from the spawn to the end; negative when it failed
    double cpu = 0;    // ms of processor time, user and system
    double rss = 0;    // peak resident memory, MiB
};

double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

Run timedRun(const std::string& program, const std::string& argument = {}) {
    std::string name = program, arg = argument;
    char* argv[] = {name.data(), arg.empty() ? nullptr : arg.data(), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, name.c_str(), nullptr, nullptr, argv, environ) != 0) return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    Run out;
    out.cpu = ms(usage.ru_utime) + ms(usage.ru_stime);
    out.rss = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        out.wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc != 4 && argc != 6) || std::atoi(argv[1]) < 1) {
        std::fputs("uso: zx_bench_startup_process RONDAS PROGRAMA PAR [EJECUTOR_DE_SCRIPTS SCRIPT]\n", stderr);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string program = argv[2], peer = argv[3];
    const std::string runner = argc == 6 ? argv[4] : "", script = argc == 6 ? argv[5] : "";
    for (const std::string& p : {program, peer})
        if (timedRun(p).wall < 0) {
            std::fprintf(stderr, "%s did not start and end cleanly\n", p.c_str());
            return 1;
        }
    if (!runner.empty() && timedRun(runner, script).wall < 0) {
        std::fprintf(stderr, "%s %s did not start and end cleanly\n", runner.c_str(), script.c_str());
        return 1;
    }
    std::printf("load before: %s\n", load().c_str());
    std::vector<double> ours, bare, oursCpu, bareCpu, oursRss, bareRss, runnerWall, runnerCpu, runnerRss;
    for (int i = 0; i < rounds; ++i) {
        // Alternating, the first of each pair changing every round.
        const bool oursFirst = i % 2 == 0;
        Run a = timedRun(oursFirst ? program : peer);
        Run b = timedRun(oursFirst ? peer : program);
        if (!oursFirst) std::swap(a, b);
        if (a.wall < 0 || b.wall < 0) {
            std::fprintf(stderr, "round %d: a start failed\n", i + 1);
            return 1;
        }
        ours.push_back(a.wall);
        bare.push_back(b.wall);
        oursCpu.push_back(a.cpu);
        bareCpu.push_back(b.cpu);
        oursRss.push_back(a.rss);
        bareRss.push_back(b.rss);
        std::printf("round %2d: program %8.1f ms (cpu %6.1f, %5.1f MiB)  bare Qt %7.1f ms (cpu %6.1f, %5.1f MiB)", i + 1,
                    a.wall, a.cpu, a.rss, b.wall, b.cpu, b.rss);
        if (!runner.empty()) {
            const Run r = timedRun(runner, script);
            if (r.wall < 0) {
                std::fprintf(stderr, "\nround %d: the script runner failed\n", i + 1);
                return 1;
            }
            runnerWall.push_back(r.wall);
            runnerCpu.push_back(r.cpu);
            runnerRss.push_back(r.rss);
            std::printf("  script runner %6.1f ms (cpu %6.1f, %5.1f MiB)", r.wall, r.cpu, r.rss);
        }
        std::printf("\n");
    }
    std::printf("load after:  %s\n", load().c_str());
    const double m = median(ours), p = median(bare);
    std::printf("median: program %.1f ms, bare Qt %.1f ms, ratio %.2f\n", m, p, m / p);
    const double mc = median(oursCpu), pc = median(bareCpu);
    std::printf("median cpu: program %.1f ms, bare Qt %.1f ms, ratio %.2f\n", mc, pc, mc / pc);
    const double mr = median(oursRss), pr = median(bareRss);
    std::printf("median peak memory: program %.1f MiB, bare Qt %.1f MiB, ratio %.2f\n", mr, pr, mr / pr);
    if (!runner.empty())
        std::printf("script runner on an empty script: median %.1f ms (cpu %.1f ms), peak memory %.1f MiB\n",
                    median(runnerWall), median(runnerCpu), median(runnerRss));
    return 0;
}
