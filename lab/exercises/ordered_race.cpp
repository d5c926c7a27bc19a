// Should print the running sums of the squares 1, 4, 9 ... 100, in order,
// " 1 5 14 30 55 91 140 204 285 385", on each of 20 lines.
// What goes wrong: the loop is shared out among the threads, which add to
// the shared total and print it each in its own order, so the sums come out
// of order, and two threads adding at once can lose one of the squares.
#include <cstdio>

int main()
{
    for (int n = 0; n < 20; n++) {
        int total = 0;
#pragma omp parallel for
        for (int i = 1; i <= 10; i++) {
            total += i * i;
            std::printf(" %d", total);
        }
        std::printf("\n");
    }
    return 0;
}
