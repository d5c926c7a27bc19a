// The speed programs of sound/ and image/ count clock cycles of one thread.
// omp_get_wtime gives seconds of wall-clock time, the same for every thread,
// which is what a speed-up is measured in. Two loops run at team sizes 1, 2,
// 4, 8, ... up to the processors this program may use (and that count itself
// when it is no power of two):
//   memory-bound:  b[i] = 2 a[i] + 1 over two 32 MiB arrays, little work per
//                  byte, so memory bandwidth sets the pace (the memory wall);
//   compute-bound: a long chain of integer arithmetic per element, on
//                  registers only, so each added processor can add speed.
//
// Prints one line per team size: the threads it got, each loop's seconds and
// its speed-up over the team of one; then whether both loops gave the same
// results at every size (they always do). The seconds and speed-ups vary
// from run to run and from machine to machine; so does the number of lines.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <omp.h>

namespace {

constexpr int elements = 1 << 22;  // doubles per array: 32 MiB
constexpr int memory_passes = 4;
constexpr int compute_elements = 1 << 14;
constexpr int compute_steps = 2000;  // arithmetic steps per element

struct timing {
    int team = 0;
    double memory_seconds = 0;
    double compute_seconds = 0;
    double memory_check = 0;
    std::uint64_t compute_check = 0;
};

timing run_loops(int team, std::vector<double>& a, std::vector<double>& b)
{
    timing result;
    double start = omp_get_wtime();
#pragma omp parallel num_threads(team)
    {
#pragma omp single
        result.team = omp_get_num_threads();
        for (int pass = 0; pass < memory_passes; pass++) {
#pragma omp for schedule(static)
            for (int i = 0; i < elements; i++) {
                b[i] = 2.0 * a[i] + 1.0;
            }
        }
    }
    result.memory_seconds = omp_get_wtime() - start;
    result.memory_check = b[elements - 1];

    std::uint64_t total = 0;
    start = omp_get_wtime();
#pragma omp parallel for num_threads(team) schedule(static) reduction(+ : total)
    for (int i = 0; i < compute_elements; i++) {
        std::uint64_t x = static_cast<std::uint64_t>(i);
        for (int step = 0; step < compute_steps; step++) {
            x = x * 6364136223846793005u + 1442695040888963407u;
            x ^= x >> 29;
        }
        total += x;
    }
    result.compute_seconds = omp_get_wtime() - start;
    result.compute_check = total;
    return result;
}

}  // namespace

int main()
{
    const int processors = omp_get_num_procs();
    std::vector<int> teams;
    for (int team = 1; team < processors; team *= 2) {
        teams.push_back(team);
    }
    teams.push_back(processors);

    // Written once before anything is timed, so that no team size pays for
    // the page faults of the first touch.
    std::vector<double> a(elements), b(elements);
#pragma omp parallel for num_threads(processors) schedule(static)
    for (int i = 0; i < elements; i++) {
        a[i] = i % 1000;
        b[i] = 0;
    }

    std::printf("%d processors. Seconds from omp_get_wtime, speed-up over one thread:\n", processors);
    std::printf("  team   memory-bound  speed-up   compute-bound  speed-up\n");
    timing first;
    bool same = true;
    for (const int team : teams) {
        const timing t = run_loops(team, a, b);
        if (team == 1) {
            first = t;
        }
        same = same && t.memory_check == first.memory_check && t.compute_check == first.compute_check;
        std::printf("  %4d   %10.4f s  %7.2f x  %11.4f s  %7.2f x\n", t.team, t.memory_seconds,
                    first.memory_seconds / t.memory_seconds, t.compute_seconds,
                    first.compute_seconds / t.compute_seconds);
    }
    std::printf(same ? "Both loops gave the same results at every team size.\n"
                     : "The loops gave different results at different team sizes!\n");
    return 0;
}
