// A loop with a plain data race on purpose: every thread adds to one shared
// int with no atomic access and no construct around it. The race detector of
// the tsan build must report it; if it stays silent, it would stay silent on
// a real fault in the collection too.
#include <cstdio>

int main()
{
    int sum = 0;
#pragma omp parallel for
    for (int i = 0; i < 1000; ++i) {
        sum += i;
    }
    std::printf("%d\n", sum);
    return 0;
}
