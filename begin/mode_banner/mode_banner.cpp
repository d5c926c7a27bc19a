// Shows whether the compiler's OpenMP support was switched on: the switch
// defines _OPENMP. Built twice, with and without the switch.
#include <cstdio>

int main()
{
#ifdef _OPENMP
    std::printf("OpenMP mode!\n");
#else
    // The line of the build without OpenMP support.
    std::printf("Serial mode (built without OpenMP)!\n");
#endif
    return 0;
}
