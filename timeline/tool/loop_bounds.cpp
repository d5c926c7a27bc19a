// The bounds shim: preloaded in front of the OpenMP runtime (LD_PRELOAD), it
// wraps the entry points through which the compiled loop asks the runtime for
// its iterations, calls the runtime's own, and tells the tool the bounds that
// came back. The OMPT interface of this runtime reports a loop's start and end
// on each thread, but not which iterations a thread got (it never dispatches
// ompt_callback_dispatch), so this is the one place they can be seen.
//
// Nothing changes for the program: every call goes on to the runtime with
// the same arguments and hands back what the runtime returned. Without the
// tool connected, the wrappers only forward.
#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "loop_bounds.h"

namespace {

std::atomic<const timeline_bounds_sink*> sink{nullptr};

// The runtime's schedule numbers that matter here; the modifier bits
// (monotonic, nonmonotonic) sit above them.
constexpr int schedule_mask = 0x1fffffff;
constexpr int static_chunked = 33;
constexpr int ordered_static_chunked = 65;
constexpr int distribute_static_chunked = 91;

// The global bounds a thread's dispatched loop began with, to count its
// chunks from 0 in the loop's own order.
thread_local int64_t dispatch_lower = 0;
thread_local int64_t dispatch_step = 1;

template <class T>
T real(const char* name)
{
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

// The iteration number of a loop variable's value, counted from 0.
template <class V>
int64_t iteration(V value, V lower, int64_t step)
{
    const int64_t distance = static_cast<int64_t>(value) - static_cast<int64_t>(lower);
    return step > 0 ? distance / step : -distance / -step;
}

template <class V, class S>
void tell_static(int schedule, V lower, V upper, S incr, V thread_lower, V thread_upper, S stride)
{
    const timeline_bounds_sink* to = sink.load(std::memory_order_acquire);
    if (to == nullptr || incr == 0) {
        return;
    }
    const int64_t step = static_cast<int64_t>(incr);
    const int64_t count = (incr > 0 ? upper >= lower : upper <= lower) ? iteration(upper, lower, step) + 1 : 0;
    const int kind = schedule & schedule_mask;
    const int chunked = kind == static_chunked || kind == ordered_static_chunked || kind == distribute_static_chunked;
    int64_t first = iteration(thread_lower, lower, step);
    int64_t last = iteration(thread_upper, lower, step);
    if ((incr > 0 && thread_lower > thread_upper) || (incr < 0 && thread_lower < thread_upper)) {
        first = count;  // nothing for this thread
        last = count - 1;
    }
    const int64_t stride_iterations = static_cast<int64_t>(stride) / step;
    to->static_chunks(first, last, stride_iterations > 0 ? stride_iterations : count, count, chunked);
}

template <class V, class S>
void tell_dispatched(int more, V chunk_lower, V chunk_upper)
{
    const timeline_bounds_sink* to = sink.load(std::memory_order_acquire);
    if (to == nullptr) {
        return;
    }
    if (more == 0) {
        to->dispatched(0, -1, 0);
        return;
    }
    to->dispatched(iteration(static_cast<int64_t>(chunk_lower), dispatch_lower, dispatch_step),
                   iteration(static_cast<int64_t>(chunk_upper), dispatch_lower, dispatch_step), 1);
}

}  // namespace

extern "C" {

// The runtime's source location of a construct: psource is
// ";file;function;line;column;;" (";unknown;unknown;0;0;;" without debug information).
struct ident_t {
    int32_t reserved_1, flags, reserved_2, reserved_3;
    const char* psource;
};

}  // extern "C"

namespace {

int64_t source_line(const ident_t* loc)
{
    if (loc == nullptr || loc->psource == nullptr) {
        return 0;
    }
    const char* at = loc->psource;
    for (int field = 0; field < 2 && at != nullptr; ++field) {
        at = std::strchr(at + 1, ';');
    }
    return at != nullptr ? std::atoll(at + 1) : 0;
}

void tell_source(const ident_t* loc, int32_t schedule, int64_t chunk)
{
    if (const timeline_bounds_sink* to = sink.load(std::memory_order_acquire)) {
        to->loop_source(source_line(loc), schedule & schedule_mask, chunk);
    }
}

// A taskloop's tasks are copies of one pattern task, whose bounds sit at the
// same offsets in every copy; the runtime writes a copy's bounds before it
// calls the program's task_dup, so a task_dup of our own sees them. These are
// global, not per thread: the tasks that split a large taskloop further make
// its tasks on other threads. Two taskloops begun at the same moment by two
// threads would share them (none of the collection's programs does that).
using task_dup_fn = void (*)(void* made, void* from, int32_t last_private);
std::atomic<task_dup_fn> program_dup{nullptr};
std::atomic<std::ptrdiff_t> lower_offset{0}, upper_offset{0};
std::atomic<int64_t> taskloop_lower{0}, taskloop_step{1};

void dup_and_tell(void* made, void* from, int32_t last_private)
{
    if (const task_dup_fn dup = program_dup.load(std::memory_order_acquire)) {
        dup(made, from, last_private);
    }
    if (const timeline_bounds_sink* to = sink.load(std::memory_order_acquire)) {
        const auto* bytes = static_cast<const char*>(made);
        int64_t lower = 0, upper = 0;
        std::memcpy(&lower, bytes + lower_offset.load(std::memory_order_relaxed), sizeof lower);
        std::memcpy(&upper, bytes + upper_offset.load(std::memory_order_relaxed), sizeof upper);
        const int64_t from_value = taskloop_lower.load(std::memory_order_relaxed);
        const int64_t step = taskloop_step.load(std::memory_order_relaxed);
        to->taskloop_chunk(iteration(lower, from_value, step), iteration(upper, from_value, step));
    }
}

// Before the runtime splits a taskloop: where its bounds are, and the program's own task_dup.
task_dup_fn prepare_taskloop(void* task, uint64_t* lower, uint64_t* upper, int64_t step, void* dup)
{
    if (sink.load(std::memory_order_acquire) == nullptr) {
        return reinterpret_cast<task_dup_fn>(dup);
    }
    program_dup.store(reinterpret_cast<task_dup_fn>(dup), std::memory_order_release);
    lower_offset.store(reinterpret_cast<char*>(lower) - static_cast<char*>(task), std::memory_order_relaxed);
    upper_offset.store(reinterpret_cast<char*>(upper) - static_cast<char*>(task), std::memory_order_relaxed);
    taskloop_lower.store(static_cast<int64_t>(*lower), std::memory_order_relaxed);
    taskloop_step.store(step != 0 ? step : 1, std::memory_order_relaxed);
    return dup_and_tell;
}

}  // namespace

extern "C" {

void timeline_connect_bounds(const timeline_bounds_sink* to)
{
    sink.store(to, std::memory_order_release);
}

// The static schedules: one call per thread, which hands back the thread's
// first chunk and the stride to its next.
#define TIMELINE_STATIC_INIT(suffix, V, S)                                                                           \
    void __kmpc_for_static_init_##suffix(ident_t* loc, int32_t gtid, int32_t schedule, int32_t* last_iter, V* lower, \
                                         V* upper, S* stride, S incr, S chunk)                                       \
    {                                                                                                                \
        using fn = void (*)(ident_t*, int32_t, int32_t, int32_t*, V*, V*, S*, S, S);                                 \
        static const fn call = real<fn>("__kmpc_for_static_init_" #suffix);                                          \
        const V global_lower = *lower;                                                                               \
        const V global_upper = *upper;                                                                               \
        call(loc, gtid, schedule, last_iter, lower, upper, stride, incr, chunk);                                     \
        tell_source(loc, schedule, chunk);                                                                           \
        tell_static<V, S>(schedule, global_lower, global_upper, incr, *lower, *upper, *stride);                      \
    }

TIMELINE_STATIC_INIT(4, int32_t, int32_t)
TIMELINE_STATIC_INIT(4u, uint32_t, int32_t)
TIMELINE_STATIC_INIT(8, int64_t, int64_t)
TIMELINE_STATIC_INIT(8u, uint64_t, int64_t)

// The dispatched schedules: one init per thread, then one call per chunk.
#define TIMELINE_DISPATCH(suffix, V, S)                                                                         \
    void __kmpc_dispatch_init_##suffix(ident_t* loc, int32_t gtid, int32_t schedule, V lower, V upper, S step,  \
                                       S chunk)                                                                 \
    {                                                                                                           \
        using fn = void (*)(ident_t*, int32_t, int32_t, V, V, S, S);                                            \
        static const fn call = real<fn>("__kmpc_dispatch_init_" #suffix);                                       \
        dispatch_lower = static_cast<int64_t>(lower);                                                           \
        dispatch_step = step != 0 ? static_cast<int64_t>(step) : 1;                                             \
        call(loc, gtid, schedule, lower, upper, step, chunk);                                                   \
        tell_source(loc, schedule, static_cast<int64_t>(chunk));                                                \
    }                                                                                                           \
    int __kmpc_dispatch_next_##suffix(ident_t* loc, int32_t gtid, int32_t* last, V* lower, V* upper, S* stride) \
    {                                                                                                           \
        using fn = int (*)(ident_t*, int32_t, int32_t*, V*, V*, S*);                                            \
        static const fn call = real<fn>("__kmpc_dispatch_next_" #suffix);                                       \
        const int more = call(loc, gtid, last, lower, upper, stride);                                           \
        tell_dispatched<V, S>(more, more ? *lower : V{}, more ? *upper : V{});                                  \
        return more;                                                                                            \
    }

TIMELINE_DISPATCH(4, int32_t, int32_t)
TIMELINE_DISPATCH(4u, uint32_t, int32_t)
TIMELINE_DISPATCH(8, int64_t, int64_t)
TIMELINE_DISPATCH(8u, uint64_t, int64_t)

// The taskloops: the runtime splits the loop into tasks, each a copy of `task`.
void __kmpc_taskloop(ident_t* loc, int32_t gtid, void* task, int32_t if_value, uint64_t* lower, uint64_t* upper,
                     int64_t step, int32_t nogroup, int32_t schedule, uint64_t grainsize, void* dup)
{
    using fn =
        void (*)(ident_t*, int32_t, void*, int32_t, uint64_t*, uint64_t*, int64_t, int32_t, int32_t, uint64_t, void*);
    static const fn call = real<fn>("__kmpc_taskloop");
    call(loc, gtid, task, if_value, lower, upper, step, nogroup, schedule, grainsize,
         reinterpret_cast<void*>(prepare_taskloop(task, lower, upper, step, dup)));
}

void __kmpc_taskloop_5(ident_t* loc, int32_t gtid, void* task, int32_t if_value, uint64_t* lower, uint64_t* upper,
                       int64_t step, int32_t nogroup, int32_t schedule, uint64_t grainsize, int32_t modifier, void* dup)
{
    using fn = void (*)(ident_t*, int32_t, void*, int32_t, uint64_t*, uint64_t*, int64_t, int32_t, int32_t, uint64_t,
                        int32_t, void*);
    static const fn call = real<fn>("__kmpc_taskloop_5");
    call(loc, gtid, task, if_value, lower, upper, step, nogroup, schedule, grainsize, modifier,
         reinterpret_cast<void*>(prepare_taskloop(task, lower, upper, step, dup)));
}
}
