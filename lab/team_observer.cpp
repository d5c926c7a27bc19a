// Linked into every build of a learner's file: it watches each parallel
// region the program starts and writes the largest number of threads that
// really entered one region's body to the file named by LAB_TEAM_FILE, so that
// the lab can tell a fix that still runs in parallel from one that does not,
// without trusting what the program prints. The file is written again as soon
// as a thread makes the team larger than any seen before, so that a run
// stopped at its time limit mid-region still leaves the team it had.
//
// Each runtime is watched its own way:
// - libomp (clang) offers the OpenMP tools interface: the runtime looks for
//   ompt_start_tool in the program, and then tells the tool of every region
//   that begins and of every thread that enters one. The race detector's own
//   tool (Archer) uses the same interface, and the runtime takes only the
//   first tool it finds, so this one starts Archer itself and passes every
//   event on to it.
// - libgomp (g++) has no such interface: a definition of its region entries
//   (GOMP_parallel and its family) in the program wins over the runtime's own,
//   so the compiler's call lands here and is handed on to the runtime with a
//   body that counts the threads entering it. An entry is only ever handed on
//   to the runtime's own: if the runtime cannot be found, the run ends with a
//   message instead of a call through nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

extern "C" int omp_get_max_threads();

namespace {

std::atomic<int> largest_team{0};
std::mutex record_lock;

// Written again whenever a larger team was seen.
void record(int threads)
{
    int seen = largest_team.load();
    while (threads > seen && !largest_team.compare_exchange_weak(seen, threads)) {}
    if (threads <= seen) {
        return;
    }
    const char* path = std::getenv("LAB_TEAM_FILE");
    if (path == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(record_lock);
    if (threads < largest_team.load()) {
        return;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%d\n", threads);
        if (write(fd, text, static_cast<size_t>(length)) != length) {
            // Nothing to do: the lab then reads a team it cannot trust and says so.
        }
        close(fd);
    }
}

// Keeps the OpenMP runtime among the program's libraries even when the
// program itself calls nothing of it but the region entries defined here:
// the linker would otherwise drop it, and with it every entry to hand on to.
[[maybe_unused]] int (*volatile keep_runtime)() = &omp_get_max_threads;

// A run stopped at its time limit is judged by what it had printed: its
// standard output goes out line by line, so that what it printed is not
// lost in a buffer when it is stopped.
[[maybe_unused]] const int line_buffered = std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

// ---- the OpenMP tools interface (libomp) ----
//
// The few declarations this needs, as the OpenMP standard defines them
// (the compilers do not all ship the header).

union ompt_data_t {
    std::uint64_t value;
    void* ptr;
};
using ompt_interface_fn_t = void (*)();
using ompt_function_lookup_t = ompt_interface_fn_t (*)(const char*);
using ompt_callback_t = void (*)();
using ompt_initialize_t = int (*)(ompt_function_lookup_t, int, ompt_data_t*);
using ompt_finalize_t = void (*)(ompt_data_t*);
struct ompt_start_tool_result_t {
    ompt_initialize_t initialize;
    ompt_finalize_t finalize;
    ompt_data_t tool_data;
};
using ompt_start_tool_t = ompt_start_tool_result_t* (*)(unsigned, const char*);
enum ompt_event : int { parallel_begin = 3, parallel_end = 4, implicit_task = 7 };
constexpr int ompt_set_never = 1;
constexpr int ompt_scope_begin = 1;
constexpr int ompt_task_initial = 0x1;
using ompt_set_callback_t = int (*)(int, ompt_callback_t);
using parallel_begin_t = void (*)(ompt_data_t*, const void*, ompt_data_t*, unsigned, int, const void*);
using parallel_end_t = void (*)(ompt_data_t*, ompt_data_t*, int, const void*);
using implicit_task_t = void (*)(int, ompt_data_t*, ompt_data_t*, unsigned, unsigned, int);

// The tool after this one (Archer), with the callbacks it asked for on the
// events this one watches too.
ompt_start_tool_result_t* next_tool = nullptr;
ompt_function_lookup_t runtime_lookup = nullptr;
ompt_set_callback_t runtime_set_callback = nullptr;
parallel_begin_t next_parallel_begin = nullptr;
parallel_end_t next_parallel_end = nullptr;
implicit_task_t next_implicit_task = nullptr;

// A region is known by the value in its data (the next tool's pointer, or a
// number of this one's): its threads see a copy of the data that the runtime
// handed to the region's beginning, not the same place. The regions running
// at one time each hold a slot here while they run.
constexpr int slot_count = 256;
struct region_slot {
    std::atomic<std::uint64_t> key{0};
    std::atomic<int> entered{0};
};
region_slot slots[slot_count];
std::atomic<std::uint64_t> regions_begun{0};

region_slot* slot_of(std::uint64_t key)
{
    for (int n = 0; n < slot_count; ++n) {
        auto& slot = slots[(key + static_cast<std::uint64_t>(n)) % slot_count];
        if (slot.key.load() == key) {
            return &slot;
        }
    }
    return nullptr;
}

void on_parallel_begin(ompt_data_t* encountering, const void* frame, ompt_data_t* region, unsigned requested, int flags,
                       const void* code)
{
    if (next_parallel_begin != nullptr) {
        next_parallel_begin(encountering, frame, region, requested, flags, code);
    }
    if (region->value == 0) {
        // Odd numbers: never the same as a pointer the next tool might keep.
        region->value = (regions_begun.fetch_add(1) << 1) | 1;
    }
    for (int n = 0; n < slot_count; ++n) {
        auto& slot = slots[(region->value + static_cast<std::uint64_t>(n)) % slot_count];
        std::uint64_t free = 0;
        if (slot.key.compare_exchange_strong(free, region->value)) {
            slot.entered.store(0);
            return;
        }
    }
}

void on_parallel_end(ompt_data_t* region, ompt_data_t* encountering, int flags, const void* code)
{
    if (auto* slot = slot_of(region->value)) {
        slot->key.store(0);
    }
    if (next_parallel_end != nullptr) {
        next_parallel_end(region, encountering, flags, code);
    }
}

void on_implicit_task(int endpoint, ompt_data_t* region, ompt_data_t* task, unsigned team, unsigned index, int flags)
{
    if (endpoint == ompt_scope_begin && (flags & ompt_task_initial) == 0 && region != nullptr) {
        auto* slot = slot_of(region->value);
        // With no slot (more regions at once than slots) the thread's place
        // in the team still shows that many threads were made for it.
        record(slot != nullptr ? slot->entered.fetch_add(1) + 1 : static_cast<int>(index) + 1);
    }
    if (next_implicit_task != nullptr) {
        next_implicit_task(endpoint, region, task, team, index, flags);
    }
}

// What the next tool gets for ompt_set_callback: the events watched here are
// kept to be called from here; every other goes to the runtime.
int set_callback_for_next(int event, ompt_callback_t callback)
{
    switch (event) {
    case parallel_begin: next_parallel_begin = reinterpret_cast<parallel_begin_t>(callback); return 5;
    case parallel_end: next_parallel_end = reinterpret_cast<parallel_end_t>(callback); return 5;
    case implicit_task: next_implicit_task = reinterpret_cast<implicit_task_t>(callback); return 5;
    default: return runtime_set_callback(event, callback);
    }
}

ompt_interface_fn_t lookup_for_next(const char* name)
{
    if (std::strcmp(name, "ompt_set_callback") == 0) {
        return reinterpret_cast<ompt_interface_fn_t>(&set_callback_for_next);
    }
    return runtime_lookup(name);
}

int initialize(ompt_function_lookup_t lookup, int device, ompt_data_t*)
{
    runtime_lookup = lookup;
    runtime_set_callback = reinterpret_cast<ompt_set_callback_t>(lookup("ompt_set_callback"));
    if (runtime_set_callback == nullptr) {
        return 0;
    }
    if (next_tool != nullptr && next_tool->initialize != nullptr &&
        next_tool->initialize(&lookup_for_next, device, &next_tool->tool_data) == 0) {
        next_tool = nullptr;  // it declined: it gets no events
        next_parallel_begin = nullptr;
        next_parallel_end = nullptr;
        next_implicit_task = nullptr;
    }
    const bool watched =
        runtime_set_callback(parallel_begin, reinterpret_cast<ompt_callback_t>(&on_parallel_begin)) > ompt_set_never &&
        runtime_set_callback(parallel_end, reinterpret_cast<ompt_callback_t>(&on_parallel_end)) > ompt_set_never &&
        runtime_set_callback(implicit_task, reinterpret_cast<ompt_callback_t>(&on_implicit_task)) > ompt_set_never;
    return watched || next_tool != nullptr ? 1 : 0;
}

void finalize(ompt_data_t*)
{
    if (next_tool != nullptr && next_tool->finalize != nullptr) {
        next_tool->finalize(&next_tool->tool_data);
    }
}

// The tool the runtime would have started had this one not been there: one
// named by OMP_TOOL_LIBRARIES, else Archer, which declines without the race
// detector.
ompt_start_tool_result_t* start_next_tool(unsigned version, const char* runtime)
{
    std::string names = std::getenv("OMP_TOOL_LIBRARIES") != nullptr ? std::getenv("OMP_TOOL_LIBRARIES") : "";
    names += (names.empty() ? "" : ":") + std::string("libarcher.so");
    std::size_t start = 0;
    while (start <= names.size()) {
        const auto end = std::min(names.find(':', start), names.size());
        const std::string name = names.substr(start, end - start);
        start = end + 1;
        void* library = name.empty() ? nullptr : dlopen(name.c_str(), RTLD_LAZY);
        const auto started =
            library != nullptr ? reinterpret_cast<ompt_start_tool_t>(dlsym(library, "ompt_start_tool")) : nullptr;
        if (auto* result = started != nullptr ? started(version, runtime) : nullptr) {
            return result;
        }
    }
    return nullptr;
}

// ---- libgomp ----

template <typename F>
F runtime_entry(const char* name)
{
    auto entry = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (entry == nullptr) {
        if (void* library = dlopen("libgomp.so.1", RTLD_NOW | RTLD_GLOBAL)) {
            entry = reinterpret_cast<F>(dlsym(library, name));
        }
    }
    if (entry == nullptr) {
        std::fprintf(stderr, "lab: the OpenMP runtime has no %s\n", name);
        std::_Exit(125);
    }
    return entry;
}

struct gomp_body {
    void (*fn)(void*);
    void* data;
    std::atomic<int> entered{0};
};

void gomp_counted(void* raw)
{
    auto* body = static_cast<gomp_body*>(raw);
    record(body->entered.fetch_add(1) + 1);
    body->fn(body->data);
}

}  // namespace

extern "C" {

ompt_start_tool_result_t* ompt_start_tool(unsigned version, const char* runtime)
{
    static ompt_start_tool_result_t own{&initialize, &finalize, {0}};
    next_tool = start_next_tool(version, runtime);
    return &own;
}

void GOMP_parallel(void (*fn)(void*), void* data, unsigned num_threads, unsigned flags)
{
    static const auto real = runtime_entry<void (*)(void (*)(void*), void*, unsigned, unsigned)>("GOMP_parallel");
    gomp_body body{fn, data};
    real(gomp_counted, &body, num_threads, flags);
}

void GOMP_parallel_sections(void (*fn)(void*), void* data, unsigned num_threads, unsigned count, unsigned flags)
{
    static const auto real =
        runtime_entry<void (*)(void (*)(void*), void*, unsigned, unsigned, unsigned)>("GOMP_parallel_sections");
    gomp_body body{fn, data};
    real(gomp_counted, &body, num_threads, count, flags);
}

// The combined parallel loops with a schedule clause.
#define LAB_GOMP_LOOP(name)                                                                                     \
    void name(void (*fn)(void*), void* data, unsigned num_threads, long start, long end, long incr, long chunk, \
              unsigned flags)                                                                                   \
    {                                                                                                           \
        static const auto real =                                                                                \
            runtime_entry<void (*)(void (*)(void*), void*, unsigned, long, long, long, long, unsigned)>(#name); \
        gomp_body body{fn, data};                                                                               \
        real(gomp_counted, &body, num_threads, start, end, incr, chunk, flags);                                 \
    }
#define LAB_GOMP_RUNTIME_LOOP(name)                                                                                 \
    void name(void (*fn)(void*), void* data, unsigned num_threads, long start, long end, long incr, unsigned flags) \
    {                                                                                                               \
        static const auto real =                                                                                    \
            runtime_entry<void (*)(void (*)(void*), void*, unsigned, long, long, long, unsigned)>(#name);           \
        gomp_body body{fn, data};                                                                                   \
        real(gomp_counted, &body, num_threads, start, end, incr, flags);                                            \
    }
LAB_GOMP_LOOP(GOMP_parallel_loop_static)
LAB_GOMP_LOOP(GOMP_parallel_loop_dynamic)
LAB_GOMP_LOOP(GOMP_parallel_loop_guided)
LAB_GOMP_LOOP(GOMP_parallel_loop_nonmonotonic_dynamic)
LAB_GOMP_LOOP(GOMP_parallel_loop_nonmonotonic_guided)
LAB_GOMP_RUNTIME_LOOP(GOMP_parallel_loop_runtime)
LAB_GOMP_RUNTIME_LOOP(GOMP_parallel_loop_nonmonotonic_runtime)
LAB_GOMP_RUNTIME_LOOP(GOMP_parallel_loop_maybe_nonmonotonic_runtime)

}  // extern "C"
