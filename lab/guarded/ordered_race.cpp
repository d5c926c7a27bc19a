// The guarded form of the ordered_race exercise: the ordered block adds and
// prints one iteration at a time, in the loop's order.
#include <cstdio>

int main()
{
    for (int n = 0; n < 20; n++) {
        int total = 0;
#pragma omp parallel for ordered
        for (int i = 1; i <= 10; i++) {
            const int square = i * i;
#pragma omp ordered
            {
                total += square;
                std::printf(" %d", total);
            }
        }
        std::printf("\n");
    }
    return 0;
}
