// The neighbour update made safe: the first loop copies a into b, its
// barrier waits until the copy is whole, and the second loop reads only the
// copy, so no thread can see an element that another has already updated.
#include <cstdio>

int main()
{
    int a[10];
    int b[10];
    int i;

    for (i = 0; i < 10; i++) {
        a[i] = i;
    }
    for (i = 0; i < 10; i++) {
        std::printf("%3d ", a[i]);
    }

#pragma omp parallel num_threads(4) shared(a, b)
    {
#pragma omp for
        for (i = 0; i < 10; i++) {
            b[i] = a[i];
        }
#pragma omp for
        for (i = 0; i < 9; i++) {
            a[i] = b[i] + b[i + 1];
        }
    }

    std::printf("\n");
    for (i = 0; i < 10; i++) {
        std::printf("%3d ", a[i]);
    }
    return 0;
}
