// Every thread of the region prints b, and all of them count with the one
// shared i: the header comes once per thread, but the values that follow are
// lost, repeated or restarted by the other threads' counting. And each line
// is eleven printf calls: one call is never split, but the threads' calls
// interleave, so lines mix even where the counting does not go wrong.
#include <atomic>
#include <cstdio>

int main()
{
    int a[10], b[10], c[10];
    int i;

    for (i = 0; i < 10; i++) {
        a[i] = i + 1;
    }

#pragma omp parallel
    {
        // The counter of a work-shared loop is private to each thread.
#pragma omp for schedule(static)
        for (i = 0; i < 10; i++) {
            b[i] = a[i];
        }

        {
            // This is main's i, shared by the whole team. Each access is one
            // indivisible load or store, and the increment a load followed by
            // a store, so counts get lost but no value is ever torn.
            std::atomic_ref<int> shared_i(i);
            std::printf("\nb = ");
            shared_i.store(0, std::memory_order_relaxed);
            for (int at = shared_i.load(std::memory_order_relaxed); at < 10;
                 at = shared_i.load(std::memory_order_relaxed)) {
                std::printf("%3d", b[at]);
                shared_i.store(shared_i.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            }
        }

#pragma omp for schedule(static)
        for (i = 0; i < 10; i++) {
            c[i] = a[i] + 1;
        }
    }

    std::printf("\nc = ");
    for (i = 0; i < 10; i++) {
        std::printf("%3d", c[i]);
    }
    return 0;
}
