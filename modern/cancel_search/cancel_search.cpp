// loop_early_leave (unparallel/) can leave its work-shared loop only by
// ending the whole program with exit(0): a break is not allowed there, and
// nothing after the region runs. cancel for (OpenMP 4.0) is the way out that
// keeps the program going: the thread that finds what it looks for cancels
// the loop and leaves its block at once; the other threads leave theirs at
// their next cancellation point; the region then goes on as usual.
//
// The runtime obeys cancel only when the environment variable
// OMP_CANCELLATION is true; otherwise the cancel is ignored and every thread
// runs its block to the end. The program reads the setting with
// omp_get_cancellation and says which of the two happened.
//
// Prints where the one negative number of 10000 lies, how many numbers the
// whole team looked at, whether the thread that found it searched on past it,
// and, when cancellation is off, a note that says so. When the cancel is
// ignored the team looks at all 10000; when it is obeyed, fewer: the finder
// stops at the hit and the others at their next cancellation point, so that
// count varies from run to run and with the team size. The other lines are
// the same on every run.
#include <cstdio>

#include <omp.h>

int main()
{
    constexpr int count = 10000;
    constexpr int hidden_at = 7000;  // for teams up to 128, never the end of a thread's block
    static int numbers[count];
    for (int i = 0; i < count; i++) {
        numbers[i] = i;
    }
    numbers[hidden_at] = -1;

    int found_at = -1;
    bool finder_went_on = false;
    int looked_at = 0;
#pragma omp parallel
    {
        bool found_here = false;
        bool went_on = false;
        int looked_at_here = 0;
#pragma omp for schedule(static)
        for (int i = 0; i < count; i++) {
            // Here a thread leaves its block once the loop is cancelled.
#pragma omp cancellation point for
            // Each thread runs its own block in order: an index after the
            // hit, on the thread that found it, means the cancel was ignored.
            went_on = went_on || found_here;
            looked_at_here++;
            if (numbers[i] < 0) {
                found_here = true;
                found_at = i;  // only this thread ever writes it
#pragma omp cancel for
            }
        }
        // The loop's barrier is behind every thread now.
        if (found_here) {
            finder_went_on = went_on;
        }
#pragma omp atomic
        looked_at += looked_at_here;
    }

    std::printf("Searched %d numbers for the one below zero, the loop shared by the team.\n", count);
    std::printf("Found %d at index %d.\n", numbers[found_at], found_at);
    std::printf("The team looked at %d of the %d numbers.\n", looked_at, count);
    if (finder_went_on) {
        std::printf("The thread that found it searched on to the end of its block: the cancel was ignored.\n");
    } else {
        std::printf("The thread that found it cancelled the loop and searched nothing after index %d.\n", found_at);
    }
    if (!omp_get_cancellation()) {
        std::printf("Note: cancellation is off, so cancel for does nothing; run with OMP_CANCELLATION=true.\n");
    }
    return 0;
}
