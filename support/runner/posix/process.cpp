// The runner's POSIX side: a child started with fork and execve, its streams
// read through pipes with poll, its end taken with waitpid.
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

}  // namespace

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
};

child::child(const std::string& name, const run_options& options)
    : name_(name), options_(options), process_(std::make_unique<process>())
{
    std::vector<std::string> argv = steps::launcher();
    argv.push_back(program_path(name));
    argv.insert(argv.end(), options.args.begin(), options.args.end());

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool dropped = options.env.count(key) > 0;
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

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    auto argv_c = c_strings(argv);
    auto env_c = c_strings(env);

    const int pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        setpgid(0, 0);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            close(fd);
        }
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
        execve(argv_c[0], argv_c.data(), env_c.data());
        // Not found as a path: look it up like a shell (a launcher such as "wine").
        execvpe(argv_c[0], argv_c.data(), env_c.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    process_->pid = pid;
    process_->in = in_pipe[1];
    process_->out = out_pipe[0];
    process_->err = err_pipe[0];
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
        kill(-p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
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
    int status = 0;
    if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
        p.ended = true;
        p.wait_status = status;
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
        waitpid(p.pid, &p.wait_status, 0);
        p.ended = true;
    }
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

bool program_built(const std::string& name)
{
    return access(program_path(name).c_str(), X_OK) == 0;
}

bool display_present()
{
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

int one_cpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) == 0) {
        return 0;
    }
    int pick = static_cast<int>(getpid() % CPU_COUNT(&set));
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set) && pick-- == 0) {
            return cpu;
        }
    }
    return 0;
}

}  // namespace runner
