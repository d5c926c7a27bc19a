// Never ends: every thread of the team waits for a flag that no thread sets.
#include <omp.h>

#include <atomic>

int main()
{
    std::atomic<int> ready{0};
#pragma omp parallel
    while (ready.load() <= omp_get_thread_num()) {}
    return 0;
}
