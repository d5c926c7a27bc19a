// outer_loop_split and inner_loop_split (unparallel/) share one loop of a
// nest among the team, the outer or the inner one. When the outer loop is
// shorter than the team, sharing it leaves threads without work, and sharing
// the inner loop starts a region per row. collapse(2) (OpenMP 3.0) makes the
// two loops one of rows times columns iterations and shares that: here a nest
// of 3 rows and 4 columns, twelve (i, j) pairs, once without collapse and
// once with it, both with schedule(static).
//
// Prints, for each form, a grid of which thread ran which (i, j), and how many
// threads of the team ran a part of the nest: without collapse at most 3, with
// it up to 12. The grids depend on the team size (OMP_NUM_THREADS) and are the
// same on every run with that team.
#include <cstdio>

#include <omp.h>

namespace {

constexpr int rows = 3;
constexpr int columns = 4;

void print_grid(const int (&owner)[rows][columns], int team)
{
    std::printf("       ");
    for (int j = 0; j < columns; j++) {
        std::printf(" j=%d", j);
    }
    std::printf("\n");
    bool ran[256] = {};
    for (int i = 0; i < rows; i++) {
        std::printf("  i=%d  ", i);
        for (int j = 0; j < columns; j++) {
            std::printf(" %3d", owner[i][j]);
            if (owner[i][j] >= 0 && owner[i][j] < 256) {
                ran[owner[i][j]] = true;
            }
        }
        std::printf("\n");
    }
    int busy = 0;
    for (const bool r : ran) {
        busy += r ? 1 : 0;
    }
    std::printf("  %d of the %d threads ran a part of the nest.\n", busy, team);
}

}  // namespace

int main()
{
    int owner[rows][columns];
    int team = 1;

#pragma omp parallel
    {
#pragma omp single nowait
        team = omp_get_num_threads();
        // Only i is shared out: a thread runs the whole row of each i it gets.
#pragma omp for schedule(static)
        for (int i = 0; i < rows; i++) {
            for (int j = 0; j < columns; j++) {
                owner[i][j] = omp_get_thread_num();
            }
        }
    }
    std::printf("Without collapse: the %d rows shared among %d threads (thread numbers):\n", rows, team);
    print_grid(owner, team);

#pragma omp parallel
    {
        // The nest is one loop of rows * columns iterations, shared out whole.
#pragma omp for collapse(2) schedule(static)
        for (int i = 0; i < rows; i++) {
            for (int j = 0; j < columns; j++) {
                owner[i][j] = omp_get_thread_num();
            }
        }
    }
    std::printf("With collapse(2): the %d (i, j) pairs shared among %d threads:\n", rows * columns, team);
    print_grid(owner, team);
    return 0;
}
