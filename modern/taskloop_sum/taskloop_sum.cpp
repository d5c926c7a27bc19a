// reduction_sum shares a sum among the team with a work-shared loop, and
// task_tree makes tasks one by one. taskloop (OpenMP 4.5) does both: one
// thread cuts a loop into tasks, and every thread of the team takes them as
// they come. grainsize(1000) gives each task at least 1000 and fewer than 2000
// iterations; reduction(+:sum) (OpenMP 5.0 for taskloop) adds the tasks'
// partial sums. The sum of 1 to 100000 is taken serially first, then so.
//
// Prints the serial sum and the taskloop's, 5000050000 both, then how many of
// the numbers each thread added, which varies from run to run (a thread may
// add none), and a last line that says the two sums agree.
#include <cstdio>
#include <vector>

#include <omp.h>

namespace {

constexpr long last = 100000;
constexpr int grain = 1000;

}  // namespace

int main()
{
    long long serial = 0;
    for (long n = 1; n <= last; n++) {
        serial += n;
    }
    std::printf("The sum of 1 to %ld, serially:           %lld\n", last, serial);

    std::vector<long> added(omp_get_max_threads(), 0);  // per thread: the numbers it added
    long long sum = 0;
    int team = 1;
#pragma omp parallel
    {
#pragma omp single
        {
            team = omp_get_num_threads();
            // This thread makes the tasks; the whole team, this one too, runs them.
#pragma omp taskloop grainsize(grain) reduction(+ : sum)
            for (long n = 1; n <= last; n++) {
                sum += n;
                added[omp_get_thread_num()]++;
            }
        }
    }
    std::printf("With taskloop grainsize(%d), %d threads: %lld\n", grain, team, sum);
    for (int t = 0; t < team; t++) {
        std::printf("  thread %d added %ld of the numbers.\n", t, added[t]);
    }
    std::printf(sum == serial ? "Both ways gave the same sum.\n" : "The sums differ.\n");
    return 0;
}
