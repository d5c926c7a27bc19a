// Should print "b = " with 1 to 10 and then "c = " with 2 to 11, each line
// whole (one b line per thread is fine, as long as each is whole).
// What goes wrong: every thread prints b, and all of them count with the one
// shared i, so one thread's reset sends the others back, counts get lost and
// the b lines come out garbled.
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
#pragma omp for schedule(static)
        for (i = 0; i < 10; i++) {
            b[i] = a[i];
        }

        std::printf("\nb = ");
        for (i = 0; i < 10; i++) {
            std::printf("%3d", b[i]);
        }

#pragma omp for schedule(static)
        for (i = 0; i < 10; i++) {
            c[i] = a[i] + 1;
        }
    }

    std::printf("\nc = ");
    for (i = 0; i < 10; i++) {
        std::printf("%3d", c[i]);
    }
    return 0;
}
