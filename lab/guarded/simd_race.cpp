// The guarded form of the simd_race exercise: the inner loop carries a
// dependence from one cell to the next, so it is not a simd loop; the rows
// still run side by side on the team's threads.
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
        for (int i = step; i < 64; i++) {
            table[row][i] = table[row][i - step] + step;
        }
    }

    for (int row = 0; row < 16; row++) {
        std::printf(" row %d ends at %d.\n", row, table[row][63]);
    }
    return 0;
}
