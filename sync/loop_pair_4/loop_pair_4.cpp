// One thread prints each array inside the region, in a single construct that
// follows the barrier of the loop filling the array.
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
        // Only the thread in the single construct touches the shared i.
#pragma omp single
        {
            std::printf("\nb = ");
            for (i = 0; i < 10; i++) {
                std::printf("%3d", b[i]);
            }
        }
#pragma omp for schedule(static)
        for (i = 0; i < 10; i++) {
            c[i] = a[i] + 1;
        }
#pragma omp single
        {
            std::printf("\nc = ");
            for (i = 0; i < 10; i++) {
                std::printf("%3d", c[i]);
            }
        }
    }
    return 0;
}
