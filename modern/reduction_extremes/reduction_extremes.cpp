// The extremes_* programs of sync/ merge private minima and maxima under a
// critical section, and two of them go wrong where that merge is raced on.
// reduction(min:) and reduction(max:) (OpenMP 3.1) do the merge themselves:
// each thread searches its block into its own copies, and the runtime folds
// the copies into the shared min and max when the loop ends. Four threads,
// as in extremes_worksplit: 100000 regions of a whole machine's team would
// spend their time waking threads, not searching.
//
// Runs the same trial as the extremes_* programs 100000 times and prints each
// trial's min, max and diff as they do, then how many trials were right; a
// wrong trial would be followed by "Trial <n> went wrong." and end the run.
// The output is the same on every run: 300000 right lines and the count.
#include <cstdio>

int find_extremes()
{
    int numbers[10000];

    for (int i = 0; i < 10000; i++) {
        numbers[i] = i;
    }
    numbers[9999] = -10000;
    numbers[9998] = 10000;
    int min = 10000;
    int max = -10000;

#pragma omp parallel for num_threads(4) schedule(static) reduction(min : min) reduction(max : max)
    for (int i = 0; i < 10000; i++) {
        if (numbers[i] < min) {
            min = numbers[i];
        }
        if (numbers[i] > max) {
            max = numbers[i];
        }
    }

    const int diff = max - min;
    std::printf(" min =%7d.\n", min);
    std::printf(" max =%7d.\n", max);
    std::printf(" diff=%7d.\n", diff);
    return diff;
}

int main()
{
    const int trials = 100000;
    for (int trial = 1; trial <= trials; trial++) {
        if (find_extremes() != 20000) {
            std::printf("Trial %d went wrong.\n", trial);
            return 0;
        }
    }
    std::printf("%d trials, every one right, with no critical section.\n", trials);
    return 0;
}
