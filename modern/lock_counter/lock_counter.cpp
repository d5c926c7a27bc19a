// guarded_sum_1 and indivisible_sum (sync/) guard one shared total with
// critical and with atomic. The runtime's lock routines are the third way:
// an omp_lock_t is a variable that the program makes, sets and unsets
// itself, so it can be kept beside the data it guards (one per element of a
// table, say) and handed to functions, where a critical section is tied to
// its block of code. The team counts to 100000 on one shared counter three
// times, once with each.
//
// Prints one line per way: the counter's total, 100000 every time, and the
// seconds (omp_get_wtime) that it took. The seconds measure contention: how
// many threads wait for the counter at once (the team size) and what else the
// machine runs, so they vary from run to run, and the order of the three ways
// can change with them. The team is started once, untimed, before the first
// way, so that no way pays for creating the threads.
#include <cstdio>

#include <omp.h>

namespace {

constexpr int increments = 100000;

// The team adds 1 to one shared counter `increments` times, each addition
// made by add_one, and the counter and the seconds are printed.
template <class Add>
void count_with(const char* way, Add add_one)
{
    int counter = 0;
    const double start = omp_get_wtime();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < increments; i++) {
        add_one(counter);
    }
    std::printf("%-22s counter=%d, %.4f s\n", way, counter, omp_get_wtime() - start);
}

}  // namespace

int main()
{
    // The runtime creates the team's threads at the first region and keeps
    // them for the next ones: start them here, outside the timings.
#pragma omp parallel
    {
    }

    omp_lock_t lock;
    omp_init_lock(&lock);
    count_with("omp_set_lock/unset:", [&lock](int& counter) {
        omp_set_lock(&lock);
        counter++;
        omp_unset_lock(&lock);
    });
    omp_destroy_lock(&lock);

    count_with("critical:", [](int& counter) {
#pragma omp critical
        counter++;
    });

    count_with("atomic:", [](int& counter) {
#pragma omp atomic
        counter++;
    });
    return 0;
}
