// omp_get_dynamic before and after switching dynamic adjustment on and off.
#include <omp.h>

#include <cstdio>

int main()
{
    std::printf("初期値:\n");
    std::printf("  動的調整=%d.\n", omp_get_dynamic());

    // Any non-zero value switches adjustment on.
    omp_set_dynamic(5);
    std::printf("after omp_set_dynamic(5):\n");
    std::printf("  動的調整=%d.\n", omp_get_dynamic());

    omp_set_dynamic(0);
    std::printf("after omp_set_dynamic(0):\n");
    std::printf("  動的調整=%d.\n", omp_get_dynamic());

    return 0;
}
