// The tasks ready to run on Windows: none can be read, so none is counted.
#include "ready_tasks.h"

namespace wait_policy {

// Windows keeps no count of the threads ready to run that a program may read
// at once, so its runs keep the runtime's default wait. (Under Wine a path
// such as /proc/loadavg would reach the Linux host's file and judge the
// host's load, not the one Windows would see.)
int running_now()
{
    return -1;
}

}  // namespace wait_policy
