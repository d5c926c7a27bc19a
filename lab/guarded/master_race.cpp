// The guarded form of the master_race exercise: single in place of master,
// whose end is a barrier, so the team adds up the table once it is full.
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
#pragma omp single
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
