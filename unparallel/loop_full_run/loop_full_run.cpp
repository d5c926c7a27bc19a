// The loop of loop_early_leave without its early end: all ten iterations add
// k + 1 to the shared sum, which ends at 20 unless threads overwrite each
// other's updates. Nothing is printed.
#include <atomic>

// sum is shared by the whole team: each access is one indivisible load or
// store, never a read-modify-write, so updates can be lost but never torn.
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
    int sum = 0;
    int k = 1;
    int i;

#pragma omp parallel shared(sum, k)
    {
#pragma omp for
        for (i = 0; i < 10; i++) {
            store(sum, load(sum) + k + 1);
        }
    }
    return 0;
}
