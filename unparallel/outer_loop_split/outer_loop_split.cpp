// Row sums of a table with the outer (row) loop work-shared: each thread sums
// whole rows into elements of sum that no other thread touches, so every row
// ends at 45. Nothing is printed; the lesson lies in which loop is shared.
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

#pragma omp parallel for private(j)
    for (i = 0; i < 10; i++) {
        for (j = 0; j < 10; j++) {
            sum[i] += a[i][j];
        }
    }
    return 0;
}
