// The neighbour update a[i] = a[i] + a[i+1] as a work-shared loop. The last
// iteration of a thread's block reads the first element of the next block,
// which the next thread may already have overwritten. Built a second time
// without OpenMP support, the same loop runs serially and prints the
// reference result.
#include <atomic>
#include <cstdio>

// The elements at block boundaries are read by one thread and written by
// another with nothing between them: each access is one indivisible load or
// store, so a stale or fresh value can be read, but never a torn one.
int load(int& element)
{
    return std::atomic_ref<int>(element).load(std::memory_order_relaxed);
}

void store(int& element, int value)
{
    std::atomic_ref<int>(element).store(value, std::memory_order_relaxed);
}

int main()
{
    int a[10];
    int i;

    for (i = 0; i < 10; i++) {
        a[i] = i;
    }
    for (i = 0; i < 10; i++) {
        std::printf("%3d ", a[i]);
    }

#pragma omp parallel for num_threads(4)
    for (i = 0; i < 9; i++) {
        store(a[i], load(a[i]) + load(a[i + 1]));
    }

    std::printf("\n");
    for (i = 0; i < 10; i++) {
        std::printf("%3d ", a[i]);
    }
    return 0;
}
