// Should print the serial part ("逐次開始.", "Serial start."), fifteen lines
// i=0. to i=14., and after "並列開始." ("Parallel start.") the parallel part:
// i=0. to i=9., each once, in any order.
// What goes wrong: the body raises the shared bound n to 15 while the other
// threads read it to work out their share of the loop, so a thread that reads
// it late takes its block out of 15 iterations.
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
#pragma omp parallel shared(n)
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
