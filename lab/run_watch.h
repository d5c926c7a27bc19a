// What the lab sees of a learner's program from outside while it runs, read
// from /proc and never from anything the program could write itself: whether
// it still works or only waits (a hang), where its threads wait, and how
// many threads of a team it really has.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "process_tree.h"

namespace lab {

// One thread asleep in the kernel, with the return addresses into the
// program's own code found on its stack, as offsets into the program's file
// (what addr2line takes), nearest first.
struct waiting_thread {
    int tid = 0;
    std::string wait_channel;
    std::vector<std::uint64_t> offsets;
};

struct run_watch {
    std::string team_file;  // what the observer names (team_observer.cpp); describes, never decides

    // What the watch found; read once the run is over.
    int team = 0;                       // threads named by the observer that /proc showed in the process
    bool held = false;                  // the program reached its end and was held there until it was read
    bool asleep = false;                // at its last look, no thread had run nor gained CPU time for a hang's window
    double asleep_seconds = 0;          // how long it had been asleep then
    std::vector<waiting_thread> waits;  // where the threads slept when it was first seen asleep

    // Kept between looks.
    struct look {
        std::chrono::steady_clock::time_point at;
        std::uint64_t ticks = 0;  // CPU time of the program's processes, ended threads too
        bool running = false;     // a thread was runnable (R) or in disk wait (D)
    };
    std::vector<look> looks;
    std::chrono::steady_clock::time_point asleep_since;
    std::set<int> seen;  // the observer's thread ids found live in /proc
};

// How long a run must show no work to hang: every look over this window saw
// every thread asleep, and the tree gained (almost) no CPU time.
constexpr std::chrono::milliseconds hang_window{1000};
// A run asleep this long is ended there and then: it would wait for ever.
constexpr std::chrono::milliseconds hang_stop{2500};
// How often the check's watch looks: often enough to release a program held
// at its end soon after it got there.
constexpr std::chrono::milliseconds watch_every{40};

// The watch of one run, on one reading of the learner's program's processes
// (program_part): counts the observer's threads it finds, releases a
// program held at its end (it empties the observer's file), and tells a
// working run from a sleeping one. Returns false to end the run: it has
// slept past hang_stop.
bool watch_run(run_watch& state, const std::vector<process_sample>& program);
// The same on the tree below `pid`, all of it the program's.
bool watch_run(run_watch& state, int pid);

// The learner's program in the tree a run's watch reads. In a sandbox the
// tree is bwrap, bwrap's init (1 in the sandbox's PID namespace), the lab
// standing in front of the program (2 there), then the program and its
// children: those three are left out by where they stand, never by a name
// the program could take, so that none of their threads can be named into
// the team and none of their time counts as the program's work. Without a
// sandbox the whole tree is the program's.
std::vector<process_sample> program_part(const std::vector<process_sample>& tree, bool sandboxed);

}  // namespace lab
