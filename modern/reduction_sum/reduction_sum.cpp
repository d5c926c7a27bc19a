// guarded_sum_1 (sync/) takes its total right only by entering a critical
// section for every one of its 100 additions. Here reduction(+:sum) gives
// each thread its own sum, starting at 0, and adds the copies into the shared
// one when the region ends: no critical section, no atomic, and 4950.
//
// Prints one line per thread of the default team, " thread=<n>, partial
// sum=<its copy>.", then " sum=4950.". The thread lines come in any order,
// and their partial sums depend on the team size (each thread sums its own
// block of i); the last line is the same on every run.
#include <cstdio>

#include <omp.h>

int main()
{
    int sum = 0;

#pragma omp parallel reduction(+ : sum)
    {
        // Inside the region, sum names this thread's own copy.
#pragma omp for schedule(static)
        for (int i = 0; i < 100; i++) {
            sum += i;
        }
        std::printf(" thread=%d, partial sum=%d.\n", omp_get_thread_num(), sum);
    }

    // The copies were added into the shared sum at the end of the region.
    std::printf(" sum=%d.\n", sum);
    return 0;
}
