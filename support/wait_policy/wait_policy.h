// How long an OpenMP thread spins before it sleeps, between the regions of a
// program that opens many: chosen for each run from what the machine is doing.
//
// A thread that ends its part of a region spins, waiting for the next one;
// with a processor to itself that is the quickest wake-up there is. On a
// machine whose processors are all taken, a spinning thread holds a
// processor that the thread everyone waits for needs, and a program of
// 100000 regions can take minutes in place of a second. Sleeping at once
// (OMP_WAIT_POLICY=passive) costs every region a wake-up by the system:
// twenty times slower on a quiet machine, several times faster on a busy one.
#pragma once

#include <string>
#include <vector>

namespace wait_policy {

// One setting of a run's environment, e.g. OMP_WAIT_POLICY=passive.
struct setting {
    std::string name;
    std::string value;
    bool operator==(const setting&) const = default;
};

// What the machine was doing when a run was about to start.
struct machine {
    double others = 0;  // tasks of other programs ready to run, now (-1: not known)
    int online = 1;     // the processors the machine has
    int own = 1;        // the processors the run may use (its CPU affinity)
};

enum class policy {
    runtime_default,  // the runtimes' own spin, then sleep
    passive,          // sleep at once
};

// The policy for a run of `team` threads on the machine as found: passive
// when the team does not fit beside the others, they fill half of the
// processors or more, and the team needs half of them or more. The other
// programs' tasks are taken as spread over all the processors, so a run
// confined to `own` of them meets its share of them.
policy choose(const machine& found, int team);

// The settings of a policy, for libgomp and libomp alike; none for the
// runtimes' default.
std::vector<setting> settings_of(policy chosen);

// The words for a policy in a sentence: "the runtime's default wait",
// "passive waits".
const char* policy_words(policy chosen);

// The machine now: the tasks ready to run (the middle of `readings` readings
// of /proc/loadavg, 10 ms apart, less this process's reader), the processors
// online and the `own` processors the caller may use. Where the system does
// not say (Windows), `others` is -1 and choose() keeps the runtime's default.
// COLLECTION_READY_TASKS, when set, is taken as the others' tasks instead, so
// that a test can hold a tool to a quiet or a busy machine.
machine this_machine(int own, int readings = 3);

// The machine's load in the words of a message, the one way the tour and
// the lab say it: "12 tasks of other programs ready to run, and this check
// may use 4 of its 15 processors", `user` naming who uses them; "an unknown
// number of tasks ..." where the system does not say.
std::string load_words(const machine& found, const std::string& user);

// Whether the environment already sets how OpenMP threads wait (any of
// OMP_WAIT_POLICY, GOMP_SPINCOUNT, KMP_BLOCKTIME, KMP_LIBRARY): then that
// setting is the user's and none is added.
bool set_by_environment();

// The settings for a run of `team` threads on `own` processors now: none
// when the environment sets them already.
std::vector<setting> for_run(int team, int own, int readings = 3);

}  // namespace wait_policy
