// What the tests know of the sanitizers: whether the programs are built with
// one, and what a report of one looks like. Every run through harness::run_program
// (runs.h) fails the running test when the program printed a report.
#pragma once

#include <string>

namespace harness {

// Whether the programs and the tests are built with a sanitizer. Its runtime
// reserves terabytes of address space, so a test that shrinks the address
// space (ulimit -v, RLIMIT_AS) to make an allocation fail cannot run there.
#ifdef COLLECTION_SANITIZED
inline constexpr bool sanitizer_build = true;
#else
inline constexpr bool sanitizer_build = false;
#endif

// Whether they are built with ThreadSanitizer, whose runtime holds back an
// asynchronous signal until the thread reaches a point of its own choosing,
// so a test of what a signal does cannot rely on its timing there.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool thread_sanitizer_build = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool thread_sanitizer_build = true;
#else
inline constexpr bool thread_sanitizer_build = false;
#endif
#else
inline constexpr bool thread_sanitizer_build = false;
#endif

// Whether a program's standard error holds a report of AddressSanitizer,
// LeakSanitizer, UndefinedBehaviorSanitizer or ThreadSanitizer.
bool has_sanitizer_report(const std::string& err);

// Whether every report in `err` is ThreadSanitizer's on memory that libomp
// allocated for its own work. libomp hands a finished task's block to the
// next task it makes through an allocator of its own, with atomics that the
// detector cannot see, so now and then it reports a "race" between two tasks
// that never shared a variable, on a heap block libomp allocated. No
// variable of a program lives there (a task's shared variables are only
// pointed to from it), so such a report is the runtime's, not the program's.
bool only_reports_on_runtime_memory(const std::string& err);

// Fails the running test, showing the report, when `err` (what `program`
// printed on its standard error) holds one.
void fail_on_sanitizer_report(const std::string& program, const std::string& err);

}  // namespace harness
