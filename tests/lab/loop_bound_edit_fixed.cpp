// loop_bound_edit fixed as its hint says: each thread has its own copy of n,
// so the store of 15 changes only the copy of the thread that makes it.
#include <cstdio>

int main()
{
    int n;
    int i;

    std::printf("\n逐次開始.\n");
    n = 10;
    for (i = 0; i < n; i++) {
        if (i == 5) {
            n = 15;
        }
        std::printf("i=%d.\n", i);
    }

    std::printf("\n並列開始.\n");
    n = 10;
#pragma omp parallel firstprivate(n)
    {
#pragma omp for
        for (i = 0; i < n; i++) {
            if (i == 5) {
                n = 15;
            }
            std::printf("i=%d.\n", i);
        }
    }
    return 0;
}
