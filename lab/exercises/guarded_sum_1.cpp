// Should print one line per thread, " thread=N, sum=4950.", and then
// " sum=4950.": the threads add 0 to 99 into one total.
// What goes wrong: every addition is guarded, but each thread reads the total
// for its own line while other threads may still be adding, so a thread line
// can show a total below 4950.
#include <cstdio>

#include <omp.h>

int main()
{
    int sum = 0;

#pragma omp parallel
    {
#pragma omp for schedule(static) nowait
        for (int i = 0; i < 100; i++) {
#pragma omp critical
            sum += i;
        }
        std::printf(" thread=%d, sum=%d.\n", omp_get_thread_num(), sum);
    }

    std::printf(" sum=%d.\n", sum);
    return 0;
}
