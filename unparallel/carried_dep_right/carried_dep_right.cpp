// Row sums of a table with the column counter j private to each thread of
// the work-shared row loop: every row sums to 45 and nothing is reported in
// any of the 100000 trials.
#include <cstdio>

void row_sum_trial()
{
    int a[10][10];
    int sum[10];
    int i;

    for (i = 0; i < 10; i++) {
        sum[i] = 0;
    }
    for (i = 0; i < 10; i++) {
        for (int c = 0; c < 10; c++) {
            a[i][c] = c;
        }
    }

#pragma omp parallel for num_threads(4)
    for (i = 0; i < 10; i++) {
        // Declared inside the loop body, so each thread has its own.
        int j;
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
