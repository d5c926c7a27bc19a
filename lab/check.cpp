#include "check.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "abridge.h"
#include "detector_report.h"
#include "program_run.h"
#include "schedules.h"

extern char** environ;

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

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts a command with both output streams going to `log`; returns its pid or -1.
pid_t spawn(const std::vector<std::string>& words, const std::string& log)
{
    std::vector<char*> argv;
    for (const auto& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Builds both programs side by side; true when both built. A failure's
// message is printed with the paths made relative to the learner's tree.
bool build_both(const places& where, const std::string& name, std::FILE* out)
{
    const std::string dir = where.build_dir(name);
    const std::string source = where.root + "/" + where.learner_file(name);
    const std::string observer = where.source + "/lab/team_observer.cpp";
    std::vector<pid_t> started;
    for (const auto& made : builds()) {
        fs::remove(dir + "/" + made.file);
        auto words = made.command;
        words.insert(words.end(), {source, observer, "-o", dir + "/" + made.file, "-ldl"});
        started.push_back(spawn(words, dir + "/" + made.file + ".log"));
    }
    bool built = true;
    for (std::size_t n = 0; n < builds().size(); ++n) {
        const auto& made = builds()[n];
        int status = -1;
        if (started[n] < 0 || waitpid(started[n], &status, 0) != started[n] || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::string message = read_file(dir + "/" + made.file + ".log");
            if (started[n] < 0) {
                message = "cannot start " + made.command[0] + "\n";
            }
            replace_all(message, where.root + "/", "");
            std::fprintf(out, "%s does not build (%s):\n%s\n", where.learner_file(name).c_str(), made.label,
                         message.c_str());
            built = false;
        }
    }
    return built;
}

// How the runs of one build at one team size came out.
struct cell {
    int runs = 0;
    int right = 0;
    int wrong = 0;                      // the judges saw the race in the output
    int broken = 0;                     // crashed, hung or ended with another status
    int cut_short = 0;                  // stopped at the time limit, judged by what they had printed
    int reports = 0;                    // runs with a detector report
    int serial = 0;                     // runs in which no region had more than one thread
    int detector_failed = 0;            // runs that the detector itself ended: not judged
    int least_team = 0, most_team = 0;  // the largest team of a run, over the runs

    cell& operator+=(const cell& more)
    {
        runs += more.runs;
        right += more.right;
        wrong += more.wrong;
        broken += more.broken;
        cut_short += more.cut_short;
        reports += more.reports;
        serial += more.serial;
        detector_failed += more.detector_failed;
        return *this;
    }
};

struct sample {
    std::string where;  // "g++, libgomp, 4 threads"
    runner::run_result run;
};

// The first run that went wrong and the first the detector reported on, of all series.
struct samples {
    std::optional<sample> wrong, report;
    std::string detector_failure;  // the detector's first line when it failed
};

// The team the observer saw in the run: the largest number of threads that
// ran one region's body; 0 when it saw no region.
int team_seen(const std::string& file)
{
    std::ifstream in(file);
    int team = 0;
    in >> team;
    return team;
}

std::string team_text(const cell& counts)
{
    if (counts.most_team == 0) {
        return "none";
    }
    if (counts.least_team == counts.most_team) {
        return std::to_string(counts.most_team);
    }
    return std::to_string(counts.least_team) + "-" + std::to_string(counts.most_team);
}

std::string source_line(const places& where, const std::string& file, int line)
{
    std::ifstream in(file.empty() || file[0] == '/' ? file : where.root + "/" + file);
    std::string text;
    for (int n = 0; n < line && std::getline(in, text); ++n) {}
    const auto start = text.find_first_not_of(" \t");
    return start == std::string::npos ? "" : text.substr(start);
}

void print_report(const places& where, const std::string& name, const sample& first, std::FILE* out)
{
    const auto report = first_report(first.run.err, where.learner_file(name));
    std::fprintf(out, "\nThe detector's first report (%s): %s\n", first.where.c_str(),
                 report.kind.empty() ? "(could not be read)" : report.kind.c_str());
    for (const auto& seen : report.accesses) {
        std::string file = seen.file;
        replace_all(file, where.root + "/", "");
        std::fprintf(out, "  %s\n", seen.what.c_str());
        if (seen.line == 0) {
            std::fprintf(out, "    (no line of the program is known)\n");
        } else {
            std::fprintf(out, "    %s:%d  %s\n", file.c_str(), seen.line,
                         source_line(where, seen.file, seen.line).c_str());
        }
    }
    if (report.accesses.empty()) {
        std::fprintf(out, "%s\n", judging::abridge(first.run.err, 30, 20, 5).c_str());
    }
}

// The detector ends a program that it reported on with a status of its own
// in place of the program's; such a run is judged by what it printed. A run
// that the detector itself ended (a crash under it: "ERROR:") is not.
constexpr int detector_exit_status = 66;

bool ended_for_a_report(const runner::run_result& run)
{
    return run.status == detector_exit_status && run.signal == 0 && !run.timed_out && has_report(run.err) &&
           run.err.find("ERROR: ThreadSanitizer") == std::string::npos;
}

std::string runs_text(int count)
{
    return std::to_string(count) + (count == 1 ? " run" : " runs");
}

int available_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Runs one build at one team size until the asked number of runs is reached
// or its time budget is spent, judging every run.
cell run_series(const exercise& entry, const build& made, int size, const check_options& chosen,
                const std::string& team_file, samples& kept, const char* schedule = nullptr)
{
    using namespace std::chrono;
    cell counts;
    const auto start = steady_clock::now();
    const auto budget = duration_cast<milliseconds>(duration<double>(chosen.budget));
    const std::string where_run =
        std::string(made.label) + ", " + std::to_string(size) + " threads" + schedule_text(schedule);
    for (int run = 1; run <= chosen.repeat; ++run) {
        runner::run_options settings;
        settings.env["OMP_NUM_THREADS"] = std::to_string(size);
        settings.env["LAB_TEAM_FILE"] = team_file;
        settings.env["TSAN_OPTIONS"] =
            "ignore_noninstrumented_modules=1 exitcode=" + std::to_string(detector_exit_status);
        settings.unset_env = {"OMP_DYNAMIC", "OMP_THREAD_LIMIT", "OMP_NESTED", "OMP_MAX_ACTIVE_LEVELS"};
        set_schedule(settings, schedule);
        const auto left = budget - duration_cast<milliseconds>(steady_clock::now() - start);
        settings.timeout = std::max(left, milliseconds(1000));
        fs::remove(team_file);
        auto result = runner::run_program(made.file, settings);
        const int team = team_seen(team_file);
        if (const auto failed = made.detector ? detector_failure(result.err) : ""; !failed.empty()) {
            ++counts.runs;
            ++counts.detector_failed;
            kept.detector_failure = kept.detector_failure.empty() ? failed : kept.detector_failure;
            if (steady_clock::now() - start >= budget) {
                break;
            }
            continue;
        }
        if (made.detector && ended_for_a_report(result)) {
            result.status = 0;
        }
        if (result.timed_out) {
            // Judged by what it had printed: leave out the line cut in the middle.
            const auto last_break = result.out.find_last_of('\n');
            result.out.erase(last_break == std::string::npos ? 0 : last_break + 1);
            ++counts.cut_short;
        }
        ++counts.runs;
        const auto verdict = judge_run(entry, result, team > 0 ? team : size);
        if (verdict == judging::verdict::right) {
            ++counts.right;
        } else {
            ++(verdict == judging::verdict::race ? counts.wrong : counts.broken);
            if (!kept.wrong) {
                kept.wrong = sample{where_run, result};
            }
        }
        if (made.detector && has_report(result.err)) {
            ++counts.reports;
            if (!kept.report) {
                kept.report = sample{where_run, result};
            }
        }
        if (team <= 1) {
            ++counts.serial;
        }
        counts.least_team = run == 1 ? team : std::min(counts.least_team, team);
        counts.most_team = std::max(counts.most_team, team);
        if (steady_clock::now() - start >= budget) {
            break;
        }
    }
    return counts;
}

}  // namespace

std::vector<int> default_team_sizes()
{
    std::vector<int> sizes = {2, 4, 8};
    const int all = available_processors();
    if (all > 1 && std::find(sizes.begin(), sizes.end(), all) == sizes.end()) {
        sizes.push_back(all);
    }
    return sizes;
}

check_status check(const places& where, const exercise& entry, const check_options& chosen, std::FILE* out)
{
    const std::string name = entry.name;
    const std::string file = where.learner_file(name);
    const std::string dir = where.build_dir(name);
    fs::create_directories(dir);
    std::fprintf(out, "Checking %s: right when %s.\n", file.c_str(), entry.judged_by);
    std::fprintf(out, "Building it with g++ (libgomp) and with clang++ (libomp, ThreadSanitizer, Archer) ...\n");
    std::fflush(out);
    if (!build_both(where, name, out)) {
        return does_not_build;
    }
    const auto sizes = chosen.team_sizes.empty() ? default_team_sizes() : chosen.team_sizes;
    std::fprintf(out, "Running each build up to %d times at each team size, for at most %g s each:\n\n", chosen.repeat,
                 chosen.budget);
    std::fprintf(out, "%-22s %7s  %10s  %16s  %9s\n", "build", "threads", "right runs", "detector reports",
                 "team seen");
    std::fflush(out);

    // The runner finds the two programs in the exercise's build directory,
    // and the budget is the lab's own: no time limit is stretched.
    setenv("COLLECTION_BIN_DIR", dir.c_str(), 1);
    setenv("COLLECTION_EXE_SUFFIX", "", 1);
    setenv("COLLECTION_LAUNCHER", "", 1);
    setenv("COLLECTION_TEXT_CHARSET", "UTF-8", 1);
    unsetenv("COLLECTION_TIME_LIMIT_SCALE");

    cell total;
    samples kept;
    for (const auto& made : builds()) {
        for (int size : sizes) {
            const cell counts = run_series(entry, made, size, chosen, dir + "/team", kept);
            std::fprintf(out, "%-22s %7d  %10s  %16s  %9s\n", made.label, size,
                         (std::to_string(counts.right) + "/" + std::to_string(counts.runs)).c_str(),
                         made.detector ? std::to_string(counts.reports).c_str() : "-", team_text(counts).c_str());
            std::fflush(out);
            total += counts;
        }
    }
    // The exercise's extra series, which put its conflicting iterations on different threads.
    const cell usual = total;
    for (const auto& made : builds()) {
        for (const auto& extra : entry.schedules) {
            const cell counts = run_series(entry, made, extra.team, chosen, dir + "/team", kept, extra.schedule);
            std::fprintf(out, "%-22s %7d  %10s  %16s  %9s  OMP_SCHEDULE=%s\n", made.label, extra.team,
                         (std::to_string(counts.right) + "/" + std::to_string(counts.runs)).c_str(),
                         made.detector ? std::to_string(counts.reports).c_str() : "-", team_text(counts).c_str(),
                         extra.schedule);
            total += counts;
        }
    }
    if (total.cut_short > 0) {
        std::fprintf(out, "(%d of the runs were stopped at the time limit and judged by what they had printed.)\n",
                     total.cut_short);
    }
    if (!kept.detector_failure.empty()) {
        std::fprintf(out, "\n%s\n", detector_failed_text(kept.detector_failure).c_str());
    }
    if (kept.report) {
        print_report(where, name, *kept.report, out);
    }
    if (kept.wrong) {
        const auto& shown = *kept.wrong;
        std::string printed = shown.run.out.empty() ? "(nothing)" : judging::abridge(shown.run.out, 16, 10, 4);
        if (printed.back() != '\n') {
            printed += '\n';
        }
        std::fprintf(out, "\nA run that went wrong (%s) printed:\n%s", shown.where.c_str(), printed.c_str());
        switch (judging::how_it_ended(shown.run)) {
        case judging::ending::expected_status: break;
        case judging::ending::time_limit: std::fprintf(out, "until it was stopped at the time limit.\n"); break;
        case judging::ending::killed: std::fprintf(out, "and was ended by signal %d.\n", shown.run.signal); break;
        case judging::ending::other_status: std::fprintf(out, "and ended with status %d.\n", shown.run.status); break;
        }
        if (judging::how_it_ended(shown.run) != judging::ending::expected_status && !shown.run.err.empty() &&
            !has_report(shown.run.err)) {
            std::fprintf(out, "Its standard error:\n%s\n", judging::abridge(shown.run.err, 16, 10, 4).c_str());
        }
    }

    std::vector<std::string> faults;
    if (total.wrong > 0) {
        faults.push_back(std::to_string(total.wrong) + " of the " + std::to_string(total.runs) +
                         " runs printed a wrong result");
    }
    if (total.broken > 0) {
        faults.push_back(runs_text(total.broken) + " crashed, hung or ended with a status other than 0");
    }
    if (total.reports > 0) {
        faults.push_back("the detector reported a race in " + runs_text(total.reports));
    }
    if (total.serial > 0) {
        faults.push_back("it no longer runs in parallel: in " + runs_text(total.serial) +
                         " no parallel region had more than one thread, and the exercise asks for a team");
    }
    const part_found usual_found{usual.reports, usual.wrong + usual.broken};
    const part_found more_found{total.reports - usual.reports, total.wrong + total.broken - usual.wrong - usual.broken};
    std::fprintf(out, "\n%s\n", decided_line(entry, usual_found, more_found).c_str());
    if (faults.empty() && total.detector_failed > 0) {
        std::fprintf(out, "\nThe check is not decided: the race detector failed on this file, and the g++ build's "
                          "runs were all right.\n");
        fs::remove(dir + "/passed.cpp");
        return not_decided;
    }
    if (faults.empty()) {
        std::fprintf(out,
                     "\nThe fix holds: all %d runs were right, the detector reported nothing, and every run's "
                     "team had more than one thread.\n",
                     total.runs);
        fs::copy_file(where.root + "/" + file, dir + "/passed.cpp", fs::copy_options::overwrite_existing);
        return holds;
    }
    std::string text;
    for (const auto& fault : faults) {
        text += (text.empty() ? "" : "; ") + fault;
    }
    std::fprintf(out, "\nThe fix does not hold: %s.\n", text.c_str());
    fs::remove(dir + "/passed.cpp");
    return does_not_hold;
}

}  // namespace lab
