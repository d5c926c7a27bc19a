// A single block with nowait: the threads that skip it go on at once, so its
// line can come anywhere before the line of the thread that ran it.
#include <cstdio>

int main()
{
#pragma omp parallel num_threads(5)
    {
#pragma omp single nowait
        std::printf("singleで実行!\n");

        std::printf("Hello OpenMP!\n");
    }
    return 0;
}
