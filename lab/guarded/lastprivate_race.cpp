// The guarded form of the lastprivate_race exercise: lastprivate(last) gives
// each thread a copy of its own, and after the loop the shared last gets the
// copy of the thread that ran the last iteration.
#include <cstdio>

int squares[1000];

int trial()
{
    int last = -1;

#pragma omp parallel for lastprivate(last)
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
