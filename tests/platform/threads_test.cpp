#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> started{0};
int written_before = 0;
int seen_by_thread[8];

unsigned long record(void* argument)
{
    const auto slot = reinterpret_cast<std::intptr_t>(argument);
    seen_by_thread[slot] = written_before;  // plain read: create_thread orders it after the write
    started.fetch_add(1);
    return 0;
}

TEST(Threads, StartAtOnceWithTheirArgumentAndSeeEarlierWrites)
{
    started = 0;
    written_before = 42;
    platform::thread_handle handles[8];
    for (std::intptr_t n = 0; n < 8; ++n) {
        ASSERT_TRUE(platform::create_thread(record, reinterpret_cast<void*>(n), handles[n]));
    }
    platform::wait_for_all(handles, 8);
    EXPECT_EQ(started.load(), 8);
    for (int seen : seen_by_thread) {
        EXPECT_EQ(seen, 42);
    }
}

int result_of_thread = 0;

unsigned long slow_write(void*)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    result_of_thread = 7;  // plain write: the wait orders it before the main thread's read
    return 0;
}

unsigned long ends_at_once(void*)
{
    return 0;
}

TEST(Threads, WaitForOneReturnsOnlyAfterTheThreadEnded)
{
    platform::thread_handle handle;
    ASSERT_TRUE(platform::create_thread(slow_write, nullptr, handle));
    platform::wait_for_one(handle);
    EXPECT_EQ(result_of_thread, 7);
}

TEST(Threads, AHandleStaysWaitableAfterItsThreadEnded)
{
    platform::thread_handle handle;
    ASSERT_TRUE(platform::create_thread(ends_at_once, nullptr, handle));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platform::wait_for_one(handle);
    SUCCEED();
}

}  // namespace
