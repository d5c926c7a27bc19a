// Faults on purpose, one per argument, for the address and undefined-behaviour
// build: each must end the run with a report, or the sanitizers are not live.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    volatile int index = 16;
    if (std::strcmp(argv[1], "freed") == 0) {
        char* volatile block = static_cast<char*>(std::malloc(index));
        std::free(block);
        std::printf("%d\n", block[1]);
    } else if (std::strcmp(argv[1], "leak") == 0) {
        char* volatile block = static_cast<char*>(std::malloc(index));
        block = nullptr;
        std::printf("%p\n", static_cast<void*>(block));
    } else if (std::strcmp(argv[1], "signed") == 0) {
        volatile int big = INT_MAX;
        std::printf("%d\n", big + index);
    } else {
        return 2;
    }
    return 0;
}
