// The guarded form of the lock_race exercise: the lock is taken around the
// whole test, so every addition, on either path, runs with it held.
#include <cstdio>

#include <omp.h>

int numbers[2000];

int trial(omp_lock_t* lock)
{
    int total = 0;

#pragma omp parallel for
    for (int i = 0; i < 2000; i++) {
        omp_set_lock(lock);
        if (numbers[i] % 2 == 0) {
            total += numbers[i];
        } else {
            total += numbers[i];
        }
        omp_unset_lock(lock);
    }
    return total;
}

int main()
{
    omp_lock_t lock;
    omp_init_lock(&lock);
    for (int i = 0; i < 2000; i++) {
        numbers[i] = i % 100;
    }
    for (int n = 0; n < 10; n++) {
        std::printf(" total = %d.\n", trial(&lock));
    }
    omp_destroy_lock(&lock);
    return 0;
}
