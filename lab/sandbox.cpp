// The sandbox of every build and run of a learner's file: bwrap's command
// line, the limits watched from outside, and how a run in it ended (sandbox.h).
#include "sandbox.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "command_words.h"

namespace lab {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t mib = std::uint64_t(1) << 20;

std::string mib_text(std::uint64_t bytes)
{
    return std::to_string(bytes / mib) + " MiB";
}

// The lab's own program, which stands in front of the learner's inside.
std::string own_program()
{
    std::error_code failed;
    return fs::read_symlink("/proc/self/exe", failed).string();
}

// The system as the compilers and runtimes need it, read-only: /usr and /etc,
// and the top-level links of a merged /usr (or the folders themselves).
void add_system(std::vector<std::string>& args)
{
    // Of /etc only what loading and compiling a program reads: not the
    // machine's keys and accounts, which root in the sandbox could read.
    args.insert(args.end(), {"--ro-bind", "/usr", "/usr"});
    for (const char* etc : {"/etc/alternatives", "/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d",
                            "/etc/localtime", "/etc/locale.alias", "/etc/gcc", "/etc/clang"}) {
        args.insert(args.end(), {"--ro-bind-try", etc, etc});
    }
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        std::error_code failed;
        const auto kind = fs::symlink_status(top, failed).type();
        if (kind == fs::file_type::symlink) {
            args.insert(args.end(), {"--symlink", fs::read_symlink(top, failed).string(), top});
        } else if (kind == fs::file_type::directory) {
            args.insert(args.end(), {"--ro-bind", top, top});
        }
    }
    // The processors' layout, which the OpenMP runtimes read for their defaults.
    args.insert(args.end(), {"--ro-bind-try", "/sys/devices/system/cpu", "/sys/devices/system/cpu"});
}

// The options every sandbox has: its own namespaces, session and /proc, no
// capabilities (bwrap run by root would keep them otherwise), a /dev with
// the usual devices and a /dev/shm of its own (libomp registers there), and
// small tmpfs where the system would offer room to write.
std::vector<std::string> common_options(const limits& bound)
{
    const std::string size = std::to_string(bound.file_bytes);
    std::vector<std::string> args = {"--unshare-all", "--die-with-parent", "--new-session", "--cap-drop",
                                     "ALL",           "--clearenv"};
    add_system(args);
    // /dev itself is a tmpfs without a size: read-only, below its /dev/shm.
    args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--size", size, "--tmpfs", "/dev/shm", "--remount-ro",
                             "/dev", "--size", size, "--tmpfs", "/tmp"});
    return args;
}

}  // namespace

limits run_limits(int team)
{
    return {std::uint64_t(1) << 30, 64 * mib, 2 * team + 64};
}

limits build_limits()
{
    return {std::uint64_t(2) << 30, 256 * mib, 64};
}

bool within_limits(const std::vector<process_sample>& tree, const limits& bound, std::string& reason)
{
    std::size_t tasks = 0;
    for (const auto& process : tree) {
        tasks += std::max<std::size_t>(1, process.threads.size());
    }
    if (bound.memory_bytes > 0 && rss_bytes_of(tree) > bound.memory_bytes) {
        reason = "it uses more than " + mib_text(bound.memory_bytes) + " of memory";
    } else if (bound.tasks > 0 && tasks > static_cast<std::size_t>(bound.tasks)) {
        reason = "it started more than " + std::to_string(bound.tasks) + " processes and threads";
    } else {
        return true;
    }
    return false;
}

bool sandbox_within_limits(int pid, const limits& bound, std::string& reason)
{
    return within_limits(read_process_tree(pid), bound, reason);
}

bool sandbox_available(std::string& why)
{
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        const std::string bwrap = on_path("bwrap");
        if (bwrap.empty()) {
            failure = "bwrap is not on PATH";
            return;
        }
        runner::run_options settings;
        settings.args = common_options(build_limits());
        settings.args.insert(settings.args.end(), {"--remount-ro", "/", "/usr/bin/true"});
        settings.timeout = std::chrono::seconds(20);
        const auto tried = runner::run_program(bwrap, settings);
        if (tried.status != 0) {
            const auto said = runner::lines(tried.err);
            failure = said.empty() ? "bwrap ended with status " + std::to_string(tried.status) : said.front();
        }
    });
    why = failure;
    return failure.empty();
}

std::string no_sandbox_text(const std::string& why)
{
    return "cannot grade safely: no sandbox can be made here (" + why +
           "); install bubblewrap (scripts/lab installs it with the lab's packages) and allow user namespaces, "
           "or give --no-sandbox to run every file with your own rights";
}

launch sandboxed(const box& where, stage step, const limits& bound, const std::string& program,
                 const runner::run_options& settings, const std::vector<std::string>& lab_sources)
{
    launch made;
    made.program = on_path("bwrap");
    made.settings = settings;
    made.settings.working_dir = where.host;
    auto& args = made.settings.args;
    args = common_options(bound);
    args.insert(args.end(), {"--ro-bind", own_program(), inside_lab + std::string("/lab")});
    args.insert(args.end(), {"--bind", where.status(), "/box/status"});
    if (step == stage::build) {
        args.insert(args.end(), {"--ro-bind", where.src(), inside_src, "--bind", where.bin(), inside_bin});
        for (const auto& source : lab_sources) {
            args.insert(args.end(),
                        {"--ro-bind", source, inside_lab + std::string("/") + fs::path(source).filename().string()});
        }
        args.insert(args.end(), {"--chdir", inside_bin});
    } else {
        args.insert(args.end(),
                    {"--ro-bind", where.bin(), inside_bin, "--bind", where.team(), inside_team, "--size",
                     std::to_string(bound.file_bytes), "--tmpfs", inside_scratch, "--chdir", inside_scratch});
    }
    args.insert(args.end(), {"--remount-ro", "/"});
    // The environment: only what the build or run is given, and what any program expects.
    std::map<std::string, std::string> env = settings.env;
    for (const char* kept : {"PATH", "LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"}) {
        if (const char* value = std::getenv(kept); value != nullptr && env.count(kept) == 0) {
            env[kept] = value;
        }
    }
    env["HOME"] = step == stage::run ? inside_scratch : "/tmp";
    for (const auto& [name, value] : env) {
        args.insert(args.end(), {"--setenv", name, value});
    }
    args.insert(args.end(), {inside_lab + std::string("/lab"), "--in-sandbox", "/box/status",
                             std::to_string(bound.file_bytes), std::to_string(bound.tasks), program});
    args.insert(args.end(), settings.args.begin(), settings.args.end());
    return made;
}

bool read_ending(const box& where, runner::run_result& run, std::string& why)
{
    std::ifstream in(where.status());
    std::string how;
    int value = -1;
    if (in >> how >> value && (how == "exit" || how == "signal")) {
        if (!run.timed_out && !run.watch_stopped) {
            run.status = how == "exit" ? value : -1;
            run.signal = how == "signal" ? value : 0;
        }
        return true;
    }
    if (run.timed_out || run.watch_stopped || run.signal != 0) {
        // Stopped from outside before the program ended: the runner says how.
        return true;
    }
    const auto said = runner::lines(run.err);
    why = said.empty() ? "the sandbox ended with status " + std::to_string(run.status) + " before the program started"
                       : said.front();
    return false;
}

std::string limit_reason(const runner::run_result& run, const limits& bound, const std::string& watched)
{
    if (run.watch_stopped && !watched.empty()) {
        return watched;
    }
    if (run.signal == SIGXFSZ) {
        return "it wrote a file larger than " + mib_text(bound.file_bytes);
    }
    return "";
}

std::string copy_headers(const std::string& from, const std::string& to)
{
    constexpr std::uintmax_t most_bytes = mib;
    constexpr int most_files = 64;
    std::error_code failed;
    int copied = 0;
    for (const auto& item : fs::directory_iterator(from.empty() ? "." : from, failed)) {
        const auto extension = item.path().extension().string();
        const bool header = extension == ".h" || extension == ".hh" || extension == ".hpp" || extension == ".hxx" ||
                            extension == ".inc";
        std::error_code unread;
        if (!header || !item.is_regular_file(unread) || item.is_symlink(unread) ||
            item.file_size(unread) > most_bytes || copied >= most_files) {
            continue;
        }
        std::error_code written;
        fs::copy_file(item.path(), fs::path(to) / item.path().filename(), fs::copy_options::overwrite_existing,
                      written);
        if (written) {
            return "cannot copy " + item.path().string() + ": " + written.message();
        }
        ++copied;
    }
    return "";
}

int in_sandbox_main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: lab --in-sandbox STATUS FILE_BYTES TASKS PROGRAM ARGS...\n");
        return 125;
    }
    const char* status_path = argv[2];
    const rlim_t file_bytes = std::strtoull(argv[3], nullptr, 10);
    const rlim_t tasks = std::strtoull(argv[4], nullptr, 10);
    const rlimit file_limit{file_bytes, file_bytes}, task_limit{tasks, tasks}, no_core{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &file_limit) != 0 || setrlimit(RLIMIT_NPROC, &task_limit) != 0 ||
        setrlimit(RLIMIT_CORE, &no_core) != 0) {
        std::fprintf(stderr, "lab: cannot set the sandbox's limits: %s\n", std::strerror(errno));
        return 125;
    }
    // The file is truncated first, so that what the program may have written there does not count.
    std::FILE* status_file = std::fopen(status_path, "w");
    if (status_file == nullptr) {
        std::fprintf(stderr, "lab: cannot write %s: %s\n", status_path, std::strerror(errno));
        return 125;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "lab: cannot start %s: %s\n", argv[5], std::strerror(errno));
        return 125;
    }
    if (child == 0) {
        std::fclose(status_file);
        execv(argv[5], argv + 5);
        std::fprintf(stderr, "lab: cannot start %s: %s\n", argv[5], std::strerror(errno));
        std::_Exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    const bool signalled = WIFSIGNALED(status);
    const int value = signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    std::rewind(status_file);
    std::fprintf(status_file, "%s %d\n", signalled ? "signal" : "exit", value);
    std::fclose(status_file);
    // Nothing of the lab's own runs after the program's end: under a
    // sanitizer build of the lab, its exit checks would print into the
    // program's standard error.
    std::fflush(stderr);
    std::_Exit(signalled ? 128 + value : value);
}

}  // namespace lab
