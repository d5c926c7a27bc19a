// The runner's POSIX side: a child started with fork and execve, its streams
// read through pipes with poll, its end taken with waitpid.
//
// Each child leads a process group of its own, which its end takes whole. On
// Linux this process is also the subreaper of whatever a child leaves behind:
// a process that outlives its parent, or detaches into a session of its own,
// becomes a child of this one instead of init, and is ended with the run. A
// run's processes are told from others by the tag that its child's
// environment carries (COLLECTION_RUN: the tags of every runner above it, and
// its own), which their descendants inherit.
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "program_run.h"
#include "runner_steps.h"

extern char** environ;

namespace runner {

namespace {

std::vector<char*> c_strings(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (auto& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void set_nonblocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// What follows runs in a signal handler as well, so it uses only calls that
// are safe there: no allocation, no stdio, no locks.

// The process groups of the children running now, for the signal handler.
// A child beyond these is still ended there, as a child of this process.
constexpr int max_listed = 64;
std::atomic<int> running_groups[max_listed];

void enlist(int pid)
{
    for (auto& slot : running_groups) {
        int empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) {
            return;
        }
    }
}

void unlist(int pid)
{
    for (auto& slot : running_groups) {
        int listed = pid;
        if (slot.compare_exchange_strong(listed, 0)) {
            return;
        }
    }
}

// `number` in decimal at `at`; returns the end.
char* put_number(char* at, long number)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0) {
        *at++ = digits[--count];
    }
    return at;
}

char* put_text(char* at, const char* text)
{
    while (*text != '\0') {
        *at++ = *text++;
    }
    return at;
}

// LLVM's OpenMP runtime (clang's, and ThreadSanitizer's runs with it)
// registers itself in shared memory under its process id and removes the
// entry at its exit; a process killed (or ended by _exit) before that leaves
// the entry behind. Called for every process of a run that has ended, before
// it is reaped: until then its id cannot have been taken by another process,
// so what stands under that id is its own.
void remove_runtime_registration(int pid)
{
    for (const char* dir : {"/dev/shm/", "/tmp/"}) {
        char path[96];
        char* at = put_text(path, dir);
        at = put_text(at, "__KMP_REGISTERED_LIB_");
        at = put_number(at, pid);
        *at++ = '_';
        at = put_number(at, static_cast<long>(getuid()));
        *at = '\0';
        unlink(path);
    }
}

// Reaps the child `pid` if it has ended (waiting for that when `block`);
// tells whether it had. The child first loses what its runtime left registered.
bool reap(int pid, bool block, int& wait_status)
{
    siginfo_t info{};
    const int wait_flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    while (waitid(P_PID, static_cast<id_t>(pid), &info, wait_flags) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    if (info.si_pid == 0) {
        return false;
    }
    remove_runtime_registration(pid);
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {}
    return true;
}

// Calls visit(pid) for every child of every thread of this process, read
// from /proc/self/task/<thread>/children; returns how many it visited.
template <class Visit>
int each_child(Visit visit)
{
    int visited = 0;
#ifdef __linux__
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) {
        return 0;
    }
    alignas(8) char entries[4096];
    for (;;) {
        const long size = syscall(SYS_getdents64, tasks, entries, sizeof entries);
        if (size <= 0) {
            break;
        }
        for (long at = 0; at < size;) {
            // struct linux_dirent64: inode (8 bytes), offset (8), record length (2), type (1), name.
            unsigned short length = 0;
            __builtin_memcpy(&length, entries + at + 16, sizeof length);
            const char* task = entries + at + 19;
            at += length;
            if (task[0] < '0' || task[0] > '9') {
                continue;
            }
            char path[64];
            char* end = put_text(path, "/proc/self/task/");
            end = put_text(end, task);
            *put_text(end, "/children") = '\0';  // put_text writes no terminator
            const int list = open(path, O_RDONLY | O_CLOEXEC);
            if (list < 0) {
                continue;
            }
            char text[4096];
            long pid = 0;
            for (ssize_t got; (got = read(list, text, sizeof text)) > 0;) {
                for (ssize_t n = 0; n < got; ++n) {
                    if (text[n] >= '0' && text[n] <= '9') {
                        pid = pid * 10 + (text[n] - '0');
                    } else if (pid > 0) {
                        visit(static_cast<int>(pid));
                        ++visited;
                        pid = 0;
                    }
                }
            }
            if (pid > 0) {
                visit(static_cast<int>(pid));
                ++visited;
            }
            close(list);
        }
    }
    close(tasks);
#else
    (void)visit;
#endif
    return visited;
}

// Ends the child `pid`, with the group it leads, and reaps it.
void end_and_reap(int pid)
{
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int ignored = 0;
    reap(pid, true, ignored);
}

// Adopting what the children leave behind needs Linux, and no launcher: a
// launcher such as Wine leaves its own server running on purpose.
bool adopting()
{
#ifdef __linux__
    static const bool adopts = steps::launcher().empty() && prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    return adopts;
#else
    return false;
#endif
}

// Whether the environment of process `pid` holds `tag` among its COLLECTION_RUN tags.
bool carries_tag(int pid, const std::string& tag)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string key = "COLLECTION_RUN=";
    for (std::size_t at = 0; at < environment.size();) {
        std::size_t end = environment.find('\0', at);
        if (end == std::string::npos) {
            end = environment.size();
        }
        if (environment.compare(at, key.size(), key) == 0) {
            const std::string tags = " " + environment.substr(at + key.size(), end - at - key.size()) + " ";
            return tags.find(" " + tag + " ") != std::string::npos;
        }
        at = end + 1;
    }
    return false;
}

// The process group of process `pid` (from /proc/<pid>/stat, which a process
// that has ended but is not reaped yet still has), or 0.
int group_of(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // "pid (name) state parent group ...": the name may hold anything, so read after its last ')'.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) {
        return 0;
    }
    char state = 0;
    int parent = 0, group = 0;
    return std::sscanf(stat.c_str() + name_end + 1, " %c %d %d", &state, &parent, &group) == 3 ? group : 0;
}

// Ends every process of the run that this process has adopted: those still
// in its group (`group`), and those that left it but carry its tag; and what
// they leave in turn, a round at a time.
void end_leftovers(int group, const std::string& tag)
{
    for (int round = 0; round < 100; ++round) {
        std::vector<int> found;
        each_child([&](int pid) {
            if (group_of(pid) == group || carries_tag(pid, tag)) {
                found.push_back(pid);
            }
        });
        if (found.empty()) {
            return;
        }
        for (int pid : found) {
            end_and_reap(pid);
        }
    }
}

void (*signal_cleanup)() = nullptr;

void end_everything(int signal_number)
{
    for (auto& slot : running_groups) {
        const int group = slot.load();
        if (group > 0) {
            kill(-group, SIGKILL);
        }
    }
    // Every child now, the adopted ones with them; a round of reaping brings
    // in what they left, until none is left (or the rounds run out).
    for (int round = 0; round < 100 && each_child(end_and_reap) > 0; ++round) {}
    if (signal_cleanup != nullptr) {
        signal_cleanup();
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal_number, &plain, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

}  // namespace

void end_children_on_signals(void (*cleanup)())
{
    signal_cleanup = cleanup;
    adopting();
    struct sigaction action {};
    action.sa_handler = end_everything;
    sigemptyset(&action.sa_mask);
    for (int each : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, each);
    }
    for (int each : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(each, &action, nullptr);
    }
}

std::string steps::convert_to_utf8(const std::string& raw, const std::string& charset)
{
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("no iconv conversion from " + charset);
    }
    std::string out(raw.size() * 3 + 16, '\0');
    char* in_ptr = const_cast<char*>(raw.data());
    size_t in_left = raw.size();
    char* out_ptr = out.data();
    size_t out_left = out.size();
    while (in_left > 0) {
        if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) {
            // An invalid byte is kept as it is, so that a test shows it.
            if (errno == EILSEQ || errno == EINVAL) {
                *out_ptr++ = *in_ptr++;
                --in_left;
                --out_left;
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

struct child::process {
    int pid = -1;
    int in = -1, out = -1, err = -1;
    bool ended = false;
    int wait_status = 0;
    std::string tag;  // this run's COLLECTION_RUN tag, empty when nothing is adopted
};

namespace {

// The child's environment: this process's, less what the options set or
// unset, with what they set, and the run's tag after the tags of the runs above.
std::vector<std::string> child_environment(const run_options& options, const std::string& tag)
{
    const char* tags_above = std::getenv("COLLECTION_RUN");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool dropped = options.env.count(key) > 0 || (key == "COLLECTION_RUN" && !tag.empty());
        for (const auto& unset : options.unset_env) {
            dropped = dropped || unset == key;
        }
        if (!dropped) {
            env.push_back(entry);
        }
    }
    for (const auto& [key, value] : options.env) {
        env.push_back(key + "=" + value);
    }
    if (!tag.empty()) {
        env.push_back("COLLECTION_RUN=" + (tags_above != nullptr ? std::string(tags_above) + " " : "") + tag);
    }
    return env;
}

// The three pipes of a child, in, out and err, each [read end, write end].
struct pipes {
    int ends[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};

    // Close-on-exec, so that a child started beside this one from another
    // thread (the lab builds with both compilers at once) holds none of this
    // child's pipe ends; the child's own copies on 0, 1 and 2 are made by dup2,
    // which does not carry the flag.
    bool open()
    {
        for (auto& each : ends) {
            if (pipe2(each, O_CLOEXEC) != 0) {
                close_all();
                return false;
            }
        }
        return true;
    }
    void close_all()
    {
        for (auto& each : ends) {
            for (int& fd : each) {
                if (fd >= 0) {
                    close(fd);
                }
                fd = -1;
            }
        }
    }
};

// The child's side of the fork: its own process group, the pipes on 0, 1
// and 2, its processors and folder, then the program. Never returns.
[[noreturn]] void become_program(const run_options& options, pipes& p, const sigset_t& before, std::vector<char*>& argv,
                                 std::vector<char*>& env)
{
    for (int each : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (sigaction(each, nullptr, &now) == 0 && now.sa_handler == end_everything) {
            signal(each, SIG_DFL);
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    setpgid(0, 0);
    dup2(p.ends[0][0], 0);
    dup2(p.ends[1][1], 1);
    dup2(p.ends[2][1], 2);
    p.close_all();
    if (options.cpus) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : *options.cpus) {
            CPU_SET(cpu, &set);
        }
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            _exit(126);
        }
    }
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) {
        _exit(126);
    }
    execve(argv[0], argv.data(), env.data());
    // Not found as a path: look it up like a shell (a launcher such as "wine").
    execvpe(argv[0], argv.data(), env.data());
    _exit(127);
}

}  // namespace

child::child(const std::string& name, const run_options& options)
    : name_(name), options_(options), process_(std::make_unique<process>())
{
    std::vector<std::string> argv = steps::launcher();
    argv.push_back(program_path(name));
    argv.insert(argv.end(), options.args.begin(), options.args.end());

    static std::atomic<long> runs{0};
    if (adopting()) {
        process_->tag = std::to_string(getpid()) + "." + std::to_string(++runs);
    }
    std::vector<std::string> env = child_environment(options, process_->tag);
    pipes p;
    if (!p.open()) {
        throw std::runtime_error("pipe failed");
    }
    auto argv_c = c_strings(argv);
    auto env_c = c_strings(env);

    // The ending signals wait while the child is made: the child must not run
    // this process's handler (and its cleanup) before its exec resets it.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int each : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&ending, each);
    }
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    const int pid = fork();
    if (pid < 0) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        p.close_all();
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        become_program(options, p, before, argv_c, env_c);
    }
    enlist(pid);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(p.ends[0][0]);
    close(p.ends[1][1]);
    close(p.ends[2][1]);
    process_->pid = pid;
    process_->in = p.ends[0][1];
    process_->out = p.ends[1][0];
    process_->err = p.ends[2][0];
    set_nonblocking(process_->out);
    set_nonblocking(process_->err);
    signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty()) {
        send(options.input);
    }
}

child::~child()
{
    process& p = *process_;
    if (!p.ended && p.pid > 0) {
        stop_all();
    }
    for (int fd : {p.in, p.out, p.err}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

int child::pid() const
{
    return process_->pid;
}

void child::send(const std::string& bytes)
{
    process& p = *process_;
    // A child that never reads its input must not hold the test forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t done = 0;
    while (done < bytes.size() && p.in >= 0 && std::chrono::steady_clock::now() < deadline) {
        // Keep draining the child's output so that it never blocks on a full pipe.
        pollfd fds[3] = {{p.in, POLLOUT, 0}, {p.out, POLLIN, 0}, {p.err, POLLIN, 0}};
        poll(fds, 3, 1000);
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            break;
        }
        if (fds[0].revents & POLLOUT) {
            ssize_t n = write(p.in, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno != EINTR && errno != EAGAIN) {
                break;
            }
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        pump(0);
    }
}

void child::close_input()
{
    if (process_->in >= 0) {
        close(process_->in);
        process_->in = -1;
    }
}

bool child::reading() const
{
    return process_->out >= 0 || process_->err >= 0;
}

void child::pump(int timeout_ms)
{
    process& p = *process_;
    pollfd fds[2] = {{p.out, POLLIN, 0}, {p.err, POLLIN, 0}};
    int count = 0;
    if (p.out >= 0)
        fds[count++] = {p.out, POLLIN, 0};
    if (p.err >= 0)
        fds[count++] = {p.err, POLLIN, 0};
    if (count == 0) {
        return;
    }
    if (poll(fds, count, timeout_ms) <= 0) {
        return;
    }
    char buffer[65536];
    for (int n = 0; n < count; ++n) {
        if (fds[n].revents == 0) {
            continue;
        }
        for (;;) {
            ssize_t got = read(fds[n].fd, buffer, sizeof buffer);
            if (got > 0) {
                (fds[n].fd == p.out ? out_bytes_ : err_bytes_).append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0) {  // end of this stream
                int& fd = fds[n].fd == p.out ? p.out : p.err;
                close(fd);
                fd = -1;
            }
            break;
        }
    }
}

bool child::exited(int wait_ms)
{
    process& p = *process_;
    if (reap(p.pid, false, p.wait_status)) {
        p.ended = true;
        return true;
    }
    if (wait_ms > 0) {
        usleep(static_cast<useconds_t>(wait_ms) * 1000);
    }
    return false;
}

void child::stop_all()
{
    process& p = *process_;
    kill(-p.pid, SIGKILL);
    if (!p.ended) {
        reap(p.pid, true, p.wait_status);
        p.ended = true;
    }
    if (!p.tag.empty()) {
        end_leftovers(p.pid, p.tag);
    }
    unlist(p.pid);
}

void child::read_ending(run_result& result) const
{
    const process& p = *process_;
    if (WIFEXITED(p.wait_status) && !result.timed_out) {
        result.status = WEXITSTATUS(p.wait_status);
    } else if (WIFSIGNALED(p.wait_status)) {
        result.signal = WTERMSIG(p.wait_status);
    }
}

std::string steps::own_directory()
{
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0) {
        return ".";
    }
    const std::string own(path, static_cast<std::size_t>(size));
    return own.substr(0, own.rfind('/'));
}

int own_processor_count()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return CPU_COUNT(&set);
}

std::vector<int> own_processors()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

bool program_built(const std::string& name)
{
    return access(program_path(name).c_str(), X_OK) == 0;
}

bool display_present()
{
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace runner
