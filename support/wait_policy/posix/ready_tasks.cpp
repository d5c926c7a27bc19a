// The tasks ready to run now on Linux, read from /proc/loadavg.
#include "ready_tasks.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace wait_policy {

// The fourth field of /proc/loadavg ("2/263": running/all).
int running_now()
{
    std::ifstream averages("/proc/loadavg");
    std::string one, five, fifteen, tasks;
    if (!(averages >> one >> five >> fifteen >> tasks)) {
        return -1;
    }
    return std::atoi(tasks.c_str());
}

}  // namespace wait_policy
