// The runner's Windows side: a child started with CreateProcess in a job of
// its own, its standard streams pipes. Each output pipe is read by a thread of
// its own, so that a child that fills one stream while the runner waits on the
// other never blocks; the time limit ends the whole job with TerminateJobObject.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "program_run.h"
#include "runner_steps.h"
#include "wide_text.h"

namespace runner {

namespace {

// One output stream of the child, shared by the runner and the thread that
// reads it: the thread may outlive the child's record (a grandchild can hold
// the pipe open), so it keeps the stream alive itself.
struct stream_state {
    std::mutex lock;
    std::condition_variable changed;
    std::string bytes;  // read and not yet taken; guarded by lock, as is ended
    bool ended = false;
};

void read_all(HANDLE pipe, std::shared_ptr<stream_state> stream)
{
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        const bool read = ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0;
        std::lock_guard<std::mutex> hold(stream->lock);
        if (read && got > 0) {
            stream->bytes.append(buffer, got);
        } else if (!read) {
            stream->ended = true;
        }
        stream->changed.notify_all();
        if (!read) {
            break;
        }
    }
    CloseHandle(pipe);
}

// One word of a command line, quoted so that the child's C runtime reads it back unchanged.
std::string quoted(const std::string& word)
{
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
        return word;
    }
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are doubled only before a quote, which is escaped itself.
        text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

// Paths, arguments and settings are UTF-8 everywhere in the runner and the
// tour, and UTF-16 only at the system's calls, which all take the wide form:
// a folder or a user name in any script then reaches the system as it is.
// A text that is not UTF-8 (bytes from the system's own code page) is read in
// that code page instead.
std::wstring wide(const std::string& text)
{
    const std::wstring converted = platform::wide_from(CP_UTF8, text.data(), text.size(), MB_ERR_INVALID_CHARS);
    return converted.empty() ? platform::wide_from(CP_ACP, text.data(), text.size()) : converted;
}

bool same_name(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The runner's environment with the run's changes, as CreateProcessW takes it:
// "name=value" texts one after the other, each ended by a zero, and a closing zero.
std::wstring environment_block(const run_options& options)
{
    std::wstring block;
    wchar_t* inherited = GetEnvironmentStringsW();
    for (const wchar_t* entry = inherited; entry != nullptr && *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring text = entry;
        // The hidden entries of the drives' current directories begin with '='.
        const std::wstring key = text.substr(0, text.find(L'=', 1));
        bool dropped = false;
        for (const auto& [name, value] : options.env) {
            dropped = dropped || same_name(wide(name), key);
        }
        for (const auto& name : options.unset_env) {
            dropped = dropped || same_name(wide(name), key);
        }
        if (!dropped) {
            block.append(text).push_back(L'\0');
        }
    }
    if (inherited != nullptr) {
        FreeEnvironmentStringsW(inherited);
    }
    for (const auto& [name, value] : options.env) {
        block.append(wide(name + "=" + value)).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// A pipe whose one end the child inherits; the runner's end is not inherited.
void make_pipe(HANDLE& runner_end, HANDLE& child_end, bool child_reads)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reading = nullptr, writing = nullptr;
    // Room for what a test or the tour types, so that writing it never waits.
    if (CreatePipe(&reading, &writing, &inherit, 1 << 16) == 0) {
        throw std::runtime_error("CreatePipe failed");
    }
    runner_end = child_reads ? writing : reading;
    child_end = child_reads ? reading : writing;
    SetHandleInformation(runner_end, HANDLE_FLAG_INHERIT, 0);
}

DWORD_PTR affinity_mask(const std::vector<int>& cpus)
{
    DWORD_PTR mask = 0;
    for (int cpu : cpus) {
        if (cpu >= 0 && cpu < static_cast<int>(8 * sizeof mask)) {
            mask |= DWORD_PTR(1) << cpu;
        }
    }
    return mask;
}

// A program is started at most this many at a time: handles are inherited by
// whatever process is created while they are inheritable.
std::mutex starting;

// The jobs of the children running now, for the console control handler.
constexpr int max_listed = 64;
std::atomic<HANDLE> running_jobs[max_listed];

void enlist(HANDLE job)
{
    for (auto& slot : running_jobs) {
        HANDLE empty = nullptr;
        if (slot.compare_exchange_strong(empty, job)) {
            return;
        }
    }
}

void unlist(HANDLE job)
{
    for (auto& slot : running_jobs) {
        HANDLE listed = job;
        if (slot.compare_exchange_strong(listed, nullptr)) {
            return;
        }
    }
}

void (*signal_cleanup)() = nullptr;

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or the console's close
// arrives: every running job ends, with the whole tree in it.
BOOL WINAPI end_everything(DWORD event)
{
    for (auto& slot : running_jobs) {
        if (HANDLE job = slot.load()) {
            TerminateJobObject(job, 1);
        }
    }
    if (signal_cleanup != nullptr) {
        signal_cleanup();
    }
    // The status a console program gets from Ctrl-C when it does not handle it.
    ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? STATUS_CONTROL_C_EXIT : 1);
    return TRUE;
}

}  // namespace

std::string steps::convert_to_utf8(const std::string& raw, const std::string& charset)
{
    UINT code_page = 0;
    if (charset.starts_with("CP")) {
        code_page = static_cast<UINT>(std::atoi(charset.c_str() + 2));
    }
    if (code_page == 0 || !IsValidCodePage(code_page)) {
        throw std::runtime_error("no conversion from " + charset);
    }
    std::string out;
    out.reserve(raw.size() * 3 / 2);
    // Character by character, so that an invalid byte is kept as it is and a test shows it.
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t length =
            IsDBCSLeadByteEx(code_page, static_cast<BYTE>(raw[at])) && at + 1 < raw.size() ? 2 : 1;
        if (static_cast<unsigned char>(raw[at]) < 0x80) {
            out += raw[at++];
            continue;
        }
        wchar_t wide[2];
        const int got =
            MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, raw.data() + at, static_cast<int>(length), wide, 2);
        char utf8[8];
        const int made = got > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, got, utf8, sizeof utf8, nullptr, nullptr) : 0;
        if (made > 0) {
            out.append(utf8, static_cast<std::size_t>(made));
            at += length;
        } else {
            out += raw[at++];
        }
    }
    return out;
}

std::string steps::own_directory()
{
    // A folder's path may be longer than MAX_PATH: the buffer grows until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) {
            return ".";
        }
        if (size < path.size()) {
            path.resize(size);
            break;
        }
        path.resize(path.size() * 2);
    }
    return platform::utf8_from(path.substr(0, path.find_last_of(L"\\/")));
}

struct child::process {
    PROCESS_INFORMATION info{};
    HANDLE job = nullptr;
    HANDLE in = nullptr;
    std::shared_ptr<stream_state> out = std::make_shared<stream_state>();
    std::shared_ptr<stream_state> err = std::make_shared<stream_state>();
    bool out_open = true, err_open = true;  // until the runner has taken the stream's end
    bool ended = false;
    DWORD exit_code = 0;
};

child::child(const std::string& name, const run_options& options)
    : name_(name), options_(options), process_(std::make_unique<process>())
{
    process& p = *process_;
    std::string command;
    for (const auto& word : steps::launcher()) {
        command += quoted(word) + " ";
    }
    command += quoted(program_path(name));
    for (const auto& arg : options.args) {
        command += " " + quoted(arg);
    }
    std::wstring wide_command = wide(command);
    std::wstring environment = environment_block(options);
    const std::wstring working_dir = wide(options.working_dir);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE out_read = nullptr, err_read = nullptr;
    {
        std::lock_guard<std::mutex> one_at_a_time(starting);
        make_pipe(p.in, startup.hStdInput, true);
        make_pipe(out_read, startup.hStdOutput, false);
        make_pipe(err_read, startup.hStdError, false);
        const BOOL started =
            CreateProcessW(nullptr, wide_command.data(), nullptr, nullptr, TRUE,
                           CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                           working_dir.empty() ? nullptr : working_dir.c_str(), &startup, &p.info);
        const DWORD start_error = started == 0 ? GetLastError() : 0;
        for (HANDLE child_end : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
            CloseHandle(child_end);
        }
        if (started == 0) {
            for (HANDLE runner_end : {p.in, out_read, err_read}) {
                CloseHandle(runner_end);
            }
            p.in = nullptr;
            throw std::runtime_error("CreateProcess failed for " + command + " (Windows error " +
                                     std::to_string(start_error) + ")");
        }
    }
    // The job takes the child's own children with it when the run ends.
    p.job = CreateJobObjectA(nullptr, nullptr);
    if (p.job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(p.job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        if (AssignProcessToJobObject(p.job, p.info.hProcess) == 0) {
            CloseHandle(p.job);
            p.job = nullptr;
        } else {
            enlist(p.job);
        }
    }
    bool placed = true;
    if (options.cpus) {
        placed = SetProcessAffinityMask(p.info.hProcess, affinity_mask(*options.cpus)) != 0;
    }
    std::thread(read_all, out_read, p.out).detach();
    std::thread(read_all, err_read, p.err).detach();
    if (!placed) {
        // As the POSIX side does when the processors cannot be set: status 126.
        TerminateProcess(p.info.hProcess, 126);
    } else {
        ResumeThread(p.info.hThread);
    }
    if (!options.input.empty()) {
        send(options.input);
    }
}

child::~child()
{
    process& p = *process_;
    if (p.job != nullptr) {
        TerminateJobObject(p.job, 1);
        unlist(p.job);
        CloseHandle(p.job);
    } else if (!p.ended) {
        TerminateProcess(p.info.hProcess, 1);
    }
    if (p.in != nullptr) {
        CloseHandle(p.in);
    }
    CloseHandle(p.info.hThread);
    CloseHandle(p.info.hProcess);
}

int child::pid() const
{
    return static_cast<int>(process_->info.dwProcessId);
}

void child::send(const std::string& bytes)
{
    process& p = *process_;
    std::size_t done = 0;
    while (done < bytes.size() && p.in != nullptr) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 15));
        if (WriteFile(p.in, bytes.data() + done, size, &written, nullptr) == 0) {
            break;
        }
        done += written;
    }
}

void child::close_input()
{
    if (process_->in != nullptr) {
        CloseHandle(process_->in);
        process_->in = nullptr;
    }
}

bool child::reading() const
{
    return process_->out_open || process_->err_open;
}

void child::pump(int timeout_ms)
{
    process& p = *process_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto take = [](stream_state& stream, kept_stream& into, bool& open) {
        std::lock_guard<std::mutex> hold(stream.lock);
        const bool any = !stream.bytes.empty() || (open && stream.ended);
        into.append(stream.bytes.data(), stream.bytes.size());
        stream.bytes.clear();
        open = open && !stream.ended;
        return any;
    };
    for (;;) {
        const bool any = take(*p.out, out_bytes_, p.out_open) | take(*p.err, err_bytes_, p.err_open);
        if (any || !reading() || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        // Wait on the stream still open (standard output first) for news, a little at a time.
        stream_state& waited = p.out_open ? *p.out : *p.err;
        std::unique_lock<std::mutex> hold(waited.lock);
        waited.changed.wait_for(hold, std::chrono::milliseconds(5),
                                [&] { return !waited.bytes.empty() || waited.ended; });
    }
}

bool child::exited(int wait_ms)
{
    process& p = *process_;
    if (WaitForSingleObject(p.info.hProcess, static_cast<DWORD>(wait_ms)) != WAIT_OBJECT_0) {
        return false;
    }
    p.ended = true;
    GetExitCodeProcess(p.info.hProcess, &p.exit_code);
    return true;
}

void child::stop_all()
{
    process& p = *process_;
    if (p.job != nullptr) {
        TerminateJobObject(p.job, 1);
    } else if (!p.ended) {
        TerminateProcess(p.info.hProcess, 1);
    }
    if (!p.ended) {
        WaitForSingleObject(p.info.hProcess, INFINITE);
        p.ended = true;
        // What it printed before it was stopped, all of it.
        drain();
    }
}

void child::read_ending(run_result& result) const
{
    const DWORD code = process_->exit_code;
    if (result.timed_out) {
        return;
    }
    // An exception that ended the program (an access violation is
    // 0xC0000005) is its signal; an exit code is read as POSIX reads one.
    if ((code & 0xC0000000u) == 0xC0000000u) {
        result.signal = static_cast<int>(code);
    } else {
        result.status = static_cast<int>(code & 0xFF);
    }
}

std::vector<int> own_processors()
{
    std::vector<int> cpus;
    DWORD_PTR own = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &own, &system) != 0) {
        for (int cpu = 0; cpu < static_cast<int>(8 * sizeof own); ++cpu) {
            if (own & (DWORD_PTR(1) << cpu)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

void end_children_on_signals(void (*cleanup)())
{
    signal_cleanup = cleanup;
    SetConsoleCtrlHandler(end_everything, TRUE);
}

int own_processor_count()
{
    const auto cpus = own_processors();
    return cpus.empty() ? 1 : static_cast<int>(cpus.size());
}

bool program_built(const std::string& name)
{
    const DWORD attributes = GetFileAttributesW(wide(program_path(name)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool display_present()
{
    return true;
}

}  // namespace runner
