// Handed in half-edited: the copy's array is never declared.
#include <cstdio>

int main()
{
    int a[10];
#pragma omp parallel for
    for (int i = 0; i < 10; i++) {
        b[i] = a[i];
    }
    return 0;
}
