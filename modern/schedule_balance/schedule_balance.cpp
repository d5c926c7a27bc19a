// static_chunk_plan and dynamic_chunk_plan (reference/) show which thread
// gets which iterations; here it is what that costs. Iteration i of this loop
// does i units of work, so the last iterations are the dear ones. The same
// loop runs under four schedules: static, whose last thread gets the dearest
// block and keeps the others waiting; static with chunks of 1, which deals the
// dear iterations round; dynamic with chunks of 4, where a free thread takes
// the next chunk; and guided, whose chunks shrink as the loop nears its end.
//
// Prints one line per schedule: its seconds (omp_get_wtime) and each thread's
// busy share, in thread order: the time it spent on its own iterations against
// the whole loop's time; the seconds and the shares vary from run to run and with the machine.
// The last line says that every schedule ran each iteration exactly once and
// that all four gave the same result.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <omp.h>

namespace {

constexpr int iterations = 400;
constexpr int steps_per_unit = 1000;

// i units of work whose result the compiler cannot foresee.
std::uint32_t work(int i)
{
    std::uint32_t x = static_cast<std::uint32_t>(i) + 1;
    for (long step = 0; step < static_cast<long>(i) * steps_per_unit; step++) {
        x = x * 1664525u + 1013904223u;
    }
    return x;
}

struct outcome {
    double seconds = 0;
    std::vector<double> busy;  // per thread: from the loop's start to the end of its last iteration
    std::vector<int> runs;     // per iteration: how many times it ran
    std::uint64_t result = 0;
};

// Runs one loop inside a region of the whole team and times it; `share_out`
// is the work-shared loop itself, with its schedule, calling `iteration` for
// each i. Its nowait lets each thread note when its own share was done.
template <class Loop>
outcome timed(Loop share_out)
{
    outcome got;
    got.runs.assign(iterations, 0);
    std::vector<std::uint32_t> values(iterations, 0);
    got.busy.assign(omp_get_max_threads(), 0.0);
    int team = 1;
    const double start = omp_get_wtime();
#pragma omp parallel
    {
        share_out([&](int i) {
            values[i] = work(i);
            got.runs[i]++;  // each iteration is one thread's alone
        });
        got.busy[omp_get_thread_num()] = omp_get_wtime() - start;
#pragma omp single nowait
        team = omp_get_num_threads();
    }
    got.seconds = omp_get_wtime() - start;
    got.busy.resize(team);
    for (const auto value : values) {
        got.result += value;
    }
    return got;
}

}  // namespace

int main()
{
    const char* const names[] = {"schedule(static)", "schedule(static, 1)", "schedule(dynamic, 4)", "schedule(guided)"};
    // The same loop four times, each under its schedule clause.
    const outcome outcomes[] = {timed([](auto iteration) {
#pragma omp for schedule(static) nowait
                                    for (int i = 0; i < iterations; i++) {
                                        iteration(i);
                                    }
                                }),
                                timed([](auto iteration) {
#pragma omp for schedule(static, 1) nowait
                                    for (int i = 0; i < iterations; i++) {
                                        iteration(i);
                                    }
                                }),
                                timed([](auto iteration) {
#pragma omp for schedule(dynamic, 4) nowait
                                    for (int i = 0; i < iterations; i++) {
                                        iteration(i);
                                    }
                                }),
                                timed([](auto iteration) {
#pragma omp for schedule(guided) nowait
                                    for (int i = 0; i < iterations; i++) {
                                        iteration(i);
                                    }
                                })};
    std::printf("A loop of %d iterations, iteration i doing i units of work, on %d threads.\n", iterations,
                omp_get_max_threads());
    std::printf("Busy share: each thread's time on its own iterations, against the loop's time.\n");
    bool every_once = true;
    bool same_result = true;
    std::uint64_t first_result = 0;
    for (int n = 0; n < 4; n++) {
        const outcome& got = outcomes[n];
        std::string shares;
        for (const double busy : got.busy) {
            char share[16];
            std::snprintf(share, sizeof share, " %.0f%%", 100.0 * busy / got.seconds);
            shares += share;
        }
        std::printf("%-21s %.4f s; busy share by thread:%s\n", names[n], got.seconds, shares.c_str());
        for (const int runs : got.runs) {
            every_once = every_once && runs == 1;
        }
        if (n == 0) {
            first_result = got.result;
        }
        same_result = same_result && got.result == first_result;
    }
    if (every_once && same_result) {
        std::printf("Every schedule ran each of the %d iterations exactly once, with the same result %llu.\n",
                    iterations, static_cast<unsigned long long>(first_result));
    } else {
        std::printf("A schedule ran an iteration more than once or not at all.\n");
    }
    return 0;
}
