// Should print " total = 4950." for each of 50 trials: a task adds up the
// numbers 0 to 49 and hands 50 to 99 to a task of its own, and the thread that
// started it adds the two halves once they are done.
// What goes wrong: taskwait waits only for the tasks the thread made itself,
// not for the tasks those made, so the thread adds the halves while the inner
// task may still be adding up the second one, and a total comes out too small.
#include <cstdio>

int trial()
{
    int halves[2] = {};
    int total = 0;

#pragma omp parallel
#pragma omp single
    {
#pragma omp task
        {
#pragma omp task
            for (int i = 50; i < 100; i++) {
                halves[1] += i;
            }
            for (int i = 0; i < 50; i++) {
                halves[0] += i;
            }
        }
#pragma omp taskwait
        total = halves[0] + halves[1];
    }
    return total;
}

int main()
{
    for (int n = 0; n < 50; n++) {
        std::printf(" total = %d.\n", trial());
    }
    return 0;
}
