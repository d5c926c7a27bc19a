// omp_in_parallel before, inside and after a parallel region.
#include <omp.h>

#include <cstdio>

int main()
{
    std::printf("逐次部分: omp_in_parallel()=%d\n", omp_in_parallel());

#pragma omp parallel num_threads(2)
    {
        // Thread 0 alone prints; master has no barrier.
#pragma omp master
        std::printf("並列リージョン: omp_in_parallel()=%d\n", omp_in_parallel());
    }

    std::printf("逐次部分: omp_in_parallel()=%d\n", omp_in_parallel());
    return 0;
}
