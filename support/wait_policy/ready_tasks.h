// What the system says of the tasks ready to run now: each side in a file of
// its own (posix/, windows/), as the runner keeps its system calls.
#pragma once

namespace wait_policy {

// The tasks running or ready to run now, this reader among them; -1 where the
// system does not say.
int running_now();

}  // namespace wait_policy
