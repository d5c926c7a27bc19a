// The guarded form of the threadprivate_race exercise: threadprivate gives
// each thread a seed of its own, started at 1, so each draws the same numbers.
#include <cstdio>

#include <omp.h>

int next_number()
{
    static unsigned seed = 1;
#pragma omp threadprivate(seed)
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7fff);
}

int main()
{
#pragma omp parallel
    {
        int sum = 0;
        for (int k = 0; k < 1000; k++) {
            sum += next_number();
        }
        std::printf(" thread=%d, sum=%d.\n", omp_get_thread_num(), sum);
    }
    return 0;
}
