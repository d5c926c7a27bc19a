/*
 * Turns a failed thread creation or a failed wait into a message on standard error and exit status
 * -1.
 */
#include "platform/threads.h"

#include "thread_steps.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void exit_on_thread_failure()
{
    std::fprintf(stderr, "\nエラー：スレッドを作成できません.\n");
    std::exit(-1);
}

thread_handle create_thread_or_exit(thread_start start, void* argument)
{
    thread_handle handle;
    if (!create_thread(start, argument, handle)) {
        exit_on_thread_failure();
    }
    // Reached only with a created thread, since exit_on_thread_failure never returns.
    return handle;
}

namespace thread_steps {

void exit_on_failed_wait()
{
    std::fprintf(stderr, "\nthe wait for a thread failed\n");
    std::exit(-1);
}

}  // namespace thread_steps

}  // namespace platform
