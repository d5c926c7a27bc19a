// guarded_sum_2 and indivisible_sum (sync/) give each thread its own partial
// sum so that the threads no longer meet at one shared total. Own variables
// are not always enough: the processor's caches move memory in lines of 64
// bytes, and counters that sit side by side in one line are passed from one
// processor's cache to the next at every store, as if they were shared. Each
// thread here adds 1 to its own counter many times, once with the counters
// side by side in one cache line and once with each in a line of its own.
//
// Prints the team size, then one line per layout with the seconds it took
// (omp_get_wtime; they vary from run to run and with the machine, and the
// side-by-side layout is the slower one once two threads run at once) and the
// total, which is the team size times the count both times, then a last line
// that says so. A team of more than 16 threads spills the side-by-side
// counters into a second line.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include <omp.h>

namespace {

constexpr long increments = 5000000;
constexpr int most_threads = 256;
constexpr int line_bytes = 64;

// Side by side: sixteen counters to a 64-byte line.
struct alignas(line_bytes) side_by_side {
    std::int32_t value[most_threads];
};

// One counter to a line.
struct alignas(line_bytes) own_line {
    std::int32_t value;
};

// Each store is a real store to memory, not a register the compiler keeps:
// a relaxed load and store on the thread's own counter, which no other thread
// touches.
void count_up(std::int32_t& counter)
{
    std::atomic_ref<std::int32_t> at(counter);
    for (long n = 0; n < increments; n++) {
        at.store(at.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
}

side_by_side packed;
own_line padded[most_threads];

}  // namespace

int main()
{
    int team = 1;
    // Wakes the team once, so that neither timing counts the threads' start.
#pragma omp parallel
    {
#pragma omp single
        team = omp_get_num_threads();
    }
    if (team > most_threads) {
        team = most_threads;
    }
    std::printf("%d threads, each adding 1 to its own counter %ld times.\n", team, increments);

    double start = omp_get_wtime();
#pragma omp parallel num_threads(team)
    count_up(packed.value[omp_get_thread_num()]);
    const double packed_seconds = omp_get_wtime() - start;
    long packed_total = 0;
    for (int t = 0; t < team; t++) {
        packed_total += packed.value[t];
    }
    std::printf("Side by side in one cache line: %.4f s, total %ld\n", packed_seconds, packed_total);

    start = omp_get_wtime();
#pragma omp parallel num_threads(team)
    count_up(padded[omp_get_thread_num()].value);
    const double padded_seconds = omp_get_wtime() - start;
    long padded_total = 0;
    for (int t = 0; t < team; t++) {
        padded_total += padded[t].value;
    }
    std::printf("Each in a line of its own:      %.4f s, total %ld\n", padded_seconds, padded_total);

    if (packed_total == padded_total && packed_total == team * increments) {
        std::printf("Both layouts counted the same %ld.\n", packed_total);
    } else {
        std::printf("The totals differ: %ld and %ld.\n", packed_total, padded_total);
    }
    return 0;
}
