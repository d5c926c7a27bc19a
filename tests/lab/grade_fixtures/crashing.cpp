// Crashes: every thread but the first writes through a null pointer.
#include <omp.h>

#include <cstdio>

int main()
{
    int first = 0;
    int* volatile where[2] = {&first, nullptr};
#pragma omp parallel
    *where[omp_get_thread_num() == 0 ? 0 : 1] = 1;
    std::printf("0 1 2 3 4 5 6 7 8 9\n");
    return 0;
}
