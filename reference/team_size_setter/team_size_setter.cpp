// omp_set_num_threads beside the num_threads clause: the number of lines each
// region prints is the size of its team.
#include <omp.h>

#include <cstdio>

int main()
{
    omp_set_num_threads(7);

    // Sized by the setting above: seven lines.
#pragma omp parallel
    std::printf("hello opemMP!\n");

    // The clause sizes this one region only: two lines.
#pragma omp parallel num_threads(2)
    std::printf("omp parallel num_threads(2)\n");

    return 0;
}
