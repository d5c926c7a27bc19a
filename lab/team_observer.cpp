// Linked into every build of a learner's file: it watches each parallel
// region the program starts and writes the largest number of threads that
// really ran one region's body to the file named by LAB_TEAM_FILE, so that the
// lab can tell a fix that still runs in parallel from one that does not,
// without trusting what the program prints.
//
// It stands between the compiled code and the OpenMP runtime: a definition of
// the runtime's region entry in the program itself wins over the runtime's
// own, so the compiler's call lands here; the region is handed on to the
// runtime with a body that counts the threads entering it before it runs the
// original body. g++ enters regions through the GOMP_parallel* family of
// libgomp, clang through __kmpc_fork_call of libomp; the other side's entries
// are simply never called.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::atomic<int> largest_team{0};
std::mutex record_lock;

// Written again whenever a larger team was seen, so that a run stopped at its
// time limit still leaves what it had shown.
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

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// ---- libgomp ----

struct gomp_body {
    void (*fn)(void*);
    void* data;
    std::atomic<int> entered{0};
};

void gomp_counted(void* raw)
{
    auto* body = static_cast<gomp_body*>(raw);
    body->entered.fetch_add(1);
    body->fn(body->data);
}

}  // namespace

extern "C" {

void GOMP_parallel(void (*fn)(void*), void* data, unsigned num_threads, unsigned flags)
{
    static const auto real = next<void (*)(void (*)(void*), void*, unsigned, unsigned)>("GOMP_parallel");
    gomp_body body{fn, data};
    real(gomp_counted, &body, num_threads, flags);
    record(body.entered.load());
}

void GOMP_parallel_sections(void (*fn)(void*), void* data, unsigned num_threads, unsigned count, unsigned flags)
{
    static const auto real =
        next<void (*)(void (*)(void*), void*, unsigned, unsigned, unsigned)>("GOMP_parallel_sections");
    gomp_body body{fn, data};
    real(gomp_counted, &body, num_threads, count, flags);
    record(body.entered.load());
}

// The combined parallel loops with a schedule clause.
#define LAB_GOMP_LOOP(name)                                                                                     \
    void name(void (*fn)(void*), void* data, unsigned num_threads, long start, long end, long incr, long chunk, \
              unsigned flags)                                                                                   \
    {                                                                                                           \
        static const auto real =                                                                                \
            next<void (*)(void (*)(void*), void*, unsigned, long, long, long, long, unsigned)>(#name);          \
        gomp_body body{fn, data};                                                                               \
        real(gomp_counted, &body, num_threads, start, end, incr, chunk, flags);                                 \
        record(body.entered.load());                                                                            \
    }
#define LAB_GOMP_RUNTIME_LOOP(name)                                                                                   \
    void name(void (*fn)(void*), void* data, unsigned num_threads, long start, long end, long incr, unsigned flags)   \
    {                                                                                                                 \
        static const auto real = next<void (*)(void (*)(void*), void*, unsigned, long, long, long, unsigned)>(#name); \
        gomp_body body{fn, data};                                                                                     \
        real(gomp_counted, &body, num_threads, start, end, incr, flags);                                              \
        record(body.entered.load());                                                                                  \
    }
LAB_GOMP_LOOP(GOMP_parallel_loop_static)
LAB_GOMP_LOOP(GOMP_parallel_loop_dynamic)
LAB_GOMP_LOOP(GOMP_parallel_loop_guided)
LAB_GOMP_LOOP(GOMP_parallel_loop_nonmonotonic_dynamic)
LAB_GOMP_LOOP(GOMP_parallel_loop_nonmonotonic_guided)
LAB_GOMP_RUNTIME_LOOP(GOMP_parallel_loop_runtime)
LAB_GOMP_RUNTIME_LOOP(GOMP_parallel_loop_nonmonotonic_runtime)
LAB_GOMP_RUNTIME_LOOP(GOMP_parallel_loop_maybe_nonmonotonic_runtime)

// ---- libomp ----
//
// The outlined body takes the thread ids and then one pointer per shared
// variable; the runtime's entry passes them on as variadic arguments. The body
// is called back here through a switch on their number, as the runtime itself
// does; a region with more than the switch knows ends the run with a message.

struct ident_t;
using kmp_int32 = int;
using microtask = void (*)(kmp_int32*, kmp_int32*, ...);

namespace {

constexpr int most_arguments = 16;

struct kmp_body {
    microtask fn;
    int count;
    void* args[most_arguments];
    std::atomic<int> entered{0};
};

void kmp_counted(kmp_int32* gtid, kmp_int32* btid, kmp_body* body)
{
    body->entered.fetch_add(1);
    void** a = body->args;
    switch (body->count) {
    case 0: body->fn(gtid, btid); break;
    case 1: body->fn(gtid, btid, a[0]); break;
    case 2: body->fn(gtid, btid, a[0], a[1]); break;
    case 3: body->fn(gtid, btid, a[0], a[1], a[2]); break;
    case 4: body->fn(gtid, btid, a[0], a[1], a[2], a[3]); break;
    case 5: body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4]); break;
    case 6: body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5]); break;
    case 7: body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
    case 8: body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    case 9: body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); break;
    case 10: body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]); break;
    case 11: body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]); break;
    case 12: body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]); break;
    case 13:
        body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]);
        break;
    case 14:
        body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13]);
        break;
    case 15:
        body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                 a[14]);
        break;
    case 16:
        body->fn(gtid, btid, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                 a[14], a[15]);
        break;
    }
}

}  // namespace

void __kmpc_fork_call(ident_t* loc, kmp_int32 argc, microtask fn, ...)
{
    static const auto real = next<void (*)(ident_t*, kmp_int32, microtask, ...)>("__kmpc_fork_call");
    kmp_body body{fn, argc, {}};
    va_list list;
    va_start(list, fn);
    for (int n = 0; n < argc && n < most_arguments; ++n) {
        body.args[n] = va_arg(list, void*);
    }
    va_end(list);
    if (argc > most_arguments) {
        std::fprintf(stderr, "lab: a parallel region with more than %d shared variables cannot be watched\n",
                     most_arguments);
        std::_Exit(125);
    }
    real(loc, 1, reinterpret_cast<microtask>(kmp_counted), &body);
    record(body.entered.load());
}

}  // extern "C"
