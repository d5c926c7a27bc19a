// Prints numbered lines without end, as a learner's runaway loop does.
#include <cstdio>

int main()
{
    for (unsigned long line = 0;; ++line) {
        std::printf("line %lu of a program that never stops printing\n", line);
    }
}
