// Should print " last = 998001." for each of 20 trials: the value that the
// last iteration of the loop, i = 999, leaves in last, as the serial loop does.
// What goes wrong: last is shared, so every thread stores its own iterations'
// values into it, and what is left after the loop is the value of whichever
// thread stored last, not that of the loop's last iteration.
#include <cstdio>

int squares[1000];

int trial()
{
    int last = -1;

#pragma omp parallel for
    for (int i = 0; i < 1000; i++) {
        squares[i] = i * i;
        last = squares[i];
    }
    return last;
}

int main()
{
    for (int n = 0; n < 20; n++) {
        std::printf(" last = %d.\n", trial());
    }
    return 0;
}
