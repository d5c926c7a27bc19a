// The guarded form of the index_race exercise: the update through the index
// array is atomic, so two iterations that name one bin cannot lose a count.
#include <cstdio>

int index_of[2000];
int bins[1000];

int main()
{
    for (int i = 0; i < 2000; i++) {
        index_of[i] = i / 2;
    }
    for (int trial = 0; trial < 20; trial++) {
        for (int k = 0; k < 1000; k++) {
            bins[k] = 0;
        }
#pragma omp parallel for schedule(runtime)
        for (int i = 0; i < 2000; i++) {
#pragma omp atomic
            bins[index_of[i]] += 1;
        }
        for (int k = 0; k < 1000; k++) {
            if (bins[k] != 2) {
                std::printf("bin[%d]=%d.\n", k, bins[k]);
            }
        }
    }
    std::printf(" 20 trials done.\n");
    return 0;
}
