// Linked into every build of a learner's file: it names to the lab each
// thread that enters a parallel region's body, and holds the program at its
// end until the lab has looked at it, so that the lab can tell a fix that
// still runs in parallel from one that does not.
//
// What it writes only describes: the lab decides. The file named by
// LAB_TEAM_FILE gets the id of every thread that entered a region (as the
// program's own namespace numbers it), one a line, written again whenever a
// new thread enters; at the program's end the line "end" follows, and the
// program waits until the lab has emptied the file. The lab counts only the
// ids that it finds among the threads of the running process in /proc, so a
// program that writes the file itself proves no more threads than it has;
// threads that never enter a region (the race detector's background thread,
// the runtime's helpers) are never named.
//
// Each runtime is watched its own way:
// - libomp (clang) offers the OpenMP tools interface: the runtime looks for
//   ompt_start_tool in the program, and then tells the tool of every thread
//   that enters a region. The race detector's own tool (Archer) uses the
//   same interface, and the runtime takes only the first tool it finds, so
//   this one starts Archer itself and passes every event on to it.
// - libgomp (g++) has no such interface: a definition of its region entries
//   (GOMP_parallel and its family) in the program wins over the runtime's own,
//   so the compiler's call lands here and is handed on to the runtime with a
//   body that names the thread entering it. An entry is only ever handed on
//   to the runtime's own: if the runtime cannot be found, the run ends with a
//   message instead of a call through nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

extern "C" int omp_get_max_threads();

namespace {

std::mutex record_lock;
constexpr int most_named = 1024;
int named[most_named];
int named_count = 0;
thread_local bool this_thread_named = false;

// The file as it is now: the named threads, and "end" once the program ends.
void write_names(const char* path, bool at_end)
{
    std::string text;
    for (int n = 0; n < named_count; ++n) {
        text += std::to_string(named[n]) + "\n";
    }
    if (at_end) {
        text += "end\n";
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            // Nothing to do: the lab then finds fewer threads, never more.
        }
        close(fd);
    }
}

// At the program's end, while its threads still live: "end", then a wait
// until the lab has read the threads and emptied or removed the file (at
// most 10 s, for a lab that is gone). Inside a sandbox the file is bound in
// from the lab's side, where removing it would not show: the lab empties it.
void hold_at_end()
{
    const char* path = std::getenv("LAB_TEAM_FILE");
    if (path == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(record_lock);
        write_names(path, true);
    }
    const timespec pause{0, 1'000'000};
    struct stat seen {};
    for (int waited = 0; waited < 10'000 && stat(path, &seen) == 0 && seen.st_size > 0; ++waited) {
        nanosleep(&pause, nullptr);
    }
}

// The first time a thread enters a region, it is named. The first region
// also sets the hold at the end: registered after the runtime's own exit
// work, it runs before it, while the team's threads are still there.
void record()
{
    if (this_thread_named) {
        return;
    }
    this_thread_named = true;
    const char* path = std::getenv("LAB_TEAM_FILE");
    if (path == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(record_lock);
    if (named_count == 0) {
        std::atexit(hold_at_end);
    }
    if (named_count < most_named) {
        named[named_count++] = static_cast<int>(syscall(SYS_gettid));
        write_names(path, false);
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
enum ompt_event : int { implicit_task = 7 };
constexpr int ompt_set_never = 1;
constexpr int ompt_scope_begin = 1;
constexpr int ompt_task_initial = 0x1;
using ompt_set_callback_t = int (*)(int, ompt_callback_t);
using implicit_task_t = void (*)(int, ompt_data_t*, ompt_data_t*, unsigned, unsigned, int);

// The tool after this one (Archer), with the callbacks it asked for on the
// events this one watches too.
ompt_start_tool_result_t* next_tool = nullptr;
ompt_function_lookup_t runtime_lookup = nullptr;
ompt_set_callback_t runtime_set_callback = nullptr;
implicit_task_t next_implicit_task = nullptr;

void on_implicit_task(int endpoint, ompt_data_t* region, ompt_data_t* task, unsigned team, unsigned index, int flags)
{
    if (endpoint == ompt_scope_begin && (flags & ompt_task_initial) == 0 && region != nullptr) {
        record();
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
        next_implicit_task = nullptr;
    }
    const bool watched =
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
};

void gomp_counted(void* raw)
{
    auto* body = static_cast<gomp_body*>(raw);
    record();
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
