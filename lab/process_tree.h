// A running check's processes as the system sees them from outside: the
// process a run started and everything below it, each with its threads, their
// CPU time and what each waits in, and its resident memory. Nothing the
// learner's program writes or says can change what is read here, so the lab
// decides from it what a program's own files could forge (its team, whether
// it still works or only waits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lab {

struct thread_sample {
    int tid = 0;
    std::uint64_t cpu_ticks = 0;  // user and system time, in clock ticks
    char state = '?';             // R running, S sleeping, D disk wait, T stopped, Z zombie ...
    std::string wait_channel;     // the kernel function it sleeps in ("futex_wait_queue"), or "0" / empty
};

struct process_sample {
    int pid = 0;
    int parent = 0;
    std::string name;  // the command name the kernel keeps (at most 15 bytes)
    std::uint64_t cpu_ticks = 0;  // of all its threads, those that have ended too
    std::uint64_t rss_bytes = 0;
    std::vector<thread_sample> threads;
};

// The process `root` and every descendant, read from /proc, root first; empty
// when root is gone. A process that ends while it is read is left out.
std::vector<process_sample> read_process_tree(int root);

// Sums over a tree, for the watches.
std::uint64_t cpu_ticks_of(const std::vector<process_sample>& tree);
std::uint64_t rss_bytes_of(const std::vector<process_sample>& tree);
// The most threads one process of the tree has.
int largest_thread_count(const std::vector<process_sample>& tree);

// Clock ticks a second (sysconf(_SC_CLK_TCK)).
long ticks_per_second();

}  // namespace lab
