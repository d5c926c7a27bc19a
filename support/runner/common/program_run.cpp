// The runner's logic that does not depend on how the system starts a process.
#include "program_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "runner_steps.h"

namespace runner {

namespace steps {

std::string setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

// Time limits are there to end a program that hangs, not to judge its speed:
// under a sanitizer, which slows programs down several times, the test presets
// stretch them with COLLECTION_TIME_LIMIT_SCALE.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit)
{
    static const long scale = [] {
        const long value = std::atol(setting("COLLECTION_TIME_LIMIT_SCALE", "1").c_str());
        return value > 1 ? value : 1L;
    }();
    return limit * scale;
}

std::vector<std::string> launcher()
{
    std::vector<std::string> words;
    std::istringstream in(setting("COLLECTION_LAUNCHER", COLLECTION_LAUNCHER_DEFAULT));
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

}  // namespace steps

void kept_stream::append(const char* bytes, std::size_t size)
{
    const std::size_t to_head = std::min(size, part_ - head_.size());
    head_.append(bytes, to_head);
    bytes += to_head;
    size -= to_head;
    if (size == 0) {
        return;
    }
    // The tail grows to twice its part before its front is dropped, so each
    // byte is moved at most once more however small the pieces come.
    if (size >= part_) {
        left_out_ += tail_.size() + size - part_;
        tail_.assign(bytes + size - part_, part_);
        return;
    }
    tail_.append(bytes, size);
    if (tail_.size() > 2 * part_) {
        left_out_ += tail_.size() - part_;
        tail_.erase(0, tail_.size() - part_);
    }
}

std::size_t kept_stream::left_out() const
{
    return left_out_ + (tail_.size() > part_ ? tail_.size() - part_ : 0);
}

std::string kept_stream::text() const
{
    if (left_out() == 0) {
        return head_ + tail_;
    }
    return head_ + "\n[... " + std::to_string(left_out()) + " bytes left out ...]\n" +
           tail_.substr(tail_.size() - part_);
}

std::string normalise(const std::string& raw)
{
    std::string text = raw;
    const std::string charset = steps::setting("COLLECTION_TEXT_CHARSET", COLLECTION_TEXT_CHARSET_DEFAULT);
    if (charset != "UTF-8") {
        text = steps::convert_to_utf8(text, charset);
    }
    return unix_line_ends(text);
}

std::string unix_line_ends(const std::string& text)
{
    std::string unix_text;
    unix_text.reserve(text.size());
    for (std::size_t n = 0; n < text.size(); ++n) {
        if (text[n] == '\r' && n + 1 < text.size() && text[n + 1] == '\n') {
            continue;
        }
        unix_text += text[n];
    }
    return unix_text;
}

std::string program_path(const std::string& name)
{
    std::string dir = steps::setting("COLLECTION_BIN_DIR", COLLECTION_BIN_DIR_DEFAULT);
    if (dir.empty()) {
        dir = steps::own_directory();
    }
    // Joined with the system's own separator, so that the path shown reads as
    // one typed there, and read and written as UTF-8 on every system (a narrow
    // path means the code page of the moment to some libraries on Windows).
    const std::string file = name + steps::setting("COLLECTION_EXE_SUFFIX", COLLECTION_EXE_SUFFIX_DEFAULT);
    auto path = std::filesystem::path(std::u8string(dir.begin(), dir.end())) /
                std::filesystem::path(std::u8string(file.begin(), file.end()));
    const std::u8string text = path.make_preferred().u8string();
    return std::string(text.begin(), text.end());
}

bool child::wait_for_output(const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + steps::scaled(limit);
    while (normalise(out_bytes_.text()).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline || !reading()) {
            return normalise(out_bytes_.text()).find(text) != std::string::npos;
        }
        pump(20);
    }
    return true;
}

std::string child::output_so_far()
{
    pump(0);
    return normalise(out_bytes_.text());
}

run_result child::finish(std::chrono::milliseconds limit)
{
    run_result result = end(steps::scaled(limit));
    result.out = options_.raw ? out_bytes_.text() : normalise(out_bytes_.text());
    result.err = options_.raw ? err_bytes_.text() : normalise(err_bytes_.text());
    result.out_left_out = out_bytes_.left_out();
    result.err_left_out = err_bytes_.left_out();
    return result;
}

// Once the child has ended, what it printed last may still be on its way: on
// Windows a thread reads each pipe and hands over what it read a piece at a
// time, and on a busy machine it may not have run since the child's last
// writes. So the streams are read until both end; a grandchild that holds
// them open gets a second, then the run stops.
void child::drain()
{
    const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (reading() && std::chrono::steady_clock::now() < given_up) {
        pump(20);
    }
}

run_result child::end(std::chrono::milliseconds limit)
{
    run_result result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto next_watch = std::chrono::steady_clock::now() + options_.watch_every;
    for (;;) {
        pump(reading() ? 20 : 0);
        if (options_.watch && std::chrono::steady_clock::now() >= next_watch) {
            next_watch = std::chrono::steady_clock::now() + options_.watch_every;
            if (!options_.watch(pid())) {
                result.watch_stopped = true;
                break;
            }
        }
        // With both streams closed there is nothing to read while it runs: wait for the end a little.
        if (exited(reading() ? 0 : 2)) {
            drain();
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            break;
        }
    }
    stop_all();  // nothing of the run outlives it
    read_ending(result);
    return result;
}

namespace {

run_result run_once(const std::string& name, const run_options& options)
{
    child process(name, options);
    process.close_input();
    return process.finish(options.timeout);
}

// Under a heavily loaded machine Wine now and then fails to start a program:
// it ends with status 1 and prints nothing at all. No program of the
// collection ends with status 1, so such a run under a launcher is the
// launcher's failure, not the program's, and it is tried again (a few times,
// each noted on the test's standard error).
bool launcher_failed(const run_result& result)
{
    return !steps::launcher().empty() && result.status == 1 && result.out.empty() && result.err.empty();
}

}  // namespace

run_result run_program(const std::string& name, const run_options& options)
{
    run_result result = run_once(name, options);
    for (int retry = 0; retry < 3 && launcher_failed(result); ++retry) {
        std::fprintf(stderr, "[runner] the launcher did not start %s (status 1, no output); trying again\n",
                     name.c_str());
        result = run_once(name, options);
    }
    return result;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            result.push_back(text.substr(start));
            break;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace runner
