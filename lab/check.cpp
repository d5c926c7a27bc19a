// The check of a learner's fix, stage by stage: the file read once into the
// check's sandbox folder, its turn in the machine's queue, the two builds,
// every series, and the verdict with its reason, all kept in one
// check_result. It prints only the progress of a long check, and only when
// given a terminal to print it on.
#include "check.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "check_parts.h"
#include "check_text.h"
#include "detector_report.h"
#include "queue.h"
#include "result_json.h"
#include "schedules.h"
#include "wait_policy.h"

namespace lab {

namespace {

namespace fs = std::filesystem;
using judging::outcome;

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

std::string mib_text(std::size_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

// The machine as the check saw it, for a check that could not decide.
std::string machine_text()
{
    return "the machine's load is " +
           wait_policy::load_words(wait_policy::this_machine(runner::own_processor_count()), "this check");
}

// One check under way: what it was asked, the bytes it checks, where its
// files are, and what it found so far.
struct checking {
    checking(const places& where_, const exercise& entry_, const check_options& chosen_)
        : where(where_), entry(entry_), chosen(chosen_), name(entry_.name), dir(where_.build_dir(entry_.name))
    {
    }

    const places& where;
    const exercise& entry;
    const check_options& chosen;
    std::string name;
    std::string dir;      // the check's build directory
    std::string checked;  // the learner's file, read once
    layout at;
    check_result result;
    // What the series found, beside their rows: every series, each build's
    // and all of them together, and the usual series' alone.
    std::vector<cell> series;
    std::vector<const char*> schedules;  // each series' OMP_SCHEDULE as set; none for the usual ones
    std::vector<cell> per_build;
    cell total, usual;
    samples kept;
    // The details' words that the verdict names again.
    std::string report_reason, hang_reason;

    bool failed(const std::string& message)
    {
        result.lab_failure = message;
        result.status = does_not_build;
        result.reason = message;
        return false;
    }
};

// The file is read once: the builds, the report's lines and passed.cpp
// all come from these bytes, whatever happens to the file meanwhile.
bool read_learner(checking& now)
{
    const std::string& file = now.result.file;
    std::ifstream learner(now.where.learner_path(now.name), std::ios::binary);
    if (!learner) {
        return now.failed("cannot read " + file + ": " + std::strerror(errno));
    }
    now.checked.assign(std::istreambuf_iterator<char>(learner), std::istreambuf_iterator<char>());
    if (learner.bad()) {
        return now.failed("cannot read " + file + ": " + std::strerror(errno));
    }
    return true;
}

// The builds and runs see only the check's sandbox folder: the copy of the
// file and its headers, the builds, and the files a run writes. It goes
// with the check (check() removes it), and what a program left in it with it.
bool make_box(checking& now)
{
    layout& at = now.at;
    // One a process, so that two checks of one file at once share no sandbox.
    at.host.host = now.dir + "/box." + std::to_string(getpid());
    at.sandboxed = now.chosen.sandbox;
    std::error_code failed;
    fs::remove_all(at.host.host, failed);
    // What a check stopped by Ctrl-C or a kill left (it ends at once, without
    // emptying its sandbox folder) goes with the next check here.
    for (const auto& item : fs::directory_iterator(now.dir, failed)) {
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
        return now.failed("cannot make the build directory " + now.dir + ": " + failed.message());
    }
    return true;
}

bool fill_box(checking& now)
{
    if (auto failure = write_bytes(now.at.host.src() + "/" + now.name + ".cpp", now.checked)) {
        return now.failed(failure->message);
    }
    const std::string from = fs::path(now.where.learner_path(now.name)).parent_path().string();
    if (const auto failure = copy_headers(from, now.at.host.src()); !failure.empty() || !reset_box_files(now.at)) {
        return now.failed(failure.empty() ? "cannot write in " + now.at.host.host : failure);
    }
    return true;
}

// The result so far, where the caller asked for it. A write that fails is
// not said here: the check's output stays as it is, and the final result's
// writing, at the same place, says why.
void keep_progress(const checking& now)
{
    if (!now.chosen.progress_file.empty()) {
        std::string ignored;
        write_result_file(now.chosen.progress_file, now.result, ignored);
    }
}

series_result row_of(const build& made, int size, const cell& counts, const std::string& schedule)
{
    series_result row;
    row.build = made.label;
    row.detector = made.detector;
    row.threads = size;
    row.schedule = schedule;
    row.runs = counts.runs.runs;
    row.right = counts.count(outcome::right);
    row.right_so_far = counts.count(outcome::right_so_far);
    row.raced = counts.count(outcome::raced);
    row.broken = counts.count(outcome::broken);
    row.not_decided = counts.count(outcome::not_decided);
    row.reports = counts.reports;
    row.least_team = counts.runs.least_team();
    row.most_team = counts.runs.most_team();
    return row;
}

// Every build at every team size, then the exercise's extra series, which
// put its conflicting iterations on different threads: what they find is
// told apart from the usual series'. Each row goes to `live` as it comes.
void run_every_series(checking& now, const std::vector<int>& sizes, std::FILE* live)
{
    const auto one = [&](std::size_t n, int size, const char* schedule) {
        const auto& made = builds()[n];
        const cell counts = run_series(now.entry, made, now.at, size, now.chosen, now.kept, schedule);
        now.series.push_back(counts);
        now.schedules.push_back(schedule);
        now.result.series.push_back(
            row_of(made, size, counts, schedule != nullptr ? loop_schedule(now.checked, schedule) : ""));
        if (live != nullptr) {
            print_row(now.result.series.back(), live);
        }
        keep_progress(now);
        now.per_build[n] += counts;
        now.total += counts;
    };
    now.per_build.assign(builds().size(), cell{});
    for (std::size_t n = 0; n < builds().size(); ++n) {
        for (int size : sizes) {
            one(n, size, nullptr);
        }
    }
    now.usual = now.total;
    for (std::size_t n = 0; n < builds().size(); ++n) {
        for (const auto& extra : now.entry.schedules) {
            one(n, extra.team, extra.schedule);
        }
    }
}

// The words after the table: how many runs were stopped, the detector's
// failure, its first report, a run that went wrong, a run that hung.
void describe(checking& now)
{
    auto& details = now.result.details;
    const std::string copy = now.at.copy(now.name);
    if (const auto stopped = judging::stopped_text(now.total.runs); !stopped.empty()) {
        details.push_back(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(stopped[0])))) +
                          stopped.substr(1) + ".\n");
    }
    if (!now.kept.detector_failure.empty()) {
        details.push_back("\n" + detector_failed_text(now.kept.detector_failure) + "\n");
    }
    std::string said;
    if (now.kept.report) {
        now.report_reason = describe_report(now.where, now.name, copy, now.checked, *now.kept.report, said);
        details.push_back(said);
    }
    if (now.kept.wrong) {
        said.clear();
        describe_wrong_run(now.entry, *now.kept.wrong, said);
        details.push_back(said);
    }
    if (now.kept.hang) {
        said.clear();
        now.hang_reason = describe_hang(now.where, now.name, now.at, copy, now.checked, now.kept, said);
        details.push_back(said);
    }
}

const char* const interleave_reason = "no data race left; the lines interleave: each b line is eleven printf "
                                      "calls; let one thread print it (single)";

// The detector saw no race in any run, and every wrong run printed all of
// its pieces, only mixed: what is left is the printing itself.
bool only_interleaved(const checking& now)
{
    return now.total.reports == 0 && now.total.count(outcome::raced) > 0 &&
           now.total.interleaved == now.total.count(outcome::raced);
}

std::string wrong_result_fault(const checking& now)
{
    const auto& total = now.total;
    const auto& wrong = now.kept.wrong;
    std::string first;
    if (wrong && !only_interleaved(now)) {
        const int line = first_wrong_line(now.entry, wrong->run.out, wrong->team);
        if (line >= 0) {
            first = " (the first, " + wrong->where + ", at line " + std::to_string(line + 1) + ": " +
                    line_text(wrong->run.out, line) + ")";
        }
    }
    return std::to_string(total.count(outcome::raced)) + " of the " + judging::runs_text(total.runs.runs) +
           " printed a wrong result" + (only_interleaved(now) ? std::string(": ") + interleave_reason : first);
}

// Everything that went wrong, in the order the verdict names it.
std::vector<std::string> faults_of(const checking& now, const std::string& refused)
{
    const auto& total = now.total;
    std::vector<std::string> faults;
    if (!refused.empty()) {
        faults.push_back(refused);
    }
    if (total.hung > 0) {
        const std::string said = "it hangs: ", reason = now.hang_reason;
        faults.push_back(judging::runs_text(total.hung) + (total.hung == 1 ? " hangs" : " hang") + ": " +
                         (reason.rfind(said, 0) == 0 ? reason.substr(said.size()) : reason));
    }
    if (total.endless > 0) {
        faults.push_back(judging::runs_text(total.endless) + " still printing at the time limit, past the most a right "
                                                             "run prints");
    }
    if (total.limited > 0) {
        faults.push_back(judging::runs_text(total.limited) +
                         " stopped at a limit of the sandbox: " + now.kept.limit_reason);
    }
    if (total.count(outcome::raced) > 0) {
        faults.push_back(wrong_result_fault(now));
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
    return faults;
}

// The one-line reason of a fix that does not hold: the first of these that was seen.
std::string fault_reason(const checking& now, const std::string& refused)
{
    const auto& kept = now.kept;
    if (!refused.empty()) {
        return refused;
    }
    if (!kept.limit_reason.empty()) {
        return kept.limit_reason;
    }
    if (!now.hang_reason.empty()) {
        return now.hang_reason;
    }
    if (now.total.endless > 0) {
        return "it prints without end: a run (" + kept.endless_where + ") was still printing at its time limit, past " +
               mib_text(kept.endless_bytes) + ", and no right run prints more than about 4 MB";
    }
    if (!now.report_reason.empty()) {
        return now.report_reason;
    }
    if (only_interleaved(now)) {
        return interleave_reason;
    }
    if (!kept.wrong) {
        return "it no longer runs in parallel";
    }
    const auto& run = kept.wrong->run;
    const int line = first_wrong_line(now.entry, run.out, kept.wrong->team);
    if (judging::how_it_ended(run) == judging::ending::expected_status) {
        return line >= 0
                   ? "a wrong result (" + kept.wrong->where + "), line " + std::to_string(line + 1) + ": " +
                         line_text(run.out, line)
                   : "no whole result (" + kept.wrong->where + "): it ended with status 0 after " + last_line(run.out);
    }
    if (run.timed_out) {
        // A stopped run goes wrong only by what it printed.
        return "a wrong result (" + kept.wrong->where + ", stopped at the time limit), line " +
               std::to_string(line + 1) + ": " + line_text(run.out, line);
    }
    return (run.signal != 0 ? "ended by signal " + std::to_string(run.signal)
                            : "ended with status " + std::to_string(run.status)) +
           " (" + kept.wrong->where + ")";
}

// Nothing went wrong; it holds when every series (each build at each team
// size, and each extra series) had a run that ended, and right, and a team
// of more than one thread, and the detector never failed: a run it failed
// on might have held the race it would have reported. A run still working
// at its limit, right so far, decides nothing alone. What is missing of that.
std::vector<std::string> missing_of(const checking& now)
{
    std::vector<std::string> missing;
    if (!now.kept.sandbox_failure.empty()) {
        missing.push_back("the sandbox could not start the program (" + now.kept.sandbox_failure + ")");
    }
    for (std::size_t n = 0; n < builds().size(); ++n) {
        const auto& counts = now.per_build[n];
        const std::string label = builds()[n].label;
        if (builds()[n].detector && counts.detector_failed > 0) {
            missing.push_back("the race detector failed on this file (" + now.kept.detector_failure + ")");
        } else if (counts.count(outcome::right) + counts.count(outcome::right_so_far) == 0) {
            missing.push_back("no run of the " + label + " build printed a result before its time limit");
        } else if (counts.runs.most_team() <= 1) {
            missing.push_back("no run of the " + label + " build had started its team when it was stopped");
        }
    }
    if (!missing.empty()) {
        return missing;
    }
    for (std::size_t n = 0; n < now.series.size(); ++n) {
        const auto& row = now.result.series[n];
        if (now.series[n].count(outcome::right) == 0) {
            missing.push_back("no run of the " + row.build + " build at " + std::to_string(row.threads) + " threads" +
                              schedule_text(now.schedules[n]) + " ended within its time limit (" +
                              std::to_string(now.series[n].count(outcome::right_so_far)) +
                              " still working, right so far)");
        }
    }
    return missing;
}

// The verdict, its status and its reason, and passed.cpp kept or removed with it.
void decide(checking& now)
{
    auto& result = now.result;
    const auto wrong_of = [](const cell& counts) {
        return counts.count(outcome::raced) + counts.count(outcome::broken) - counts.hung;
    };
    const part_found usual_found{now.usual.reports, wrong_of(now.usual), now.usual.hung};
    const part_found more_found{now.total.reports - now.usual.reports, wrong_of(now.total) - wrong_of(now.usual),
                                now.total.hung - now.usual.hung};
    result.decided = decided_line(now.entry, usual_found, more_found);
    const std::string passed = now.dir + "/passed.cpp";
    std::error_code ignored;
    const std::string refused = now.entry.refused_form != nullptr ? now.entry.refused_form(now.checked) : "";
    result.faults = faults_of(now, refused);
    if (!result.faults.empty()) {
        fs::remove(passed, ignored);
        result.status = does_not_hold;
        result.reason = fault_reason(now, refused);
        return;
    }
    result.missing = missing_of(now);
    if (now.total.detector_failed > 0 && result.missing.size() == 1) {
        // Only the detector failed: what is left is the g++ build's verdict
        // on the output, which found nothing wrong.
        result.only_detector_failed = true;
        result.first_build_tally = judging::tally_text(now.per_build.front().runs);
        fs::remove(passed, ignored);
        result.status = not_decided;
        result.reason = "the race detector failed on this file: not decided; " + now.kept.detector_failure;
        return;
    }
    if (!result.missing.empty()) {
        result.machine = machine_text();
        result.again = "scripts/lab check " + now.name + (now.where.file.empty() ? "" : " --file " + result.file) +
                       " --budget " +
                       // Past the time each run is given already, where the exercise gives more.
                       std::to_string(std::clamp(
                           std::max(static_cast<int>(now.chosen.budget) * 5, now.entry.least_run_ms / 500), 20, 600));
        fs::remove(passed, ignored);
        result.status = not_decided;
        result.reason = "not decided: " + result.missing.front() + "; " + result.machine;
        return;
    }
    const int ended = now.total.count(outcome::right);
    result.finished =
        judging::tally_text(now.total.runs) + "; " +
        (ended == now.total.runs.runs ? "every one ended" : std::to_string(ended) + " of them ended, each right");
    if (auto failure = write_bytes(passed, now.checked)) {
        result.keep_failure = failure->message;
        result.status = does_not_build;
        result.reason = failure->message;
        return;
    }
    result.status = holds;
    result.reason = result.finished + "; the detector reported nothing";
}

// From the sandbox folder made to the verdict; the folder goes afterwards.
void check_in_box(checking& now, std::FILE* live)
{
    const auto sizes = now.chosen.team_sizes.empty() ? default_team_sizes() : now.chosen.team_sizes;
    const auto say = [&](const std::string& note) {
        now.result.notes.push_back(note);
        if (live != nullptr) {
            print_note(note, live);
        }
    };
    // The check's place in the machine's queue, held to its end: its builds
    // and its budgets start when its turn comes.
    const queue_place turn = wait_for_place(machine_queue(sizes), say);
    if (live != nullptr) {
        print_building(live);
    }
    if (!build_both(now.where, now.name, now.at, now.chosen, now.result.reason, now.result.build_failures)) {
        now.result.status = does_not_build;
        return;
    }
    now.result.built = true;
    if (live != nullptr) {
        print_table_head(now.result, live);
    }
    run_every_series(now, sizes, live);
    describe(now);
    decide(now);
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

check_result check(const places& where, const exercise& entry, const check_options& chosen, std::FILE* live)
{
    prepare_runner();
    checking now(where, entry, chosen);
    now.result.exercise = entry.name;
    now.result.file = where.learner_file(entry.name);
    now.result.judged_by = entry.judged_by;
    now.result.sandbox_note = chosen.no_sandbox_why;
    now.result.repeat = chosen.repeat;
    now.result.budget = chosen.budget;
    // Written before anything else, so that an earlier check's result there
    // never stands for this one.
    keep_progress(now);
    const bool ready = read_learner(now) && make_box(now);
    if (ready) {
        const struct emptied {
            std::string path;
            ~emptied()
            {
                std::error_code ignored;
                fs::remove_all(path, ignored);
            }
        } box_goes{now.at.host.host};
        if (fill_box(now)) {
            if (live != nullptr) {
                print_opening(now.result, live);
            }
            check_in_box(now, live);
            now.result.complete = true;
            return now.result;
        }
    }
    if (live != nullptr) {
        print_opening(now.result, live);
    }
    now.result.complete = true;
    return now.result;
}

check_result check_on_terminal(const places& where, const exercise& entry, const check_options& chosen, std::FILE* out)
{
    auto result = check(where, entry, chosen, out);
    print_closing(result, out);
    return result;
}

}  // namespace lab
