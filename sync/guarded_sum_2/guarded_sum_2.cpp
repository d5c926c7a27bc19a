// Each of four threads first adds its own share into a private partial sum;
// only the one addition per thread into the shared total is guarded by a
// critical section, four entries in all.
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
#pragma omp critical
        sum += tsum;
    }

    std::printf(" sum=%d.\n", sum);
    return 0;
}
