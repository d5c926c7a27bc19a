// Should print " total = 99000." for each of 10 trials: the team adds up
// 2000 numbers, 0 to 99 over and over, into one total guarded by a lock.
// What goes wrong: the even numbers are added with the lock held, but the odd
// ones on a path that never takes it, so an addition on that path can run
// beside another thread's and overwrite it, and the total comes out too small.
#include <cstdio>

#include <omp.h>

int numbers[2000];

int trial(omp_lock_t* lock)
{
    int total = 0;

#pragma omp parallel for
    for (int i = 0; i < 2000; i++) {
        if (numbers[i] % 2 == 0) {
            omp_set_lock(lock);
            total += numbers[i];
            omp_unset_lock(lock);
        } else {
            total += numbers[i];
        }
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
