// Never ends, and prints all the while: no thread leaves its loop.
#include <omp.h>

#include <cstdio>

int main()
{
#pragma omp parallel
    for (;;) {
        std::printf("%d 1 2 3 4 5 6 7 8 9\n", omp_get_thread_num());
    }
}
