// Should print 0 to 9, and below them the neighbour sums 1 3 5 ... 17 and 9,
// as the same loop does when it runs serially.
// What goes wrong: a[i] = a[i] + a[i+1] as a work-shared loop: the last
// iteration of a thread's block reads the first element of the next block,
// which the next thread may already have overwritten.
#include <cstdio>

int main()
{
    int a[10];
    int i;

    for (i = 0; i < 10; i++) {
        a[i] = i;
    }
    for (i = 0; i < 10; i++) {
        std::printf("%3d ", a[i]);
    }

#pragma omp parallel for
    for (i = 0; i < 9; i++) {
        a[i] = a[i] + a[i + 1];
    }

    std::printf("\n");
    for (i = 0; i < 10; i++) {
        std::printf("%3d ", a[i]);
    }
    return 0;
}
