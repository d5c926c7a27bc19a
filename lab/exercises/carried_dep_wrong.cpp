// Should print nothing: every row of the table sums to 45 in each of 100000
// trials, and only a wrong row sum is printed, as "sum[i]=...".
// What goes wrong: the column counter j is declared outside the region, so the
// whole team shares it; the threads overwrite each other's j, and a row loses
// columns or counts one twice.
#include <cstdio>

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

#pragma omp parallel for
    for (i = 0; i < 10; i++) {
        for (j = 0; j < 10; j++) {
            sum[i] += a[i][j];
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
