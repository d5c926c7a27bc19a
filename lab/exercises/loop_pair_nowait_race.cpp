// Should print "b = " with 1 to 10 and then "c = " with 2 to 11.
// What goes wrong: both loops drop their barrier with nowait, so the thread
// that prints an array in the single construct can get there before the other
// threads have written their part of it, and such elements print as 0.
#include <cstdio>

int main()
{
    int a[10];
    int b[10] = {};
    int c[10] = {};
    int i;

    for (i = 0; i < 10; i++) {
        a[i] = i + 1;
    }

#pragma omp parallel
    {
#pragma omp for schedule(static) nowait
        for (i = 0; i < 10; i++) {
            b[i] = a[i];
        }
#pragma omp single
        {
            std::printf("\nb = ");
            for (i = 0; i < 10; i++) {
                std::printf("%3d", b[i]);
            }
        }
#pragma omp for schedule(static) nowait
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
