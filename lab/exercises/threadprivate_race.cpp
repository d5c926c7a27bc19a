// Should print " thread=N, sum=16688513." for every thread: each thread draws
// 1000 numbers from next_number(), whose sequence starts from the same seed
// for each thread, and adds them up.
// What goes wrong: the seed is a static variable of the function, one for the
// whole program, so the team shares it: the threads take numbers from one
// sequence and overwrite each other's seed, and their sums differ.
#include <cstdio>

#include <omp.h>

int next_number()
{
    static unsigned seed = 1;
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
