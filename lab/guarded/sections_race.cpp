// The guarded form of the sections_race exercise: each section adds its half
// into a private total that reduction(+:total) makes for it, and the halves
// are added into the shared total once, at the end of the construct.
#include <cstdio>

int numbers[20000];

int trial()
{
    int total = 0;

#pragma omp parallel sections reduction(+ : total)
    {
#pragma omp section
        for (int i = 0; i < 10000; i++) {
            total += numbers[i];
        }
#pragma omp section
        for (int i = 10000; i < 20000; i++) {
            total += numbers[i];
        }
    }
    return total;
}

int main()
{
    for (int i = 0; i < 20000; i++) {
        numbers[i] = i % 100;
    }
    for (int n = 0; n < 20; n++) {
        std::printf(" total = %d.\n", trial());
    }
    return 0;
}
