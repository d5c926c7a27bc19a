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
#include <cstdint>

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

struct ident_t;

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
}
