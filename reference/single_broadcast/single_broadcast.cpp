// Values moving between threads: copyin fills every thread's threadprivate
// copies from the main thread's at the start of the region, and copyprivate
// hands the results of a single block to every thread at its end.
#include <omp.h>

#include <cstdio>

// Every thread has its own i and j; the serial part sees the main thread's.
int i = 0;
int j = 0;
#pragma omp threadprivate(i, j)

int main()
{
    i = 1;
    j = 2;

#pragma omp parallel num_threads(5) copyin(i, j)
    {
        std::printf("parallel1: i=%2d, j=%2d, thread#=%d/%d\n", i, j, omp_get_thread_num(), omp_get_num_threads());

        // No barrier before the block, so its line can come before the first
        // lines of other threads; the barrier at its end comes after the copy.
#pragma omp single copyprivate(i, j)
        {
            i = 11;
            j = 12;
            std::printf("single: i=%2d, j=%2d, thread#=%d/%d\n", i, j, omp_get_thread_num(), omp_get_num_threads());
        }

        std::printf("parallel2: i=%2d, j=%2d, thread#=%d/%d\n", i, j, omp_get_thread_num(), omp_get_num_threads());
    }

    // The main thread's copies got the single's values too.
    std::printf("最後の, i=%2d, j=%2d\n", i, j);
    return 0;
}
