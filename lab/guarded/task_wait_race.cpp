// The guarded form of the task_wait_race exercise: a taskgroup waits for the
// tasks made inside it and for every task those made in turn, so both halves
// are whole when the thread adds them.
#include <cstdio>

int trial()
{
    int halves[2] = {};
    int total = 0;

#pragma omp parallel
#pragma omp single
    {
#pragma omp taskgroup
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
        }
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
