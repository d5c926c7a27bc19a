// These programs keep to OpenMP 2.0, where a work-shared loop cannot be left
// with break: its body can only end the whole program. (OpenMP 4.0 added
// `cancel for`, which ends the loop for the whole team when cancellation is
// switched on; modern/cancel_search shows it.) The thread whose block holds
// iteration 5 runs the iterations before it and then ends the program, with
// status 0, while the other threads may be anywhere in their blocks. Nothing
// is printed and nothing after the region runs.
#include <atomic>
#include <cstdlib>

// sum is shared by the whole team: each access is one indivisible load or
// store, never a read-modify-write, so updates can be lost but never torn.
int load(int& variable)
{
    return std::atomic_ref<int>(variable).load(std::memory_order_relaxed);
}

void store(int& variable, int value)
{
    std::atomic_ref<int>(variable).store(value, std::memory_order_relaxed);
}

int main()
{
    int sum = 0;
    int k = 1;
    int i;

#pragma omp parallel shared(sum, k)
    {
#pragma omp for
        for (i = 0; i < 10; i++) {
            if (i == 5) {
                // Ends the whole process at once, wherever the other threads
                // are; they touch nothing that exit tears down.
                std::exit(0);
            }
            store(sum, load(sum) + k + 1);
        }
    }
    return 0;
}
