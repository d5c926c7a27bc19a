#include "check.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "abridge.h"
#include "command_words.h"
#include "detector_report.h"
#include "glossary.h"
#include "outcome.h"
#include "program_run.h"
#include "queue.h"
#include "run_watch.h"
#include "sandbox.h"
#include "schedules.h"
#include "series.h"
#include "shown_text.h"
#include "wait_policy.h"

namespace lab {

namespace {

namespace fs = std::filesystem;

struct build {
    const char* label;                 // in the table
    const char* file;                  // the program's name in the exercise's build directory
    bool detector;                     // built with the race detector
    std::vector<std::string> command;  // the compiler and its flags; the sources and -o follow
};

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

std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// A failure of the lab's own files: said with the path and the reason.
struct file_failure {
    std::string message;
};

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

// The runner takes every program by its full path from here, so that checks
// in different build directories can run side by side in one process; its
// settings from the environment are the same for all of them, set once.
void prepare_runner()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setenv("COLLECTION_EXE_SUFFIX", "", 1);
        setenv("COLLECTION_LAUNCHER", "", 1);
        setenv("COLLECTION_TEXT_CHARSET", "UTF-8", 1);
        // The budget is the lab's own: no time limit is stretched.
        unsetenv("COLLECTION_TIME_LIMIT_SCALE");
    });
}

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

// Where a check's builds and runs find their files: the check's sandbox
// folder on the host, and the same files as the builds and runs see them,
// inside the sandbox or, without one, where they are.
struct layout {
    box host;
    bool sandboxed = true;

    std::string copy(const std::string& name) const
    {
        return (sandboxed ? std::string(inside_src) : host.src()) + "/" + name + ".cpp";
    }
    std::string program(const char* file) const
    {
        return (sandboxed ? std::string(inside_bin) : host.bin()) + "/" + file;
    }
    std::string team() const { return sandboxed ? inside_team : host.team(); }
};

// Empties the files a sandbox writes, before each build or run: a file
// missing would keep bwrap from binding it.
bool reset_box_files(const layout& at)
{
    return !write_bytes(at.host.status(), "") && !write_bytes(at.host.team(), "");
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

// Builds both programs side by side from the copy of the learner's file;
// true when both built. A failure's message is printed with the paths as the
// learner knows them. Each compiler has standard input closed and a time limit.
bool build_both(const places& where, const std::string& name, const layout& at, const check_options& chosen,
                std::string& reason, std::FILE* out)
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
        std::fprintf(out, "%s does not build (%s):\n%s\n\n", printable_name(where.learner_file(name)).c_str(),
                     made.label, message.c_str());
        if (built) {
            reason = first_error(message);
        }
        built = false;
    }
    return built;
}

// How the runs of one build at one team size came out, in the shared
// words, with what only the lab counts beside them.
struct cell {
    judging::tally runs;
    int reports = 0;          // runs with a detector report
    int serial = 0;           // runs that ended with no region of more than one thread
    int interleaved = 0;      // wrong runs whose lines only interleave (loop_pair_3_interleaved)
    int endless = 0;          // runs stopped while printing without end (printed_without_end)
    int detector_failed = 0;  // runs that the detector itself ended or could not go on with: not decided
    int limited = 0;          // runs stopped at a limit of the sandbox: broken
    int hung = 0;             // runs whose threads all slept, with no CPU time gained: broken
    int killed = 0;           // broken runs a signal ended
    int other_status = 0;     // broken runs that ended with a status other than 0
    int no_result = 0;        // broken runs that ended with 0 and without their result

    int count(judging::outcome result) const { return runs.count(result); }
    cell& operator+=(const cell& more)
    {
        runs += more.runs;
        reports += more.reports;
        serial += more.serial;
        interleaved += more.interleaved;
        endless += more.endless;
        detector_failed += more.detector_failed;
        limited += more.limited;
        hung += more.hung;
        killed += more.killed;
        other_status += more.other_status;
        no_result += more.no_result;
        return *this;
    }
};

struct sample {
    std::string where;  // "g++, libgomp, 4 threads"
    runner::run_result run;
    int team = 0;  // the team it was judged with
};

// The first run that went wrong and the first the detector reported on, of all series.
struct samples {
    std::optional<sample> wrong, report;
    // The first run that hung, where its threads slept, and the program they slept in.
    std::optional<sample> hang;
    run_watch hang_watch;
    std::string hang_program;  // as the runs see it: in the sandbox, its path there
    // The first run that printed without end: where it ran, and how much of
    // its output there was when it was stopped.
    std::string endless_where;
    std::size_t endless_bytes = 0;
    std::string detector_failure;  // the detector's first line, the first time it failed
    std::string limit_reason;      // the first run stopped at a limit of the sandbox: which, and where
    std::string sandbox_failure;   // bwrap's first line, when the sandbox could not start a run
};

// A run stopped at the time limit that was printing without end. A right run
// of an exercise prints at most about 4 MB (100000 trials of a search); a
// stopped run past 1 MiB with a wrong result, or past 8 MiB whatever it
// printed, was not on its way to an end. The runner may keep only the first
// and the last part of a long stream: what it kept still tells.
constexpr std::size_t endless_wrong_bytes = std::size_t(1) << 20;
constexpr std::size_t endless_bytes = std::size_t(8) << 20;

bool printed_without_end(const runner::run_result& run, judging::outcome result)
{
    const std::size_t printed = std::max(run.out.size(), run.err.size());
    const bool wrong = result == judging::outcome::raced || result == judging::outcome::broken;
    return run.timed_out && (printed > endless_bytes || (wrong && printed > endless_wrong_bytes));
}

std::string mib_text(std::size_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

std::string team_text(const cell& counts)
{
    const int least = counts.runs.least_team(), most = counts.runs.most_team();
    if (most == 0) {
        return "none";
    }
    return least == most ? std::to_string(most) : std::to_string(least) + "-" + std::to_string(most);
}

// The line of the checked copy, as the report names it.
std::string source_line(const std::string& checked, int line)
{
    std::istringstream in(checked);
    std::string text;
    for (int n = 0; n < line && std::getline(in, text); ++n) {}
    const auto start = text.find_first_not_of(" \t");
    return start == std::string::npos ? "" : text.substr(start);
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Prints the detector's first report; gives back its first line of the
// learner's file as "file:line", or what the report was.
std::string print_report(const places& where, const std::string& name, const std::string& copy,
                         const std::string& checked, const sample& first, std::FILE* out)
{
    const auto report = first_report(first.run.err, copy);
    std::fprintf(out, "\nThe detector's first report (%s): %s\n", first.where.c_str(),
                 report.kind.empty() ? "(could not be read)" : report.kind.c_str());
    std::string reason;
    for (const auto& seen : report.accesses) {
        const bool mine = ends_with(seen.file, copy);
        std::string file = mine ? where.learner_file(name) : seen.file;
        replace_all(file, where.root + "/", "");
        std::fprintf(out, "  %s\n", seen.what.c_str());
        if (seen.line == 0) {
            std::fprintf(out, "    (no line of the program is known)\n");
            continue;
        }
        const std::string at = file + ":" + std::to_string(seen.line);
        std::fprintf(out, "    %s  %s\n", at.c_str(), mine ? source_line(checked, seen.line).c_str() : "");
        if (reason.empty() && mine) {
            reason = "the detector reported a " + report.kind + " at " + at;
        }
    }
    if (report.accesses.empty()) {
        std::fprintf(out, "%s\n", judging::abridge(first.run.err, 30, 20, 5).c_str());
    }
    return reason.empty() ? "the detector reported a " + (report.kind.empty() ? "race" : report.kind) : reason;
}

// The detector ends a program at the first race it reports, with a status of
// its own; such a run is judged by what it had printed until then, since the
// race is shown already and a run of 100000 trials under it would take long. A run
// that the detector itself ended (a crash under it: "ERROR:") is not.
constexpr int detector_exit_status = 66;

bool ended_for_a_report(const runner::run_result& run)
{
    return run.status == detector_exit_status && run.signal == 0 && !run.timed_out && has_report(run.err) &&
           run.err.find("ERROR: ThreadSanitizer") == std::string::npos;
}

// The detector itself could not go on (out of memory, a mapping it cannot
// use), or it crashed inside itself or the runtime it watches: the run says
// nothing about the learner's program. Its first line, without the "==pid=="
// prefix; empty when the detector did not fail.
std::string detector_failure_line(const runner::run_result& run)
{
    if (auto own = detector_failure(run.err); !own.empty()) {
        return own;
    }
    for (const char* said : {"ThreadSanitizer: CHECK failed", "ThreadSanitizer failed to allocate",
                             "ThreadSanitizer: unexpected memory mapping", "ThreadSanitizer: out of memory",
                             "ThreadSanitizer: failed to"}) {
        const auto at = run.err.find(said);
        if (at == std::string::npos) {
            continue;
        }
        // From the end of its "==pid==" prefix, if it has one, to the end of its line.
        const auto newline = at == 0 ? std::string::npos : run.err.rfind('\n', at - 1);
        const auto line_start = newline == std::string::npos ? 0 : newline + 1;
        const auto prefix_end = run.err.rfind("==", at);
        const auto start = prefix_end != std::string::npos && prefix_end >= line_start ? prefix_end + 2 : line_start;
        return run.err.substr(start, run.err.find('\n', at) - start);
    }
    return "";
}

// Reads one run of a build: the detector's own status undone, the judges'
// outcome, and what a stopped run cannot show. A run that the detector
// failed on (`detector_failed`, by detector_failure_line) decides nothing.
judging::outcome outcome_of(const exercise& entry, const build& made, runner::run_result& run, int team, int size,
                            bool detector_failed)
{
    // The detector ends a run at its first report (halt_on_error): what it
    // had printed until then is judged as a stopped run's is, by its whole lines.
    runner::run_result judged = run;
    if (made.detector && ended_for_a_report(run)) {
        run.status = 0;
        judged.timed_out = true;
    }
    if (made.detector && detector_failed) {
        return judging::outcome::not_decided;
    }
    const auto result = judge_run(entry, judged, team > 0 ? team : size);
    // A stopped run that printed nothing has shown nothing, whatever the
    // exercise prints: silence is right only in a run that ended.
    if (result == judging::outcome::right_so_far && run.out.empty()) {
        return judging::outcome::not_decided;
    }
    return result;
}

bool judged_by(const exercise& entry, judging::judge judged)
{
    return std::find(entry.judges.begin(), entry.judges.end(), judged) != entry.judges.end();
}

// Runs one build at one team size until the asked number of runs is reached
// or its time budget is spent, judging every run. `schedule` is the
// OMP_SCHEDULE of one of the exercise's extra series; none for the usual ones.
cell run_series(const exercise& entry, const build& made, const layout& at, int size, const check_options& chosen,
                samples& kept, const char* schedule = nullptr)
{
    using namespace std::chrono;
    cell counts;
    const std::string where_run =
        std::string(made.label) + ", " + std::to_string(size) + " threads" + schedule_text(schedule);
    judging::series_plan plan;
    plan.program = at.program(made.file);
    plan.repeat = chosen.repeat;
    plan.budget = duration_cast<milliseconds>(duration<double>(chosen.budget));
    // An exercise of many trials gives each run the time its guarded form
    // needs to end, so that a right fix is decided by runs that ended. Both
    // builds get it: the detector's is six times slower on a quiet machine,
    // but on a busy one libgomp's threads, spinning at each of the searches'
    // barriers, make the g++ build as slow.
    plan.least_run = std::max(plan.least_run, milliseconds(entry.least_run_ms));
    plan.settings.env["OMP_NUM_THREADS"] = std::to_string(size);
    plan.settings.env["LAB_TEAM_FILE"] = at.team();
    plan.settings.env["TSAN_OPTIONS"] =
        "ignore_noninstrumented_modules=1 halt_on_error=1 exitcode=" + std::to_string(detector_exit_status);
    plan.settings.unset_env = {"OMP_DYNAMIC",           "OMP_THREAD_LIMIT", "OMP_NESTED",
                               "OMP_MAX_ACTIVE_LEVELS", "OMP_TOOL",         "OMP_TOOL_LIBRARIES"};
    set_schedule(plan.settings, schedule);
    for (const auto& wait : wait_policy::for_run(size, runner::own_processor_count())) {
        plan.settings.env[wait.name] = wait.value;
    }
    // One watch of the whole sandbox from outside, on one reading of its
    // processes a look: its memory and tasks against the sandbox's limits,
    // then the learner's program alone (not the sandbox's bwrap nor the lab
    // standing in front of it) for its team and whether it works or hangs.
    const auto bound = run_limits(size);
    std::string limited_for;
    run_watch watch;
    plan.settings.watch = [&](int pid) {
        const auto tree = read_process_tree(pid);
        if (!within_limits(tree, bound, limited_for)) {
            return false;
        }
        return watch_run(watch, program_part(tree, at.sandboxed));
    };
    plan.settings.watch_every = watch_every;
    if (at.sandboxed) {
        auto boxed = sandboxed(at.host, stage::run, bound, plan.program, plan.settings);
        plan.program = boxed.program;
        plan.settings = boxed.settings;
    }
    judging::series_hooks hooks;
    hooks.before = [&](int) {
        limited_for.clear();
        reset_box_files(at);
        watch = run_watch{};
        watch.team_file = at.host.team();
    };
    hooks.read = [&](runner::run_result& run) {
        std::string unstarted;
        if (at.sandboxed && !read_ending(at.host, run, unstarted)) {
            if (kept.sandbox_failure.empty()) {
                kept.sandbox_failure = unstarted;
            }
            return judging::run_reading{judging::outcome::not_decided, 0};
        }
        // The team as the lab saw it in /proc; the observer's file only named the threads to look for.
        const int team = watch.team;
        const std::string limited = limit_reason(run, bound, limited_for);
        if (!limited.empty()) {
            ++counts.limited;
            if (kept.limit_reason.empty()) {
                kept.limit_reason = limited + " (" + where_run + ")";
            }
            if (!kept.wrong) {
                kept.wrong = sample{where_run, run, team > 0 ? team : size};
            }
            return judging::run_reading{judging::outcome::broken, team};
        }
        const std::string failure = made.detector ? detector_failure_line(run) : "";
        // Stopped (at the limit or by the watch) while every thread slept: it
        // would never have ended. A run still working at its limit is judged
        // by what it printed.
        const bool hung = watch.asleep && (run.timed_out || run.watch_stopped) && failure.empty();
        auto result = hung ? judging::outcome::broken : outcome_of(entry, made, run, team, size, !failure.empty());
        if (hung) {
            ++counts.hung;
            if (!kept.hang) {
                kept.hang = sample{where_run, run};
                kept.hang_watch = watch;
                kept.hang_program = at.program(made.file);
            }
        } else if (result == judging::outcome::broken) {
            switch (judging::how_it_ended(run)) {
            case judging::ending::killed: ++counts.killed; break;
            case judging::ending::other_status: ++counts.other_status; break;
            default: ++counts.no_result; break;
            }
        }
        if (!failure.empty()) {
            ++counts.detector_failed;
            if (kept.detector_failure.empty()) {
                kept.detector_failure = failure;
            }
        }
        if ((result == judging::outcome::raced || result == judging::outcome::broken) && !hung && !kept.wrong) {
            kept.wrong = sample{where_run, run, team > 0 ? team : size};
        }
        if (result == judging::outcome::raced && judged_by(entry, judging::judge_loop_pair_3) &&
            judging::loop_pair_3_interleaved(run.out, team > 0 ? team : size)) {
            ++counts.interleaved;
        }
        if (made.detector && has_report(run.err)) {
            ++counts.reports;
            if (!kept.report) {
                kept.report = sample{where_run, run};
            }
        }
        if (printed_without_end(run, result)) {
            ++counts.endless;
            if (kept.endless_where.empty()) {
                kept.endless_where = where_run;
                kept.endless_bytes = std::max(run.out.size(), run.err.size());
            }
        }
        // A run stopped in the middle may not have started its team yet:
        // only a run that ended tells that it never ran in parallel.
        if (team <= 1 && !run.timed_out && !hung && result != judging::outcome::not_decided) {
            ++counts.serial;
        }
        return judging::run_reading{result, team};
    };
    counts.runs = judging::run_series(plan, hooks);
    return counts;
}

// The machine as the check saw it, for a check that could not decide.
std::string machine_text()
{
    std::ifstream load_file("/proc/loadavg");
    std::string load;
    load_file >> load;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    std::string text = "the machine's load is " + (load.empty() ? std::string("unknown") : load) +
                       " (over the last minute), and this check may use " +
                       std::to_string(runner::own_processor_count()) + " of its " + std::to_string(online) +
                       " processors";
    return text;
}

// Where the threads of a hung run slept: each thread's first return address
// that the debug information puts in the learner's file, as "file:line",
// with how many threads wait there, in the order first seen.
std::vector<std::pair<int, int>> wait_lines(const samples& kept, const layout& at, const std::string& copy)
{
    std::vector<std::pair<int, int>> places;  // line, threads
    const std::string symbolizer = on_path("addr2line");
    if (symbolizer.empty()) {
        return places;
    }
    for (const auto& thread : kept.hang_watch.waits) {
        if (thread.offsets.empty()) {
            continue;
        }
        runner::run_options settings;
        // -a -i: each address, then its inlined frames out to the function it is in.
        settings.args = {"-a", "-i", "-e", kept.hang_program};
        for (auto offset : thread.offsets) {
            char text[32];
            std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(offset));
            settings.args.push_back(text);
        }
        settings.timeout = std::chrono::seconds(10);
        // The build is the learner's: addr2line reads its debug information
        // in the sandbox too, as the runs see it.
        std::string path = symbolizer;
        if (at.sandboxed) {
            reset_box_files(at);
            const auto bound = run_limits(1);
            const auto seen = std::make_shared<std::string>();
            settings.watch = [bound, seen](int pid) { return sandbox_within_limits(pid, bound, *seen); };
            auto boxed = sandboxed(at.host, stage::run, bound, symbolizer, settings);
            path = boxed.program;
            settings = boxed.settings;
        }
        const auto named = runner::run_program(path, settings);
        for (const auto& line : runner::lines(named.out)) {
            if (line.rfind("0x", 0) == 0) {
                continue;
            }
            const auto colon = line.rfind(':', line.find(' '));
            if (colon == std::string::npos || !ends_with(line.substr(0, colon), copy)) {
                continue;
            }
            const int number = std::atoi(line.c_str() + colon + 1);
            if (number <= 0) {
                continue;
            }
            auto at = std::find_if(places.begin(), places.end(), [&](const auto& one) { return one.first == number; });
            if (at == places.end()) {
                places.push_back({number, 1});
            } else {
                ++at->second;
            }
            break;
        }
    }
    // In the order of the file, so that the reason names the same line every time.
    std::sort(places.begin(), places.end());
    return places;
}

// Prints the first run that hung and where its threads wait; gives back
// the one-line reason, which names a deadlock on a lock or a critical
// section when the line it waits at is one.
std::string print_hang(const places& where, const std::string& name, const layout& at, const std::string& copy,
                       const std::string& checked, const samples& kept, std::FILE* out)
{
    const auto& watch = kept.hang_watch;
    char slept[32];
    std::snprintf(slept, sizeof slept, "%.1f s", watch.asleep_seconds);
    std::fprintf(out,
                 "\nA run that hangs (%s): every thread slept for %s with no CPU time gained, so it was stopped; "
                 "it would never have ended.\n",
                 kept.hang->where.c_str(), slept);
    const auto lines = wait_lines(kept, at, copy);
    std::string first_place, first_text;
    for (const auto& [line, threads] : lines) {
        const std::string at = where.learner_file(name) + ":" + std::to_string(line);
        const std::string text = source_line(checked, line);
        if (first_place.empty()) {
            first_place = at;
            first_text = text;
        }
        std::fprintf(out, "  %s thread%s wait%s at %s  %s\n", std::to_string(threads).c_str(), threads == 1 ? "" : "s",
                     threads == 1 ? "s" : "", at.c_str(), text.c_str());
    }
    if (!kept.hang->run.out.empty()) {
        std::fprintf(out, "What it had printed until then:\n%s\n",
                     judging::abridge(kept.hang->run.out, 16, 10, 4).c_str());
    }
    if (first_place.empty()) {
        return "it hangs: every thread slept with no CPU time gained (" + kept.hang->where + ")";
    }
    if (first_text.find("omp_set_lock") != std::string::npos ||
        first_text.find("omp_set_nest_lock") != std::string::npos) {
        return "a deadlock: the threads wait for a lock that no thread will release, at " + first_place + " (" +
               first_text + ")";
    }
    if (first_text.find("critical") != std::string::npos) {
        return "a deadlock: the threads wait to enter a critical section, at " + first_place + " (" + first_text + ")";
    }
    return "it hangs: every thread sleeps, waiting at " + first_place + " (" + first_text + ")";
}

// The first line of a wrong output that makes it wrong: the fewest whole
// lines from its start that the exercise's judges already read as wrong;
// -1 when no start of it reads wrong (the output only stops short).
int first_wrong_line(const exercise& entry, const std::string& out, int team)
{
    std::vector<std::size_t> ends;  // the offset after each line
    for (std::size_t at = 0; at < out.size();) {
        const auto end = out.find('\n', at);
        at = end == std::string::npos ? out.size() : end + 1;
        ends.push_back(at);
    }
    const auto wrong = [&](std::size_t lines) {
        const std::string start = out.substr(0, ends[lines - 1]);
        bool any_wrong = false;
        for (const auto judged : entry.judges) {
            const auto read = judged(start, team);
            if (read == judging::reading::right || read == judging::reading::unfinished ||
                read == judging::reading::started) {
                return false;
            }
            any_wrong = any_wrong || read == judging::reading::wrong;
        }
        return any_wrong;
    };
    if (ends.empty() || !wrong(ends.size())) {
        return -1;
    }
    std::size_t low = 1, high = ends.size();  // wrong(high) holds
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (wrong(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return static_cast<int>(high) - 1;
}

// Line `index` of an output (from 0), shortened, with its English when it is Japanese.
std::string line_text(const std::string& out, int index)
{
    const auto all = runner::lines(out);
    if (index < 0 || index >= static_cast<int>(all.size())) {
        return "(nothing)";
    }
    const std::string& line = all[static_cast<std::size_t>(index)];
    const std::string english = gloss::has_japanese(line) ? gloss::english_of(line) : "";
    const std::string shown = line.size() > 60 ? line.substr(0, 60) + "..." : line;
    return english.empty() ? shown : shown + " (" + english + ")";
}

// The last line a run printed, for the one-line reason, with its English
// when it is one of the programs' Japanese lines.
std::string last_line(const std::string& out)
{
    const auto all = runner::lines(out);
    for (auto line = all.rbegin(); line != all.rend(); ++line) {
        if (line->find_first_not_of(" \t") != std::string::npos) {
            const std::string english = gloss::has_japanese(*line) ? gloss::english_of(*line) : "";
            const std::string shown = line->size() > 60 ? line->substr(0, 60) + "..." : *line;
            return english.empty() ? shown : shown + " (" + english + ")";
        }
    }
    return "(nothing)";
}

// The English of the Japanese lines of what was shown, each the first time
// it appears, as the tour gives it.
void print_english(const std::vector<std::string>& shown, std::FILE* out)
{
    std::set<const gloss::gloss_entry*> seen;
    bool first = true;
    for (const auto& text : shown) {
        for (const auto& line : runner::lines(text)) {
            const gloss::gloss_entry* entry = gloss::has_japanese(line) ? gloss::gloss_of(line) : nullptr;
            if (entry == nullptr || !seen.insert(entry).second) {
                continue;
            }
            if (first) {
                std::fprintf(out, "In English (each Japanese line the first time it appears):\n");
                first = false;
            }
            std::fprintf(out, "  %s\n    = %s\n", line.c_str(), gloss::english_of(line).c_str());
        }
    }
}

// A long output abridged as the tour does, but for the first wrong line
// (from 0, or -1), which is shown with the line before it wherever it is.
std::string abridge_around(const std::string& text, int wrong)
{
    const auto all = runner::lines(text);
    const int count = judging::line_count(text);
    const int head = 10, tail = 4;
    if (wrong < head + 1 || wrong >= count - tail || count <= 16) {
        return judging::abridge(text, 16, head, tail);
    }
    const auto gap = [](int lines) { return "    [... " + std::to_string(lines) + " more lines ...]\n"; };
    std::string shown;
    for (int n = 0; n < head; ++n) {
        shown += all[static_cast<std::size_t>(n)] + "\n";
    }
    shown += gap(wrong - 1 - head);
    for (int n = wrong - 1; n <= wrong; ++n) {
        shown += all[static_cast<std::size_t>(n)] + "\n";
    }
    if (count - tail > wrong + 1) {
        shown += gap(count - tail - wrong - 1);
    }
    for (int n = std::max(wrong + 1, count - tail); n < count; ++n) {
        shown += all[static_cast<std::size_t>(n)] + (n + 1 < count || text.back() == '\n' ? "\n" : "");
    }
    return shown;
}

void print_wrong_run(const exercise& entry, const sample& shown, std::FILE* out)
{
    const std::string abridged = abridge_around(shown.run.out, first_wrong_line(entry, shown.run.out, shown.team));
    std::string printed = shown.run.out.empty() ? "(nothing)" : abridged;
    if (printed.back() != '\n') {
        printed += '\n';
    }
    std::fprintf(out, "\nA run that went wrong (%s) printed:\n%s", shown.where.c_str(), printed.c_str());
    switch (judging::how_it_ended(shown.run)) {
    case judging::ending::expected_status: std::fprintf(out, "and ended with status 0.\n"); break;
    case judging::ending::time_limit: std::fprintf(out, "until it was stopped at the time limit.\n"); break;
    case judging::ending::killed: std::fprintf(out, "and was ended by signal %d.\n", shown.run.signal); break;
    case judging::ending::other_status: std::fprintf(out, "and ended with status %d.\n", shown.run.status); break;
    }
    std::vector<std::string> glossed = {abridged};
    if (judging::how_it_ended(shown.run) != judging::ending::expected_status && !shown.run.err.empty() &&
        !has_report(shown.run.err)) {
        glossed.push_back(judging::abridge(shown.run.err, 16, 10, 4));
        std::fprintf(out, "Its standard error:\n%s\n", glossed.back().c_str());
    }
    print_english(glossed, out);
}

}  // namespace

std::vector<int> default_team_sizes()
{
    std::vector<int> sizes = {2, 4, 8};
    const int all = runner::own_processor_count();
    if (all > 1 && std::find(sizes.begin(), sizes.end(), all) == sizes.end()) {
        sizes.push_back(all);
    }
    return sizes;
}

check_report check(const places& where, const exercise& entry, const check_options& chosen, std::FILE* out)
{
    prepare_runner();
    const std::string name = entry.name;
    const std::string file = where.learner_file(name);
    const std::string dir = where.build_dir(name);
    const auto lab_failure = [out](const std::string& message) {
        std::fprintf(out, "%s\n", message.c_str());
        return check_report{does_not_build, message};
    };

    // The file is read once: the builds, the report's lines and passed.cpp
    // all come from these bytes, whatever happens to the file meanwhile.
    std::ifstream learner(where.learner_path(name), std::ios::binary);
    if (!learner) {
        return lab_failure("cannot read " + file + ": " + std::strerror(errno));
    }
    const std::string checked{std::istreambuf_iterator<char>(learner), std::istreambuf_iterator<char>()};
    if (learner.bad()) {
        return lab_failure("cannot read " + file + ": " + std::strerror(errno));
    }
    learner.close();
    // The builds and runs see only the check's sandbox folder: the copy of
    // the file and its headers, the builds, and the files a run writes. It
    // goes with the check, and what a program left in it with it.
    layout at;
    // One a process, so that two checks of one file at once share no sandbox.
    at.host.host = dir + "/box." + std::to_string(getpid());
    at.sandboxed = chosen.sandbox;
    std::error_code failed;
    fs::remove_all(at.host.host, failed);
    // What a check stopped by Ctrl-C or a kill left (it ends at once, without
    // emptying its sandbox folder) goes with the next check here.
    for (const auto& item : fs::directory_iterator(dir, failed)) {
        const std::string left = item.path().filename().string();
        const long pid = left.rfind("box.", 0) == 0 ? std::atol(left.c_str() + 4) : 0;
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            fs::remove_all(item.path(), failed);
        }
    }
    failed.clear();
    fs::create_directories(at.host.src(), failed);
    if (!failed) {
        fs::create_directories(at.host.bin(), failed);
    }
    if (failed) {
        return lab_failure("cannot make the build directory " + dir + ": " + failed.message());
    }
    const struct emptied {
        std::string path;
        ~emptied()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } box_goes{at.host.host};
    const std::string copy = at.copy(name);
    if (auto failure = write_bytes(at.host.src() + "/" + name + ".cpp", checked)) {
        return lab_failure(failure->message);
    }
    if (const auto failure = copy_headers(fs::path(where.learner_path(name)).parent_path().string(), at.host.src());
        !failure.empty() || !reset_box_files(at)) {
        return lab_failure(failure.empty() ? "cannot write in " + at.host.host : failure);
    }

    std::fprintf(out, "Checking %s: right when %s.\n", printable_name(file).c_str(), entry.judged_by);
    // The check's place in the machine's queue, held to its end: its builds
    // and its budgets start when its turn comes.
    const queue_place turn =
        wait_for_place(machine_queue(chosen.team_sizes.empty() ? default_team_sizes() : chosen.team_sizes), out);
    std::fprintf(out, "Building it with g++ (libgomp) and with clang++ (libomp, ThreadSanitizer, Archer) ...\n");
    std::fflush(out);
    std::string reason;
    if (!build_both(where, name, at, chosen, reason, out)) {
        return {does_not_build, reason};
    }
    const auto sizes = chosen.team_sizes.empty() ? default_team_sizes() : chosen.team_sizes;
    std::fprintf(out, "Running each build up to %s at each team size, for at most %s each:\n\n",
                 judging::times_text(chosen.repeat).c_str(), seconds_text(chosen.budget).c_str());
    std::fprintf(out, "%-22s %7s  %6s  %12s  %5s  %6s  %11s  %7s  %4s\n", "build", "threads", "right", "right so far",
                 "raced", "broken", "not decided", "reports", "team");
    std::fflush(out);

    using judging::outcome;
    // One row of the table; the extra series name their OMP_SCHEDULE after it.
    const auto print_row = [out](const build& made, int size, const cell& counts, const char* schedule) {
        std::fprintf(out, "%-22s %7d  %6s  %12d  %5d  %6d  %11d  %7s  %4s%s%s\n", made.label, size,
                     (std::to_string(counts.count(outcome::right)) + "/" + std::to_string(counts.runs.runs)).c_str(),
                     counts.count(outcome::right_so_far), counts.count(outcome::raced), counts.count(outcome::broken),
                     counts.count(outcome::not_decided), made.detector ? std::to_string(counts.reports).c_str() : "-",
                     team_text(counts).c_str(), schedule != nullptr ? "  OMP_SCHEDULE=" : "",
                     schedule != nullptr ? schedule : "");
        std::fflush(out);
    };
    cell total;
    samples kept;
    std::vector<cell> per_build;
    // Every series, for what a verdict of "holds" needs of each: a run that ended.
    struct series_seen {
        const char* label;
        int size;
        const char* schedule;
        cell counts;
    };
    std::vector<series_seen> all_series;
    for (const auto& made : builds()) {
        cell build_total;
        for (int size : sizes) {
            const cell counts = run_series(entry, made, at, size, chosen, kept);
            print_row(made, size, counts, nullptr);
            all_series.push_back({made.label, size, nullptr, counts});
            build_total += counts;
        }
        per_build.push_back(build_total);
        total += build_total;
    }
    // The exercise's extra series, which put its conflicting iterations on
    // different threads: what they find is told apart from the usual series'.
    const cell usual = total;
    for (std::size_t n = 0; n < builds().size(); ++n) {
        const auto& made = builds()[n];
        for (const auto& extra : entry.schedules) {
            const cell counts = run_series(entry, made, at, extra.team, chosen, kept, extra.schedule);
            print_row(made, extra.team, counts, loop_schedule(checked, extra.schedule).c_str());
            all_series.push_back({made.label, extra.team, extra.schedule, counts});
            per_build[n] += counts;
            total += counts;
        }
    }
    std::fprintf(out,
                 "\n(right so far: stopped at the time limit, every result printed until then right; raced: a wrong "
                 "result;\n broken: a crash, a status other than 0, no result at its end, or a hang; not decided: "
                 "stopped, or ended by\n the detector's report, before its first result, or the detector itself failed; "
                 "team: the threads that\n entered its regions, as the system showed them.)\n");
    if (const auto stopped = judging::stopped_text(total.runs); !stopped.empty()) {
        std::fprintf(out, "%c%s.\n", std::toupper(static_cast<unsigned char>(stopped[0])), stopped.c_str() + 1);
    }
    if (!kept.detector_failure.empty()) {
        std::fprintf(out, "\n%s\n", detector_failed_text(kept.detector_failure).c_str());
    }
    std::string report_reason;
    if (kept.report) {
        report_reason = print_report(where, name, copy, checked, *kept.report, out);
    }
    if (kept.wrong) {
        print_wrong_run(entry, *kept.wrong, out);
    }

    std::string hang_reason;
    if (kept.hang) {
        hang_reason = print_hang(where, name, at, copy, checked, kept, out);
    }
    const std::string refused = entry.refused_form != nullptr ? entry.refused_form(checked) : "";

    std::vector<std::string> faults;
    // The detector saw no race in any run, and every wrong run printed all of
    // its pieces, only mixed: what is left is the printing itself.
    const bool only_interleaved =
        total.reports == 0 && total.count(outcome::raced) > 0 && total.interleaved == total.count(outcome::raced);
    const std::string interleave_reason = "no data race left; the lines interleave: each b line is eleven printf "
                                          "calls; let one thread print it (single)";
    const std::string endless_reason = "it prints without end: a run (" + kept.endless_where +
                                       ") was still printing at its time limit, past " + mib_text(kept.endless_bytes) +
                                       ", and no right run prints more than about 4 MB";
    if (!refused.empty()) {
        faults.push_back(refused);
    }
    if (total.hung > 0) {
        const std::string said = "it hangs: ";
        faults.push_back(judging::runs_text(total.hung) + (total.hung == 1 ? " hangs" : " hang") + ": " +
                         (hang_reason.rfind(said, 0) == 0 ? hang_reason.substr(said.size()) : hang_reason));
    }
    if (total.endless > 0) {
        faults.push_back(judging::runs_text(total.endless) + " still printing at the time limit, past the most a right "
                                                             "run prints");
    }
    if (total.limited > 0) {
        faults.push_back(judging::runs_text(total.limited) +
                         " stopped at a limit of the sandbox: " + kept.limit_reason);
    }
    if (total.count(outcome::raced) > 0) {
        std::string first;
        if (kept.wrong && !only_interleaved) {
            const int line = first_wrong_line(entry, kept.wrong->run.out, kept.wrong->team);
            if (line >= 0) {
                first = " (the first, " + kept.wrong->where + ", at line " + std::to_string(line + 1) + ": " +
                        line_text(kept.wrong->run.out, line) + ")";
            }
        }
        faults.push_back(std::to_string(total.count(outcome::raced)) + " of the " +
                         judging::runs_text(total.runs.runs) + " printed a wrong result" +
                         (only_interleaved ? ": " + interleave_reason : first));
    }
    // A run stopped at a limit of the sandbox, or hung, counts as broken, and is told above.
    if (total.killed > 0) {
        faults.push_back(judging::runs_text(total.killed) + " ended by a signal (a crash)");
    }
    if (total.other_status > 0) {
        faults.push_back(judging::runs_text(total.other_status) + " ended with a status other than 0");
    }
    if (total.no_result > 0) {
        faults.push_back(judging::runs_text(total.no_result) + " ended with status 0 without printing their result");
    }
    if (total.reports > 0) {
        faults.push_back("the detector reported a race in " + judging::runs_text(total.reports));
    }
    if (total.serial > 0) {
        faults.push_back("it no longer runs in parallel: " + judging::runs_text(total.serial) +
                         " ended with no team of more than one thread seen in its parallel regions, and the exercise "
                         "asks for a team");
    }
    const auto wrong_of = [](const cell& counts) {
        return counts.count(outcome::raced) + counts.count(outcome::broken) - counts.hung;
    };
    const part_found usual_found{usual.reports, wrong_of(usual), usual.hung};
    const part_found more_found{total.reports - usual.reports, wrong_of(total) - wrong_of(usual),
                                total.hung - usual.hung};
    std::fprintf(out, "\n%s\n", decided_line(entry, usual_found, more_found).c_str());
    if (!faults.empty()) {
        std::string text;
        for (const auto& fault : faults) {
            text += (text.empty() ? "" : "; ") + fault;
        }
        std::fprintf(out, "\nThe fix does not hold: %s.\n", text.c_str());
        fs::remove(dir + "/passed.cpp", failed);
        if (!refused.empty()) {
            reason = refused;
        } else if (!kept.limit_reason.empty()) {
            reason = kept.limit_reason;
        } else if (!hang_reason.empty()) {
            reason = hang_reason;
        } else if (total.endless > 0) {
            reason = endless_reason;
        } else if (!report_reason.empty()) {
            reason = report_reason;
        } else if (only_interleaved) {
            reason = interleave_reason;
        } else if (kept.wrong && judging::how_it_ended(kept.wrong->run) == judging::ending::expected_status) {
            const int line = first_wrong_line(entry, kept.wrong->run.out, kept.wrong->team);
            reason = line >= 0 ? "a wrong result (" + kept.wrong->where + "), line " + std::to_string(line + 1) + ": " +
                                     line_text(kept.wrong->run.out, line)
                               : "no whole result (" + kept.wrong->where + "): it ended with status 0 after " +
                                     last_line(kept.wrong->run.out);
        } else if (kept.wrong && kept.wrong->run.timed_out) {
            // A stopped run goes wrong only by what it printed.
            const int line = first_wrong_line(entry, kept.wrong->run.out, kept.wrong->team);
            reason = "a wrong result (" + kept.wrong->where + ", stopped at the time limit), line " +
                     std::to_string(line + 1) + ": " + line_text(kept.wrong->run.out, line);
        } else if (kept.wrong) {
            const auto& run = kept.wrong->run;
            reason = (run.signal != 0 ? "ended by signal " + std::to_string(run.signal)
                                      : "ended with status " + std::to_string(run.status)) +
                     " (" + kept.wrong->where + ")";
        } else {
            reason = "it no longer runs in parallel";
        }
        return {does_not_hold, reason};
    }

    // Nothing went wrong; it holds when every series (each build at each
    // team size, and each extra series) had a run that ended, and right, and
    // a team of more than one thread, and the detector never failed: a run
    // it failed on might have held the race it would have reported. A run
    // still working at its limit, right so far, decides nothing alone.
    std::vector<std::string> missing;
    if (!kept.sandbox_failure.empty()) {
        missing.push_back("the sandbox could not start the program (" + kept.sandbox_failure + ")");
    }
    for (std::size_t n = 0; n < builds().size(); ++n) {
        const auto& counts = per_build[n];
        const std::string label = builds()[n].label;
        if (builds()[n].detector && counts.detector_failed > 0) {
            missing.push_back("the race detector failed on this file (" + kept.detector_failure + ")");
        } else if (counts.count(outcome::right) + counts.count(outcome::right_so_far) == 0) {
            missing.push_back("no run of the " + label + " build printed a result before its time limit");
        } else if (counts.runs.most_team() <= 1) {
            missing.push_back("no run of the " + label + " build had started its team when it was stopped");
        }
    }
    if (missing.empty()) {
        for (const auto& series : all_series) {
            if (series.counts.count(outcome::right) == 0) {
                missing.push_back(
                    "no run of the " + std::string(series.label) + " build at " + std::to_string(series.size) +
                    " threads" + schedule_text(series.schedule) + " ended within its time limit (" +
                    std::to_string(series.counts.count(outcome::right_so_far)) + " still working, right so far)");
            }
        }
    }
    if (total.detector_failed > 0 && missing.size() == 1) {
        // Only the detector failed: what is left is the g++ build's verdict
        // on the output, which found nothing wrong.
        std::fprintf(out,
                     "\nThe check is not decided: the race detector failed on this file, and the g++ build's runs "
                     "showed nothing wrong (%s).\n",
                     judging::tally_text(per_build.front().runs).c_str());
        fs::remove(dir + "/passed.cpp", failed);
        return {not_decided, "the race detector failed on this file: not decided; " + kept.detector_failure};
    }
    if (!missing.empty()) {
        std::string text;
        for (const auto& why : missing) {
            text += (text.empty() ? "" : "; ") + why;
        }
        const std::string again =
            "scripts/lab check " + name + (where.file.empty() ? "" : " --file " + file) + " --budget " +
            // Past the time each run is given already, where the exercise gives more.
            std::to_string(
                std::clamp(std::max(static_cast<int>(chosen.budget) * 5, entry.least_run_ms / 500), 20, 600));
        std::fprintf(out,
                     "\nThe check is not decided: %s. Nothing went wrong, but nothing was shown that could decide: "
                     "%s.\nRun it again when the machine is quieter, or give each build more time, for example\n"
                     "    %s\n",
                     text.c_str(), machine_text().c_str(), again.c_str());
        fs::remove(dir + "/passed.cpp", failed);
        return {not_decided, "not decided: " + missing.front() + "; " + machine_text()};
    }
    const int ended = total.count(outcome::right);
    const std::string finished =
        judging::tally_text(total.runs) + "; " +
        (ended == total.runs.runs ? "every one ended" : std::to_string(ended) + " of them ended, each right");
    std::fprintf(out,
                 "\nThe fix holds (%s): the detector reported nothing, and both builds ran with teams of more than "
                 "one thread.\n",
                 finished.c_str());
    if (auto failure = write_bytes(dir + "/passed.cpp", checked)) {
        std::fprintf(out, "but the lab could not keep it: %s\n", failure->message.c_str());
        return {does_not_build, failure->message};
    }
    return {holds, finished + "; the detector reported nothing"};
}

}  // namespace lab
