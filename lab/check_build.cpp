// The check's two builds of the learner's file, side by side, each in a
// sandbox of its own, and the small file and text helpers the check's stages share.
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "check_parts.h"
#include "check_text.h"
#include "command_words.h"
#include "shown_text.h"

namespace lab {

namespace fs = std::filesystem;

// g++ as the default preset builds; clang unoptimised under the detector, so
// that every access keeps its own line in the report.
const std::vector<build>& builds()
{
    static const std::vector<build> table = {
        {"g++, libgomp", "gomp", false, {"g++", "-std=c++20", "-O2", "-g", "-fopenmp"}},
        {"clang++, libomp, TSan",
         "tsan",
         true,
         {"clang++", "-std=c++20", "-O0", "-g", "-fno-omit-frame-pointer", "-fopenmp", "-fsanitize=thread"}},
    };
    return table;
}

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty()) {
        return;
    }
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void appendf(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (size > 0) {
        const std::size_t at = text.size();
        text.resize(at + static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data() + at, static_cast<std::size_t>(size) + 1, format, again);
        text.resize(at + static_cast<std::size_t>(size));
    }
    va_end(again);
}

std::optional<file_failure> write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
    }
    if (!file) {
        return file_failure{"cannot write " + path + ": " + std::strerror(errno)};
    }
    return std::nullopt;
}

bool reset_box_files(const layout& at)
{
    return !write_bytes(at.host.status(), "") && !write_bytes(at.host.team(), "");
}

namespace {

// The compiler's first error, for the one-line reason.
std::string first_error(const std::string& message)
{
    for (const auto& line : runner::lines(message)) {
        if (line.find("error") != std::string::npos) {
            return line;
        }
    }
    const auto all = runner::lines(message);
    return all.empty() ? "the compiler failed and said nothing" : all.front();
}

// A compiler's message as the page and the terminal take it: at most a few
// lines of a few hundred bytes, in valid UTF-8 (a binary or huge hand-in
// makes the compiler quote its bytes).
std::string cut_message(const std::string& message)
{
    constexpr std::size_t most_lines = 20, most_bytes = 300;
    const auto all = runner::lines(message);
    std::string cut;
    for (std::size_t n = 0; n < all.size() && n < most_lines; ++n) {
        std::string line = all[n];
        if (line.size() > most_bytes) {
            line = line.substr(0, most_bytes) + "...";
        }
        cut += valid_utf8(line) + "\n";
    }
    if (all.size() > most_lines) {
        cut += "[... " + std::to_string(all.size() - most_lines) + " more lines ...]\n";
    }
    return cut;
}

}  // namespace

bool build_both(const places& where, const std::string& name, const layout& at, const check_options& chosen,
                std::string& reason, std::vector<build_failure>& failures)
{
    const std::string copy = at.copy(name);
    const std::string observer = where.source + "/lab/team_observer.cpp";
    // The learner's own headers are copied beside the copy of the file.
    const std::string learner_dir = fs::path(copy).parent_path().string();
    const auto limit = std::chrono::milliseconds(static_cast<long>(chosen.build_limit * 1000));
    std::vector<runner::run_result> results(builds().size());
    std::vector<std::string> compilers(builds().size());
    std::vector<std::shared_ptr<std::string>> stopped_for(builds().size());
    std::vector<std::thread> running;
    for (std::size_t n = 0; n < builds().size(); ++n) {
        const auto& made = builds()[n];
        std::error_code ignored;
        fs::remove(at.host.bin() + "/" + made.file, ignored);
        compilers[n] = on_path(made.command[0]);
        if (compilers[n].empty()) {
            continue;
        }
        runner::run_options settings;
        settings.args.assign(made.command.begin() + 1, made.command.end());
        // The learner's own headers are found beside the learner's file.
        settings.args.insert(
            settings.args.end(),
            {"-iquote", learner_dir, copy, at.sandboxed ? std::string(inside_lab) + "/team_observer.cpp" : observer,
             "-o", at.program(made.file), "-ldl"});
        settings.timeout = limit;
        settings.working_dir = at.host.bin();
        // The compiler's temporaries, those of one stopped at its limit too, go
        // with the check's folder; in a sandbox they go with its own /tmp.
        settings.env["TMPDIR"] = at.sandboxed ? "/tmp" : at.host.bin();
        // Each compiler in a sandbox of its own, with its own status file, watched for its memory.
        box own = at.host;
        own.status_file = at.host.host + "/status-" + made.file;
        write_bytes(own.status(), "");
        const auto bound = build_limits();
        stopped_for[n] = std::make_shared<std::string>();
        settings.watch = [bound, said = stopped_for[n]](int pid) { return sandbox_within_limits(pid, bound, *said); };
        std::string path = compilers[n];
        if (at.sandboxed) {
            auto boxed = sandboxed(own, stage::build, bound, path, settings, {observer});
            path = boxed.program;
            settings = boxed.settings;
        }
        running.emplace_back([&results, n, path, settings, own, sandboxed = at.sandboxed] {
            results[n] = runner::run_program(path, settings);
            std::string why;
            if (sandboxed && !read_ending(own, results[n], why)) {
                results[n].err = "the sandbox could not start the compiler: " + why + "\n" + results[n].err;
            }
        });
    }
    for (auto& thread : running) {
        thread.join();
    }
    bool built = true;
    for (std::size_t n = 0; n < builds().size(); ++n) {
        const auto& made = builds()[n];
        const auto& result = results[n];
        std::string message;
        if (compilers[n].empty()) {
            message = "cannot find " + made.command[0] + " on PATH (scripts/lab installs it)";
        } else if (result.timed_out) {
            message = made.command[0] + " was still building after " + seconds_text(chosen.build_limit) +
                      ", the time limit of a build, and was stopped";
        } else if (result.watch_stopped) {
            message = made.command[0] + " was stopped: " + *stopped_for[n];
        } else if (result.status == 0 && result.signal == 0) {
            continue;
        } else {
            message = result.out + result.err;
            if (message.empty()) {
                message = made.command[0] + " failed and said nothing";
            }
        }
        replace_all(message, copy, where.learner_file(name));
        replace_all(message, where.root + "/", "");
        message = cut_message(message);
        while (!message.empty() && message.back() == '\n') {
            message.pop_back();
        }
        failures.push_back({made.label, message});
        if (built) {
            reason = first_error(message);
        }
        built = false;
    }
    return built;
}

}  // namespace lab
