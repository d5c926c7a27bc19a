// firstprivate and lastprivate on the same variable: every thread's copy of j
// starts at main's value, and main gets back the copy of the thread that ran
// the last iteration.
#include <cstdio>

int main()
{
    int j = 0;

    // No schedule clause: each thread runs one contiguous block of iterations,
    // so each thread's first line shows 0 and its later lines 10. There are
    // only ten iterations: with more than ten threads some get none and print
    // nothing, so there are as many 0s as threads, up to ten.
#pragma omp parallel for firstprivate(j) lastprivate(j)
    for (int i = 0; i < 10; i++) {
        std::printf("forループ中の j=%3d\n", j);
        j = 10;
    }

    std::printf("並列リージョンを出た後，j=%3d\n", j);
    return 0;
}
