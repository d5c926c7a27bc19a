// Should print " row R ends at 63." for each of the 16 rows: each row holds 0
// to 63, made from its first STEP cells, with every cell the one STEP places
// before it plus STEP (STEP is 1 to 4, by the row).
// What goes wrong: the inner loop is marked simd, which promises that its
// iterations may run side by side in the lanes of one vector instruction;
// but a cell needs the one STEP places before it, so with STEP below the
// number of lanes (4) a lane reads that cell before the lane that computes
// it, STEP lanes before, has written it, and the row ends short. No two threads touch one row: the race is
// between the lanes, where the race detector cannot see it, and only the
// optimised build's output shows it.
#include <cstdio>

int table[16][64];
int step_of[16];

int main()
{
    for (int row = 0; row < 16; row++) {
        step_of[row] = 1 + row % 4;
    }

#pragma omp parallel for
    for (int row = 0; row < 16; row++) {
        const int step = step_of[row];
        for (int i = 0; i < step; i++) {
            table[row][i] = i;
        }
#pragma omp simd
        for (int i = step; i < 64; i++) {
            table[row][i] = table[row][i - step] + step;
        }
    }

    for (int row = 0; row < 16; row++) {
        std::printf(" row %d ends at %d.\n", row, table[row][63]);
    }
    return 0;
}
