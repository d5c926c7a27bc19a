// Should print " total = 990000." for each of 20 trials: two sections add
// up the two halves of an array of 20000 numbers, 0 to 99 over and over.
// What goes wrong: both sections add into the one shared total with nothing
// to guard it, so when they run at once on two threads, one section's store
// overwrites what the other had added, and the total comes out too small.
#include <cstdio>

int numbers[20000];

int trial()
{
    int total = 0;

#pragma omp parallel sections
    {
#pragma omp section
        for (int i = 0; i < 10000; i++) {
            total += numbers[i];
        }
#pragma omp section
        for (int i = 10000; i < 20000; i++) {
            total += numbers[i];
        }
    }
    return total;
}

int main()
{
    for (int i = 0; i < 20000; i++) {
        numbers[i] = i % 100;
    }
    for (int n = 0; n < 20; n++) {
        std::printf(" total = %d.\n", trial());
    }
    return 0;
}
