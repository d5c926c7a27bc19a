// As the partial sums with a critical section, but each thread's one addition
// into the shared total is an atomic update.
#include <cstdio>

#include <omp.h>

int main()
{
    int sum = 0;

#pragma omp parallel num_threads(4)
    {
        int tsum = 0;
#pragma omp for schedule(static) nowait
        for (int i = 0; i < 100; i++) {
            tsum += i;
        }
        std::printf(" thread=%d, tsum=%d.\n", omp_get_thread_num(), tsum);
#pragma omp atomic
        sum += tsum;
    }

    std::printf(" sum=%d.\n", sum);
    return 0;
}
