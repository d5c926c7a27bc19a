// guarded_sum_1 and indivisible_sum (sync/) guard one shared total with
// critical and with atomic. The runtime's lock routines are the third way:
// an omp_lock_t is a variable that the program makes, sets and unsets
// itself, so it can be kept beside the data it guards (one per element of a
// table, say) and handed to functions, where a critical section is tied to
// its block of code. The team counts to 100000 on one shared counter three
// times, once with each.
//
// Prints one line per way: the counter's total, 100000 every time, and the
// seconds (omp_get_wtime) that it took, which vary from run to run, with the
// team size and with the machine.
#include <cstdio>

#include <omp.h>

namespace {

constexpr int increments = 100000;

void report(const char* way, int counter, double seconds)
{
    std::printf("%-22s counter=%d, %.4f s\n", way, counter, seconds);
}

}  // namespace

int main()
{
    omp_lock_t lock;
    omp_init_lock(&lock);
    int counter = 0;
    double start = omp_get_wtime();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < increments; i++) {
        omp_set_lock(&lock);
        counter++;
        omp_unset_lock(&lock);
    }
    report("omp_set_lock/unset:", counter, omp_get_wtime() - start);
    omp_destroy_lock(&lock);

    counter = 0;
    start = omp_get_wtime();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < increments; i++) {
#pragma omp critical
        counter++;
    }
    report("critical:", counter, omp_get_wtime() - start);

    counter = 0;
    start = omp_get_wtime();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < increments; i++) {
#pragma omp atomic
        counter++;
    }
    report("atomic:", counter, omp_get_wtime() - start);
    return 0;
}
