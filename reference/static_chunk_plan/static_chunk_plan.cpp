// schedule(static, 1) and schedule(static, 3) on the same ten-iteration loop:
// chunk c of the given size goes to thread c mod 4, so the record of which
// thread ran which iteration is the same on every run.
#include <omp.h>

#include <cstdio>

int main()
{
    int i;
    int owner[10];  // owner[k]: the thread that ran iteration k of the last loop

#pragma omp parallel num_threads(4) shared(i, owner)
    {
#pragma omp single
        std::printf("\nschedule(static, 1)\n");

        // The for construct gives every thread its own i.
#pragma omp for schedule(static, 1)
        for (i = 0; i < 10; i++) {
            owner[i] = omp_get_thread_num();
        }

        // After the loop's barrier every element is written; the shared i is
        // used by this one thread only.
#pragma omp single
        for (i = 0; i < 10; i++) {
            std::printf(" thread_num=%d\n", owner[i]);
        }

        // The barrier of the printing single keeps the next loop from
        // overwriting owner while it is printed.
#pragma omp single
        std::printf("\nschedule(static, 3)\n");

#pragma omp for schedule(static, 3)
        for (i = 0; i < 10; i++) {
            owner[i] = omp_get_thread_num();
        }

#pragma omp single
        for (i = 0; i < 10; i++) {
            std::printf(" thread_num=%d\n", owner[i]);
        }
    }
    return 0;
}
