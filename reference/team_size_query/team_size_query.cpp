// omp_get_num_threads inside regions of three team sizes. The three regions
// have the same body; only the way their team is sized differs.
#include <omp.h>

#include <cstdio>

int main()
{
    omp_set_num_threads(7);

#pragma omp parallel
    {
#pragma omp single
        std::printf("スレッド数=%d\n", omp_get_num_threads());
    }

    // The clause sizes this region only and leaves the setting of 7 alone.
#pragma omp parallel num_threads(2)
    {
#pragma omp single
        std::printf("スレッド数=%d\n", omp_get_num_threads());
    }

    omp_set_num_threads(5);

#pragma omp parallel
    {
#pragma omp single
        std::printf("スレッド数=%d\n", omp_get_num_threads());
    }

    return 0;
}
