// Row sums of a table with the column counter j shared by every thread of the
// work-shared row loop. The threads overwrite each other's j, so a row can
// lose columns or count one twice; 100000 trials report every wrong sum.
#include <atomic>
#include <cstdio>

// j is shared and nothing guards it: each access is one indivisible load or
// store, never a read-modify-write, so the race shows only in the sums.
int load(int& variable)
{
    return std::atomic_ref<int>(variable).load(std::memory_order_relaxed);
}

void store(int& variable, int value)
{
    std::atomic_ref<int>(variable).store(value, std::memory_order_relaxed);
}

void row_sum_trial()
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

    // j is declared outside the region, so every thread uses the same one.
#pragma omp parallel for num_threads(4)
    for (i = 0; i < 10; i++) {
        // for (j = 0; j < 10; j++) sum[i] += a[i][j]; with each test and each
        // step of j one load or store of the shared j.
        store(j, 0);
        for (;;) {
            const int v = load(j);
            if (v >= 10) {
                break;
            }
            sum[i] += a[i][v];
            store(j, v + 1);
            if (v + 1 >= 10) {
                break;
            }
        }
    }

    for (i = 0; i < 10; i++) {
        if (sum[i] != 45) {
            std::printf("sum[%d]=%d.\n", i, sum[i]);
        }
    }
}

int main()
{
    for (int trial = 0; trial < 100000; trial++) {
        row_sum_trial();
    }
    return 0;
}
