// What both sides of the thread calls share.
#pragma once

namespace platform::thread_steps {

// A wait that the system refuses leaves the thread running: going on would
// break the promise of the wait, so the program ends with a message on
// standard error and status -1 instead.
[[noreturn]] void exit_on_failed_wait();

}  // namespace platform::thread_steps
