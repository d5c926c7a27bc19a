// The same row sums with the outer loop serial and the inner (column) loop
// work-shared: one region per row, and every thread of a region adds into the
// same sum[i] with nothing to guard it, so a row can end below 45. Nothing is
// printed.
#include <atomic>

// sum[i] is shared by the whole team: each access is one indivisible load or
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
    int a[10][10];
    int sum[10];
    int i;
    int j;

    for (i = 0; i < 10; i++) {
        sum[i] = 0;
    }
    for (i = 0; i < 10; i++) {
        for (j = 0; j < 10; j++) {
            a[i][j] = j;
        }
    }

    for (i = 0; i < 10; i++) {
        // i is shared and only read in the region.
#pragma omp parallel for
        for (j = 0; j < 10; j++) {
            store(sum[i], load(sum[i]) + a[i][j]);
        }
    }
    return 0;
}
