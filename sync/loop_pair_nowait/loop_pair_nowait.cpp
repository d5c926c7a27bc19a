// Loop C does not read b, so Loop B can drop its barrier: a thread that has
// done its part of b goes straight on to c. The end of the region still waits
// for both before main prints them.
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
#pragma omp for schedule(static) nowait
        for (i = 0; i < 10; i++) {
            b[i] = a[i];
        }
#pragma omp for schedule(static)
        for (i = 0; i < 10; i++) {
            c[i] = a[i] + 1;
        }
    }

    std::printf("\nb = ");
    for (i = 0; i < 10; i++) {
        std::printf("%3d", b[i]);
    }
    std::printf("\nc = ");
    for (i = 0; i < 10; i++) {
        std::printf("%3d", c[i]);
    }
    return 0;
}
