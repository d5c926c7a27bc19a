// The sections construct: three independent blocks of work are handed out to
// the threads of one region, each block to exactly one thread, and each block
// tells which thread ran it and how large the team is.
#include <omp.h>

#include <cstdio>

int main()
{
    // No num_threads clause: the team has the runtime's default size.
#pragma omp parallel
    {
#pragma omp sections
        {
#pragma omp section
            std::printf("section0: スレッド番号=%d, スレッド数=%d\n", omp_get_thread_num(), omp_get_num_threads());
#pragma omp section
            std::printf("section1: スレッド番号=%d, スレッド数=%d\n", omp_get_thread_num(), omp_get_num_threads());
#pragma omp section
            std::printf("section2: スレッド番号=%d, スレッド数=%d\n", omp_get_thread_num(), omp_get_num_threads());
        }
        // Threads that got no section only wait here, at the end of the sections.
    }
    return 0;
}
