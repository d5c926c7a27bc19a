#include "platform/threads.h"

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
    return handle;
}

}  // namespace platform
