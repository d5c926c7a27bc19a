// The check's series: one build run at one team size again and again within
// its budget, each run watched in its sandbox and judged, and what the
// series found kept for the verdict.
#include <algorithm>
#include <chrono>

#include "check_parts.h"
#include "detector_report.h"
#include "process_tree.h"
#include "schedules.h"
#include "series.h"
#include "wait_policy.h"

namespace lab {

namespace {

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

// A series' settings: the program, its environment and its budget, and the
// sandbox around it.
judging::series_plan plan_for(const exercise& entry, const build& made, const layout& at, int size,
                              const check_options& chosen, const char* schedule)
{
    using namespace std::chrono;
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
    plan.settings.watch_every = watch_every;
    return plan;
}

// One series under way: what its watch saw of the current run, and the
// counts and samples its runs add to.
struct series_state {
    series_state(const exercise& entry_, const build& made_, const layout& at_, int size_, const char* schedule,
                 samples& kept_)
        : entry(entry_),
          made(made_),
          at(at_),
          size(size_),
          where_run(std::string(made_.label) + ", " + std::to_string(size_) + " threads" + schedule_text(schedule)),
          bound(run_limits(size_)),
          kept(kept_)
    {
    }

    const exercise& entry;
    const build& made;
    const layout& at;
    int size;
    std::string where_run;
    limits bound;
    samples& kept;
    cell counts;
    std::string limited_for;
    run_watch watch;

    // A run stopped at a limit of the sandbox: broken, and the limit said.
    judging::run_reading limited(const runner::run_result& run, const std::string& why, int team)
    {
        ++counts.limited;
        if (kept.limit_reason.empty()) {
            kept.limit_reason = why + " (" + where_run + ")";
        }
        if (!kept.wrong) {
            kept.wrong = sample{where_run, run, team > 0 ? team : size};
        }
        return judging::run_reading{judging::outcome::broken, team};
    }

    // What a run's end shows beside its outcome: a hang, how a broken run
    // ended, the detector's failure or report, a run printing without end.
    void count(const runner::run_result& run, judging::outcome result, bool hung, const std::string& failure, int team)
    {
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
        // only a run that ended tells that it never ran in parallel. A run
        // the detector ended at its first report ended before the team
        // observer's last word, so the team seen is no measure of it either.
        const bool ended_by_detector = made.detector && has_report(run.err);
        if (team <= 1 && !run.timed_out && !hung && !ended_by_detector && result != judging::outcome::not_decided) {
            ++counts.serial;
        }
    }

    judging::run_reading read(runner::run_result& run)
    {
        std::string unstarted;
        if (at.sandboxed && !read_ending(at.host, run, unstarted)) {
            if (kept.sandbox_failure.empty()) {
                kept.sandbox_failure = unstarted;
            }
            return judging::run_reading{judging::outcome::not_decided, 0};
        }
        // The team as the lab saw it in /proc; the observer's file only named the threads to look for.
        const int team = watch.team;
        if (const std::string why = limit_reason(run, bound, limited_for); !why.empty()) {
            return limited(run, why, team);
        }
        const std::string failure = made.detector ? detector_failure_line(run) : "";
        // Stopped (at the limit or by the watch) while every thread slept: it
        // would never have ended. A run still working at its limit is judged
        // by what it printed.
        const bool hung = watch.asleep && (run.timed_out || run.watch_stopped) && failure.empty();
        const auto result =
            hung ? judging::outcome::broken : outcome_of(entry, made, run, team, size, !failure.empty());
        count(run, result, hung, failure, team);
        return judging::run_reading{result, team};
    }
};

}  // namespace

cell run_series(const exercise& entry, const build& made, const layout& at, int size, const check_options& chosen,
                samples& kept, const char* schedule)
{
    judging::series_plan plan = plan_for(entry, made, at, size, chosen, schedule);
    series_state state(entry, made, at, size, schedule, kept);
    // One watch of the whole sandbox from outside, on one reading of its
    // processes a look: its memory and tasks against the sandbox's limits,
    // then the learner's program alone (not the sandbox's bwrap nor the lab
    // standing in front of it) for its team and whether it works or hangs.
    plan.settings.watch = [&state](int pid) {
        const auto tree = read_process_tree(pid);
        if (!within_limits(tree, state.bound, state.limited_for)) {
            return false;
        }
        return watch_run(state.watch, program_part(tree, state.at.sandboxed));
    };
    if (at.sandboxed) {
        auto boxed = sandboxed(at.host, stage::run, state.bound, plan.program, plan.settings);
        plan.program = boxed.program;
        plan.settings = boxed.settings;
    }
    judging::series_hooks hooks;
    hooks.before = [&state](int) {
        state.limited_for.clear();
        reset_box_files(state.at);
        state.watch = run_watch{};
        state.watch.team_file = state.at.host.team();
    };
    hooks.read = [&state](runner::run_result& run) { return state.read(run); };
    state.counts.runs = judging::run_series(plan, hooks);
    return state.counts;
}

}  // namespace lab
