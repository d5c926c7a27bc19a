// A loop whose body raises its bound from 10 to 15 at iteration 5. Run
// serially, the test reads the new bound and the loop runs fifteen times.
// Work-shared, each thread takes its block of iterations from the bound it
// read on entering the loop: a thread that read 10 keeps to ten iterations,
// but one that enters after the store of 15 takes its block out of fifteen,
// so an i can be missing, printed twice, or be 10 to 14. A work-shared loop
// whose bound changes inside it is not conforming OpenMP (every thread must
// see the same bounds); what it prints is no promise, and that is the lesson.
#include <atomic>
#include <cstdio>

// n is read by every thread and written by one, with nothing between them:
// each access is one indivisible load or store.
int load(int& variable)
{
    return std::atomic_ref<int>(variable).load(std::memory_order_relaxed);
}

void store(int& variable, int value)
{
    std::atomic_ref<int>(variable).store(value, std::memory_order_relaxed);
}

int main()
{
    int n;
    int i;

    std::printf("\n逐次開始.\n");
    n = 10;
    for (i = 0; i < n; i++) {
        if (i == 5) {
            n = 15;
        }
        std::printf("i=%d.\n", i);
    }

    std::printf("\n並列開始.\n");
    n = 10;
#pragma omp parallel shared(n)
    {
        // A work-shared loop computes its iterations from the bound once, on
        // entry, and its bound may not change inside it. So each thread reads
        // n here, once, and the loop runs to that copy: the body can still
        // write 15 to n, and a thread that enters after that write takes its
        // block out of 15 iterations. The loop has no schedule clause, so the
        // runtime's default applies; g++'s libgomp and clang's libomp both
        // make it static, with no chunk size, and then each thread's block
        // comes from its own count alone, so the threads can disagree on the
        // count: that is what this part shows.
        const int bound = load(n);
#pragma omp for
        for (i = 0; i < bound; i++) {
            if (i == 5) {
                store(n, 15);
            }
            std::printf("i=%d.\n", i);
        }
    }
    return 0;
}
