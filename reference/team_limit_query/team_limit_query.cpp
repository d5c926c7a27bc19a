// omp_get_max_threads, the size the next region without a num_threads clause
// would get: in the serial part before and after omp_set_num_threads, and
// inside two regions.
#include <omp.h>

#include <cstdio>

int main()
{
    // The runtime's default team size, as a rule one thread per processor.
    std::printf("max threads=%d\n", omp_get_max_threads());

    omp_set_num_threads(7);
    std::printf("max threads=%d\n", omp_get_max_threads());

#pragma omp parallel
    {
#pragma omp single
        std::printf("max threads=%d\n", omp_get_max_threads());
    }

    // The clause sizes this team only; the value reported stays 7.
#pragma omp parallel num_threads(2)
    {
#pragma omp single
        std::printf("max threads=%d\n", omp_get_max_threads());
    }

    return 0;
}
