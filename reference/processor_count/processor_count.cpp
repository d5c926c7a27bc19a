// omp_get_num_procs: the processors available to this program.
#include <omp.h>

#include <cstdio>

int main()
{
    std::printf("利用可能なプロセッサ数=%d\n", omp_get_num_procs());
    return 0;
}
