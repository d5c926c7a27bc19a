// Chooses the OpenMP wait of a run from the machine's ready tasks, and says
// the machine's load in words.
#include "wait_policy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ready_tasks.h"

namespace wait_policy {

policy choose(const machine& found, int team)
{
    if (found.others < 0 || found.own < 1 || team < 1) {
        return policy::runtime_default;
    }
    const int online = std::max(found.online, found.own);
    const double share = found.others * found.own / online;
    // Half a task of slack: a reading taken between two of a build's jobs
    // should not cost a quiet run its spin.
    if (share + team <= found.own + 0.5) {
        return policy::runtime_default;
    }
    // Sleeping costs each region a wake-up of every thread, so it pays only
    // when spinning costs more: when the others fill half the processors or
    // more and the team needs half of them or more, one of its threads is
    // nearly always waiting for a processor while the rest spin. A small
    // team on a large machine still finds processors between the others'
    // time slices, and spins faster than it would wake.
    if (2 * share >= found.own && 2 * team >= found.own) {
        return policy::passive;
    }
    return policy::runtime_default;
}

std::vector<setting> settings_of(policy chosen)
{
    switch (chosen) {
    case policy::runtime_default: break;
    // The standard's setting, which libgomp and libomp both read. A shorter
    // spin (GOMP_SPINCOUNT, KMP_BLOCKTIME) was measured too and was never
    // better than both of these (support/wait_policy/README.md).
    case policy::passive: return {{"OMP_WAIT_POLICY", "passive"}};
    }
    return {};
}

const char* policy_words(policy chosen)
{
    switch (chosen) {
    case policy::runtime_default: break;
    case policy::passive: return "passive waits";
    }
    return "the runtime's default wait";
}

machine this_machine(int own, int readings)
{
    machine found;
    found.own = std::max(own, 1);
    found.online = std::max(static_cast<int>(std::thread::hardware_concurrency()), found.own);
    // The tests hold a tool to a load of their choosing.
    if (const char* given = std::getenv("COLLECTION_READY_TASKS"); given != nullptr && *given != '\0') {
        found.others = std::atof(given);
        return found;
    }
    // The load averages lag a minute behind: a spinning run that just ended
    // would still count. The tasks running now are read a few times and the
    // middle reading taken, less the one that reads them.
    std::vector<int> read;
    for (int n = 0; n < std::max(readings, 1); ++n) {
        if (n > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        read.push_back(running_now());
        if (read.back() < 0) {
            found.others = -1;
            return found;
        }
    }
    std::sort(read.begin(), read.end());
    found.others = std::max(read[read.size() / 2] - 1, 0);
    return found;
}

bool set_by_environment()
{
    for (const char* name : {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "KMP_BLOCKTIME", "KMP_LIBRARY"}) {
        if (std::getenv(name) != nullptr) {
            return true;
        }
    }
    return false;
}

std::vector<setting> for_run(int team, int own, int readings)
{
    if (set_by_environment()) {
        return {};
    }
    return settings_of(choose(this_machine(own, readings), team));
}

std::string load_words(const machine& found, const std::string& user)
{
    char tasks[64] = "an unknown number of tasks";
    if (found.others >= 0) {
        std::snprintf(tasks, sizeof tasks, "%.0f %s", found.others, found.others == 1 ? "task" : "tasks");
    }
    return std::string(tasks) + " of other programs ready to run, and " + user + " may use " +
           std::to_string(found.own) + " of its " + std::to_string(found.online) +
           (found.online == 1 ? " processor" : " processors");
}

}  // namespace wait_policy
