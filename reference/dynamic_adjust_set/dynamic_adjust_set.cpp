// A region started after omp_set_dynamic has enabled dynamic adjustment: the
// runtime may give it fewer threads than the default team size, so the number
// of lines can change from machine to machine and from run to run.
#include <omp.h>

#include <cstdio>

int main()
{
    omp_set_dynamic(5);

#pragma omp parallel
    std::printf("omp_set_dynamic(5)\n");

    return 0;
}
