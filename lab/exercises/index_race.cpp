// Should print only " 20 trials done.": in each trial the team counts 2000
// entries of an index array into 1000 bins, each bin named by two entries
// side by side, and a bin that ends with a count other than 2 is printed as
// "bin[K]=COUNT.".
// What goes wrong: two iterations that name one bin add to it with nothing
// to guard them. With the usual schedule both fall in one thread's block
// (unless a block ends between them), one thread runs them one after the
// other, and nothing shows, not even to the race detector; schedule(runtime)
// lets the check hand out the iterations one by one (OMP_SCHEDULE=static,1),
// which puts the two on different threads, where an update can be lost.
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
