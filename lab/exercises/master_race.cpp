// Should print " thread=N, sum=4950." for every thread in each of 20 trials:
// one thread fills a table with 0 to 99, then every thread adds it up.
// What goes wrong: master lets only one thread fill the table, but it has no
// barrier at its end, so the other threads go straight on to add up a table
// that may still be empty or half filled, and their sums come out too small.
#include <cstdio>

#include <omp.h>

int table[100];

int main()
{
    for (int n = 0; n < 20; n++) {
        for (int i = 0; i < 100; i++) {
            table[i] = 0;
        }
#pragma omp parallel
        {
#pragma omp master
            for (int i = 0; i < 100; i++) {
                table[i] = i;
            }
            int sum = 0;
            for (int i = 0; i < 100; i++) {
                sum += table[i];
            }
            std::printf(" thread=%d, sum=%d.\n", omp_get_thread_num(), sum);
        }
    }
    return 0;
}
