// The timeline's OMPT tool. The OpenMP runtime loads it from
// OMP_TOOL_LIBRARIES and calls ompt_start_tool; the tool registers callbacks
// for the regions, the implicit tasks, the work-shared loops and singles, the
// waits at barriers and taskwaits, the locks and critical sections, and the
// explicit tasks, and writes every event it saw, with the thread and the
// monotonic clock in nanoseconds, to the file named by
// COLLECTION_TIMELINE_RECORD when the runtime shuts down. The bounds shim
// (loop_bounds.cpp), when it is preloaded too, adds which iterations each
// thread got.
//
// Each thread writes only its own buffer, with no lock; the writing at the
// end reads every buffer up to the count its thread had published, so that a
// program that ends from inside a region (exit in a loop) still leaves a
// whole record of what came before.
#include <dlfcn.h>
#include <omp-tools.h>
#include <time.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "loop_bounds.h"

namespace {

// The record's event kinds, as written to the file (one word each).
enum event_kind : uint8_t {
    parallel_begin,  // a: region, b: requested team
    parallel_end,    // a: region
    implicit_begin,  // a: region, b: team size, c: thread number
    implicit_end,    // a: region, c: thread number
    work_begin,      // a: work kind, b: iteration count
    work_end,        // a: work kind
    wait_begin,      // a: sync region kind
    wait_end,        // a: sync region kind
    mutex_acquire,   // a: mutex kind, b: wait id
    mutex_acquired,  // a: mutex kind, b: wait id
    mutex_released,  // a: mutex kind, b: wait id
    task_create,     // a: task, b: flags
    task_schedule,   // a: prior task, b: status, c: next task (0: an implicit task)
    static_chunks,   // a: first, b: last, c: stride, d: count | chunked << 62
    dispatched,      // a: first, b: last, c: 1 a chunk, 0 the end of the thread's share
    loop_source,     // a: source line, b: schedule number, c: chunk size
    taskloop_chunk,  // a: first, b: last, of the next task this thread creates
    cancel,          // a: flags (what was cancelled, and whether activated or detected)
    kind_count
};

const char* const kind_words[kind_count] = {
    "parallel-begin", "parallel-end",  "implicit-begin", "implicit-end",   "work-begin",     "work-end",
    "wait-begin",     "wait-end",      "mutex-acquire",  "mutex-acquired", "mutex-released", "task-create",
    "task-schedule",  "static-chunks", "dispatched",     "loop-source",    "taskloop-chunk", "cancel"};

struct event {
    uint64_t ns;
    event_kind kind;
    int64_t a, b, c, d;
};

// A thread's events, in blocks that never move once made.
constexpr int block_events = 4096;
constexpr int max_blocks = 64;

struct thread_buffer {
    int number = 0;  // in the order the threads first reported
    int region = 0;  // the region of its current implicit task
    event* blocks[max_blocks] = {};
    std::atomic<int64_t> published{0};
    int64_t dropped = 0;
    int64_t mutexes = 0;  // lock and critical events of its current implicit task
    thread_buffer* next = nullptr;
};

std::mutex buffers_lock;
thread_buffer* buffers = nullptr;
int thread_count = 0;
std::atomic<int64_t> regions{0};
std::atomic<int64_t> tasks{0};
int64_t region_limit = 16;
// A loop of 100000 locked additions would make a picture of 100000 waits per
// thread: the first ones of each thread in each region show the pattern.
constexpr int64_t mutex_limit = 3 * 500;
std::atomic<bool> closed{false};
bool bounds_connected = false;

ompt_set_callback_t set_callback;
ompt_get_thread_data_t get_thread_data;

uint64_t now()
{
    timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return static_cast<uint64_t>(at.tv_sec) * 1000000000u + static_cast<uint64_t>(at.tv_nsec);
}

thread_buffer& own_buffer()
{
    ompt_data_t* data = get_thread_data();
    if (data->ptr == nullptr) {
        auto* made = new thread_buffer;
        std::lock_guard<std::mutex> hold(buffers_lock);
        made->number = thread_count++;
        made->next = buffers;
        buffers = made;
        data->ptr = made;
    }
    return *static_cast<thread_buffer*>(data->ptr);
}

// Events of regions past the limit are not kept (the region count is).
void add(thread_buffer& to, event_kind kind, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0)
{
    if (closed.load(std::memory_order_acquire) || to.region > region_limit) {
        return;
    }
    const int64_t at = to.published.load(std::memory_order_relaxed);
    const int64_t block = at / block_events;
    if (block >= max_blocks) {
        to.dropped++;
        return;
    }
    if (to.blocks[block] == nullptr) {
        to.blocks[block] = static_cast<event*>(std::calloc(block_events, sizeof(event)));
        if (to.blocks[block] == nullptr) {
            to.dropped++;
            return;
        }
    }
    to.blocks[block][at % block_events] = {now(), kind, a, b, c, d};
    to.published.store(at + 1, std::memory_order_release);
}

void add(event_kind kind, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0)
{
    add(own_buffer(), kind, a, b, c, d);
}

void on_parallel_begin(ompt_data_t*, const ompt_frame_t*, ompt_data_t* parallel, unsigned int requested, int,
                       const void*)
{
    parallel->value = static_cast<uint64_t>(regions.fetch_add(1) + 1);
    thread_buffer& own = own_buffer();
    // The encountering thread belongs to the region from here on.
    const int before = own.region;
    own.region = static_cast<int>(parallel->value);
    add(own, parallel_begin, static_cast<int64_t>(parallel->value), requested);
    own.region = before;
}

void on_parallel_end(ompt_data_t* parallel, ompt_data_t*, int, const void*)
{
    thread_buffer& own = own_buffer();
    const int before = own.region;
    own.region = static_cast<int>(parallel->value);
    add(own, parallel_end, static_cast<int64_t>(parallel->value));
    own.region = before;
}

void on_implicit_task(ompt_scope_endpoint_t endpoint, ompt_data_t* parallel, ompt_data_t*, unsigned int team,
                      unsigned int index, int flags)
{
    if ((flags & ompt_task_initial) != 0) {
        return;
    }
    thread_buffer& own = own_buffer();
    if (endpoint == ompt_scope_begin) {
        own.mutexes = 0;
        own.region = parallel != nullptr ? static_cast<int>(parallel->value) : 0;
        add(own, implicit_begin, own.region, team, index);
    } else {
        add(own, implicit_end, own.region, team, index);
        own.region = 0;
    }
}

void on_work(ompt_work_t kind, ompt_scope_endpoint_t endpoint, ompt_data_t*, ompt_data_t*, uint64_t count, const void*)
{
    add(endpoint == ompt_scope_begin ? work_begin : work_end, kind, static_cast<int64_t>(count));
}

void on_sync_wait(ompt_sync_region_t kind, ompt_scope_endpoint_t endpoint, ompt_data_t*, ompt_data_t*, const void*)
{
    add(endpoint == ompt_scope_begin ? wait_begin : wait_end, kind);
}

// The first mutex_limit events of each implicit task; the rest are counted as dropped.
void add_mutex(event_kind kind, ompt_mutex_t mutex, ompt_wait_id_t wait)
{
    thread_buffer& own = own_buffer();
    if (++own.mutexes > mutex_limit) {
        own.dropped += own.region <= region_limit ? 1 : 0;
        return;
    }
    add(own, kind, mutex, static_cast<int64_t>(wait));
}

void on_mutex_acquire(ompt_mutex_t kind, unsigned int, unsigned int, ompt_wait_id_t wait, const void*)
{
    add_mutex(mutex_acquire, kind, wait);
}

void on_mutex_acquired(ompt_mutex_t kind, ompt_wait_id_t wait, const void*)
{
    add_mutex(mutex_acquired, kind, wait);
}

void on_mutex_released(ompt_mutex_t kind, ompt_wait_id_t wait, const void*)
{
    add_mutex(mutex_released, kind, wait);
}

void on_task_create(ompt_data_t*, const ompt_frame_t*, ompt_data_t* task, int flags, int, const void*)
{
    task->value = static_cast<uint64_t>(tasks.fetch_add(1) + 1);
    add(task_create, static_cast<int64_t>(task->value), flags);
}

void on_task_schedule(ompt_data_t* prior, ompt_task_status_t status, ompt_data_t* next)
{
    add(task_schedule, prior != nullptr ? static_cast<int64_t>(prior->value) : 0, status,
        next != nullptr ? static_cast<int64_t>(next->value) : 0);
}

// What the bounds shim reports, on the thread the runtime answered.
void on_static_chunks(int64_t first, int64_t last, int64_t stride, int64_t count, int chunked)
{
    add(static_chunks, first, last, stride, count | (static_cast<int64_t>(chunked != 0) << 62));
}

void on_dispatched(int64_t first, int64_t last, int more)
{
    add(dispatched, first, last, more);
}

void on_loop_source(int64_t line, int64_t schedule, int64_t chunk)
{
    add(loop_source, line, schedule, chunk);
}

void on_taskloop_chunk(int64_t first, int64_t last)
{
    add(taskloop_chunk, first, last);
}

void on_cancel(ompt_data_t*, int flags, const void*)
{
    add(cancel, flags);
}

const timeline_bounds_sink bounds_sink = {on_static_chunks, on_dispatched, on_loop_source, on_taskloop_chunk};

void write_record();

int initialize(ompt_function_lookup_t lookup, int, ompt_data_t*)
{
    set_callback = reinterpret_cast<ompt_set_callback_t>(lookup("ompt_set_callback"));
    get_thread_data = reinterpret_cast<ompt_get_thread_data_t>(lookup("ompt_get_thread_data"));
    if (set_callback == nullptr || get_thread_data == nullptr) {
        return 0;
    }
    if (const char* limit = std::getenv("COLLECTION_TIMELINE_REGIONS")) {
        region_limit = std::atoll(limit) > 0 ? std::atoll(limit) : region_limit;
    }
    set_callback(ompt_callback_parallel_begin, reinterpret_cast<ompt_callback_t>(on_parallel_begin));
    set_callback(ompt_callback_parallel_end, reinterpret_cast<ompt_callback_t>(on_parallel_end));
    set_callback(ompt_callback_implicit_task, reinterpret_cast<ompt_callback_t>(on_implicit_task));
    set_callback(ompt_callback_work, reinterpret_cast<ompt_callback_t>(on_work));
    set_callback(ompt_callback_sync_region_wait, reinterpret_cast<ompt_callback_t>(on_sync_wait));
    set_callback(ompt_callback_mutex_acquire, reinterpret_cast<ompt_callback_t>(on_mutex_acquire));
    set_callback(ompt_callback_mutex_acquired, reinterpret_cast<ompt_callback_t>(on_mutex_acquired));
    set_callback(ompt_callback_mutex_released, reinterpret_cast<ompt_callback_t>(on_mutex_released));
    set_callback(ompt_callback_task_create, reinterpret_cast<ompt_callback_t>(on_task_create));
    set_callback(ompt_callback_task_schedule, reinterpret_cast<ompt_callback_t>(on_task_schedule));
    set_callback(ompt_callback_cancel, reinterpret_cast<ompt_callback_t>(on_cancel));
    // The shim, when it was preloaded, is in the program's own address space.
    if (auto connect =
            reinterpret_cast<void (*)(const timeline_bounds_sink*)>(dlsym(RTLD_DEFAULT, "timeline_connect_bounds"))) {
        connect(&bounds_sink);
        bounds_connected = true;
    }
    // A program that calls exit inside a region ends before the runtime
    // finalizes its tool: the record is written at exit then.
    std::atexit(write_record);
    return 1;
}

void write_record()
{
    if (closed.exchange(true)) {
        return;
    }
    const char* path = std::getenv("COLLECTION_TIMELINE_RECORD");
    if (path == nullptr) {
        return;
    }
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(buffers_lock);
    std::fprintf(out, "timeline-record 1\nbounds %s\nregions %" PRId64 "\nregion-limit %" PRId64 "\n",
                 bounds_connected ? "yes" : "no", regions.load(), region_limit);
    for (thread_buffer* buffer = buffers; buffer != nullptr; buffer = buffer->next) {
        const int64_t count = buffer->published.load(std::memory_order_acquire);
        std::fprintf(out, "thread %d events %" PRId64 " dropped %" PRId64 "\n", buffer->number, count, buffer->dropped);
        for (int64_t n = 0; n < count; ++n) {
            const event& e = buffer->blocks[n / block_events][n % block_events];
            std::fprintf(out, "%d %" PRIu64 " %s %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\n", buffer->number,
                         e.ns, kind_words[e.kind], e.a, e.b, e.c, e.d);
        }
    }
    std::fprintf(out, "end\n");
    std::fclose(out);
}

void finalize(ompt_data_t*)
{
    write_record();
}

}  // namespace

extern "C" ompt_start_tool_result_t* ompt_start_tool(unsigned int, const char*)
{
    static ompt_start_tool_result_t result = {initialize, finalize, {0}};
    return &result;
}
