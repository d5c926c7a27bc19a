#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "runs.h"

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

// Runs the wait on a helper thread, so that a wait that never returns fails
// the test with a message instead of stopping the suite; the helper is then
// left behind, stuck, until the test program ends.
void wait_with_deadline(const platform::thread_handle& handle)
{
    std::packaged_task<void()> wait([handle] { platform::wait_for_one(handle); });
    auto waited = wait.get_future();
    std::thread(std::move(wait)).detach();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "wait_for_one did not return within 30 s of the thread's end: a lost wake-up";
}

TEST(Threads, WaitForOneReturnsOnlyAfterTheThreadEnded)
{
    platform::thread_handle handle;
    ASSERT_TRUE(platform::create_thread(slow_write, nullptr, handle));
    wait_with_deadline(handle);
    EXPECT_EQ(result_of_thread, 7);
}

TEST(Threads, AHandleStaysWaitableAfterItsThreadEnded)
{
    platform::thread_handle handle;
    ASSERT_TRUE(platform::create_thread(ends_at_once, nullptr, handle));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    wait_with_deadline(handle);
}

// wait_for_all in the build under test (the Windows one under Wine, too),
// through a program that starts `count` threads: up to one system wait's
// worth, exactly that, one more, and several waits' worth.
class WaitForAll : public testing::TestWithParam<int> {};

TEST_P(WaitForAll, ReturnsOnlyAfterEveryThreadEnded)
{
    const int count = GetParam();
    runner::run_options options;
    options.args = {std::to_string(count)};
    const auto result = harness::run_program("many_threads", options);
    EXPECT_EQ(result.out,
              std::to_string(count) + " of " + std::to_string(count) + " threads ended before the wait returned\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, WaitForAll, testing::Values(8, 64, 65, 200),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "_threads";
                         });

}  // namespace
