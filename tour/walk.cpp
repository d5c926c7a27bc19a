#include "walk.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "abridge.h"
#include "scratch_dir.h"

namespace tour {

namespace {

// Long outputs (the race checks print 300000 lines) keep this much of each
// end; up to whole_lines come whole, so that the schedule plans and both
// parts of loop_bound_edit can be read in full.
constexpr int head_lines = 14;
constexpr int tail_lines = 10;
constexpr int whole_lines = 45;
// The tour's own sentences are broken to fit this.
constexpr int screen_width = 78;

int available_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return CPU_COUNT(&set);
}

// The team size that OMP_NUM_THREADS asks for, or 0 when it is unset or unreadable.
int environment_team()
{
    const char* value = std::getenv("OMP_NUM_THREADS");
    return value != nullptr ? std::atoi(value) : 0;
}

std::string shown_path(const std::string& path)
{
    // Lexically, so that a link is shown as the learner would type it.
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    const auto relative = std::filesystem::path(path).lexically_relative(here);
    if (error || relative.empty() || relative.native().starts_with("..")) {
        return path;
    }
    return relative.string();
}

// Prints one of the tour's own sentences, broken to fit the screen.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string sentence = text;
    if (!sentence.empty() && sentence.back() == '\n') {
        sentence.pop_back();
    }
    std::fputs(wrap(sentence, screen_width, "  ").c_str(), stdout);
}

const char* verdict_word(verdict judged)
{
    switch (judged) {
    case verdict::right: return "right result";
    case verdict::race: return "race showed";
    case verdict::broken: return "ended abnormally";
    }
    return "";
}

// Runs one program again and again, judging every run, until the asked
// number of runs is reached or the time budget is spent. A run still going
// when the budget is spent is stopped there (the guarded race checks take
// seconds for their 100000 trials on two processors) and judged by what it
// had printed until then.
tally repeat_runs(tour_context& ctx, const program_entry& entry)
{
    using namespace std::chrono;
    tally counts;
    const int team = team_size(ctx, entry);
    const auto start = steady_clock::now();
    const auto budget = duration_cast<milliseconds>(duration<double>(ctx.chosen.budget));
    for (int run = 1; run <= ctx.chosen.repeat; ++run) {
        auto settings = run_settings(ctx);
        const auto left = budget - duration_cast<milliseconds>(steady_clock::now() - start);
        settings.timeout = std::max(left, milliseconds(1000));
        auto result = harness::run_program(entry.name, settings);
        if (result.timed_out) {
            // The last line was cut in the middle when the run was stopped: leave it out.
            const auto last_break = result.out.find_last_of('\n');
            result.out.erase(last_break == std::string::npos ? 0 : last_break + 1);
        }
        if (result.timed_out) {
            ++counts.cut_short;
        }
        const verdict judged = judge_run(result, entry.judged, team);
        ++counts.runs;
        if (judged == verdict::right) {
            ++counts.right;
        } else if (judged == verdict::race) {
            ++counts.races;
        } else if (++counts.broken == 1) {
            counts.first_broken = result;
        }
        // Keep the first run that raced, so that the learner sees the race itself;
        // until one does, the latest run, but not one cut short over a whole one.
        if (judged == verdict::race ? counts.races == 1
                                    : counts.races == 0 && (run == 1 || !result.timed_out || counts.sample.timed_out)) {
            counts.sample = result;
        }
        std::string note = verdict_word(judged);
        if (result.timed_out) {
            note = (judged == verdict::right ? "right so far" : note) + " (stopped at the time limit)";
        }
        ctx.meter.step(run, ctx.chosen.repeat, note);
        if (run < ctx.chosen.repeat && steady_clock::now() - start >= budget) {
            counts.stopped_early = true;
            break;
        }
    }
    ctx.meter.finish();
    if (counts.broken > 0) {
        ++ctx.misbehaved;
    }
    return counts;
}

std::string runs_text(int count)
{
    return std::to_string(count) + (count == 1 ? " run" : " runs");
}

void print_budget_note(const tour_context& ctx, const tally& counts)
{
    if (counts.cut_short > 0) {
        say("(%s stopped at the time limit and judged by what %s printed until then)",
            counts.cut_short == 1 ? "one run was" : (std::to_string(counts.cut_short) + " runs were").c_str(),
            counts.cut_short == 1 ? "it had" : "they had");
    }
    if (counts.stopped_early) {
        say("(stopped after %s of %d: the %.0f-second budget was spent; --budget raises it)",
            runs_text(counts.runs).c_str(), ctx.chosen.repeat, ctx.chosen.budget);
    }
    if (counts.broken > 0) {
        const auto& run = counts.first_broken;
        const ending ended = how_it_ended(run);
        const std::string how = ended == ending::killed || ended == ending::time_limit
                                    ? "was killed by signal " + std::to_string(run.signal)
                                    : "ended with status " + std::to_string(run.status);
        say("!! %s did not end as it should: the first %s.", runs_text(counts.broken).c_str(), how.c_str());
    }
}

const char* empty_note(const program_entry& entry)
{
    return entry.output == output_kind::nothing ? "(no output, as it should be)" : "(no output)";
}

void show_race(tour_context& ctx, const program_entry& entry)
{
    print_header(entry);
    std::printf("$ %s    (up to %s)\n", command_line(ctx, entry.name).c_str(), runs_text(ctx.chosen.repeat).c_str());
    const tally counts = repeat_runs(ctx, entry);
    ctx.tallies[entry.name] = counts;
    const std::string threads = team_words(ctx, entry);
    if (counts.races > 0) {
        const std::string right = counts.right == 0 ? "the right result never came out"
                                                    : "the right result came out in " + std::to_string(counts.right);
        say("The race showed in %d of %s; %s. (%s)\n", counts.races, runs_text(counts.runs).c_str(),
                    right.c_str(), threads.c_str());
        print_budget_note(ctx, counts);
        say("A race looks like this: %s. One run where it showed:\n", entry.race_sign);
    } else {
        const std::string which = counts.runs == 1          ? "the one run"
                                  : counts.right == counts.runs ? "all " + runs_text(counts.runs)
                                                                : std::to_string(counts.right) + " of " +
                                                                      runs_text(counts.runs);
        say("The race did not show on this machine: %s gave the right result. (%s)\n", which.c_str(),
                    threads.c_str());
        if (team_size(ctx, entry) == 1) {
            say("With one thread there is nobody to race with: try --threads 4.\n");
        } else {
            say("It is still there: try more runs (--repeat 100) or more threads (--threads %d).\n",
                        2 * team_size(ctx, entry));
        }
        print_budget_note(ctx, counts);
        say("A race would look like this: %s. One of the runs:\n", entry.race_sign);
    }
    print_output(counts.sample, empty_note(entry));

    if (entry.partner == nullptr) {
        std::printf("\n");
        return;
    }
    const program_entry* partner = find_program(entry.partner);
    if (!is_built(partner->name)) {
        std::printf("Its guarded form, %s, is not built yet.\n\n", partner->name);
        return;
    }
    std::printf("Beside it, the guarded form %s:\n$ %s    (up to %s)\n", partner->name,
                command_line(ctx, partner->name).c_str(), runs_text(ctx.chosen.repeat).c_str());
    const tally guarded = repeat_runs(ctx, *partner);
    ctx.tallies[partner->name] = guarded;
    say("%s: right in %d of %s. (%s)\n", partner->name, guarded.right,
                runs_text(guarded.runs).c_str(), team_words(ctx, *partner).c_str());
    print_budget_note(ctx, guarded);
    std::printf("\n");
}

void show_guarded(tour_context& ctx, const program_entry& entry)
{
    print_header(entry);
    const auto known = ctx.tallies.find(entry.name);
    if (known != ctx.tallies.end()) {
        // Already run beside its race demonstration: show what those runs gave.
        const tally& counts = known->second;
        const char* beside = "its race demonstration";
        for (const auto& other : programs()) {
            if (other.partner != nullptr && other.partner == std::string(entry.name)) {
                beside = other.name;
                break;
            }
        }
        std::printf("$ %s\n", command_line(ctx, entry.name).c_str());
        say("(run above, beside %s: right in %d of %s)", beside, counts.right, runs_text(counts.runs).c_str());
        print_output(counts.sample, empty_note(entry));
        std::printf("\n");
        return;
    }
    std::printf("$ %s    (up to %s)\n", command_line(ctx, entry.name).c_str(), runs_text(ctx.chosen.repeat).c_str());
    const tally counts = repeat_runs(ctx, entry);
    ctx.tallies[entry.name] = counts;
    say("Right in %d of %s. (%s)\n", counts.right, runs_text(counts.runs).c_str(),
                team_words(ctx, entry).c_str());
    print_budget_note(ctx, counts);
    print_output(counts.sample, empty_note(entry));
    std::printf("\n");
}

void show_once(tour_context& ctx, const program_entry& entry)
{
    print_header(entry);
    std::printf("$ %s\n", command_line(ctx, entry.name).c_str());
    const auto result = harness::run_program(entry.name, run_settings(ctx));
    print_output(result, empty_note(entry));
    check_status(ctx, entry.name, result);
    std::printf("\n");
}

// A program whose lesson is one setting of the environment: run with it, then
// once without it, so that the two outputs stand one under the other.
void show_with_setting(tour_context& ctx, const program_entry& entry)
{
    print_header(entry);
    const std::string setting = entry.setting;
    const std::string name = setting.substr(0, setting.find('='));
    auto with = run_settings(ctx);
    with.env[name] = setting.substr(name.size() + 1);
    std::printf("$ %s %s\n", setting.c_str(), command_line(ctx, entry.name).c_str());
    const auto result = harness::run_program(entry.name, with);
    print_output(result, empty_note(entry));
    check_status(ctx, entry.name, result);

    auto without = run_settings(ctx);
    without.unset_env.push_back(name);
    say("The same without %s:", name.c_str());
    // Shown as it would be typed, also when the tour's own environment sets it.
    const std::string unset = std::getenv(name.c_str()) != nullptr ? "env -u " + name + " " : "";
    std::printf("$ %s%s\n", unset.c_str(), command_line(ctx, entry.name).c_str());
    const auto plain = harness::run_program(entry.name, without);
    print_output(plain, empty_note(entry));
    check_status(ctx, entry.name, plain);
    std::printf("\n");
}

bool chosen_program(const options& chosen, const program_entry& entry)
{
    return (chosen.subsystem.empty() || chosen.subsystem == entry.subsystem) &&
           (chosen.program.empty() || chosen.program == entry.name);
}

}  // namespace

bool is_built(const std::string& name)
{
    return access(harness::program_path(name).c_str(), X_OK) == 0;
}

std::string command_line(const tour_context& ctx, const std::string& name, const std::vector<std::string>& args)
{
    std::string line;
    if (ctx.chosen.threads > 0) {
        line = "OMP_NUM_THREADS=" + std::to_string(ctx.chosen.threads) + " ";
    }
    line += shown_path(harness::program_path(name));
    for (const auto& arg : args) {
        line += " " + shown_path(arg);
    }
    return line;
}

harness::run_options run_settings(const tour_context& ctx, const std::vector<std::string>& args)
{
    harness::run_options settings;
    settings.args = args;
    if (ctx.chosen.threads > 0) {
        settings.env["OMP_NUM_THREADS"] = std::to_string(ctx.chosen.threads);
    }
    settings.timeout = std::chrono::seconds(60);
    return settings;
}

int team_size(const tour_context& ctx, const program_entry& entry)
{
    if (entry.team > 0) {
        return entry.team;
    }
    if (ctx.chosen.threads > 0) {
        return ctx.chosen.threads;
    }
    const int asked = environment_team();
    return asked > 0 ? asked : ctx.processors;
}

std::string team_words(const tour_context& ctx, const program_entry& entry)
{
    const int team = team_size(ctx, entry);
    std::string words = std::to_string(team) + (team == 1 ? " thread" : " threads");
    if (entry.team > 0) {
        words += ", fixed by num_threads(" + std::to_string(entry.team) + ") in the program";
    } else if (ctx.chosen.threads > 0) {
        words += ", from --threads";
    } else if (environment_team() > 0) {
        words += ", from OMP_NUM_THREADS";
    } else {
        words += ", the runtime's default of one per processor";
    }
    words += "; " + std::to_string(ctx.processors) + (ctx.processors == 1 ? " processor" : " processors");
    return words;
}

void print_header(const program_entry& entry)
{
    std::printf("-- %s --\n", entry.name);
    std::fputs(wrap(std::string("Look for: ") + entry.look_for, screen_width, "  ").c_str(), stdout);
}

void print_output(const harness::run_result& run, const char* empty_note)
{
    if (run.out.empty() && run.err.empty()) {
        std::printf("    %s\n", empty_note);
    }
    const std::string shown = abridge(run.out, whole_lines, head_lines, tail_lines);
    for (const auto& line : harness::lines(shown)) {
        std::printf(line.empty() ? "\n" : "    %s\n", line.c_str());
    }
    if (!run.out.empty() && run.out.back() != '\n') {
        std::printf("    (the output ends without a line break)\n");
    }
    if (!run.err.empty()) {
        std::printf("  on standard error:\n");
        for (const auto& line : harness::lines(abridge(run.err, whole_lines, head_lines, tail_lines))) {
            std::printf("    %s\n", line.c_str());
        }
    }
    switch (how_it_ended(run)) {
    case ending::time_limit:
        std::printf("  [stopped at the time limit, still running, after %d lines]\n", line_count(run.out));
        break;
    case ending::killed:
        std::printf("  [killed by signal %d]\n", run.signal);
        break;
    case ending::expected_status:
    case ending::other_status:
        // A program's -1 arrives as 255.
        std::printf("  [status %d]\n", run.status == 255 ? -1 : run.status);
        break;
    }
}

void report_skipped(tour_context& ctx, const program_entry& entry)
{
    std::printf("-- %s --\n(not built yet: %s is missing, so the tour skips it)\n\n", entry.name,
                shown_path(harness::program_path(entry.name)).c_str());
    ++ctx.skipped;
}

bool check_status(tour_context& ctx, const std::string& name, const harness::run_result& run, int expected)
{
    if (how_it_ended(run, expected) == ending::expected_status) {
        return true;
    }
    std::printf("  !! %s should have ended with status %d.\n", name.c_str(), expected);
    ++ctx.misbehaved;
    return false;
}

std::string program_list()
{
    std::string text;
    for (const auto& subsystem : subsystems()) {
        text += std::string(subsystem.name) + "/  " + subsystem.title + "\n";
        for (const auto& entry : programs()) {
            if (entry.subsystem == std::string(subsystem.name)) {
                char line[160];
                std::snprintf(line, sizeof line, "  %-26s %-7s %s\n", entry.name, output_word(entry.output),
                              is_built(entry.name) ? "" : "(not built yet)");
                text += line;
            }
        }
    }
    return text;
}

int run_tour(const options& chosen)
{
    tour_context ctx(chosen);
    ctx.processors = available_processors();
    // Removed, with the sample files in it, whichever way the tour ends.
    const support::scratch_dir work_dir("tour");
    if (!work_dir.made()) {
        std::fprintf(stderr, "tour: cannot make a directory for the sample files\n");
        return 1;
    }
    ctx.work_dir = work_dir.path().string();

    std::printf("A tour of the collection: %d %s available", ctx.processors,
                ctx.processors == 1 ? "processor" : "processors");
    if (chosen.threads > 0) {
        std::printf(", every program run with OMP_NUM_THREADS=%d", chosen.threads);
    } else if (environment_team() > 0) {
        std::printf(", OMP_NUM_THREADS=%d from the environment", environment_team());
    }
    std::printf(".\n\n");

    int number = 0;
    for (const auto& subsystem : subsystems()) {
        if (!chosen.subsystem.empty() && chosen.subsystem != subsystem.name) {
            continue;
        }
        const program_entry* single = chosen.program.empty() ? nullptr : find_program(chosen.program);
        if (single != nullptr && single->subsystem != std::string(subsystem.name)) {
            continue;
        }
        std::printf("== %d. %s (%s/) ==\n", ++number, subsystem.title, subsystem.name);
        std::printf("%s\n", wrap(std::string("These programs show ") + subsystem.teaches, screen_width, "").c_str());
        // A subsystem that has not landed at all takes one line, not one per program.
        int missing = 0, chosen_count = 0;
        for (const auto& entry : programs()) {
            if (entry.subsystem == std::string(subsystem.name) && chosen_program(chosen, entry)) {
                ++chosen_count;
                missing += is_built(entry.name) ? 0 : 1;
            }
        }
        if (missing == chosen_count && chosen_count > 1) {
            std::printf("(none of its %d programs is built yet, so the tour skips them)\n\n", chosen_count);
            ctx.skipped += missing;
            continue;
        }
        if (subsystem.name == std::string("sound")) {
            tour_sound(ctx);
            continue;
        }
        if (subsystem.name == std::string("image")) {
            tour_image(ctx);
            continue;
        }
        for (const auto& entry : programs()) {
            if (entry.subsystem != std::string(subsystem.name) || !chosen_program(chosen, entry)) {
                continue;
            }
            if (!is_built(entry.name)) {
                report_skipped(ctx, entry);
            } else if (entry.how == kind::race) {
                show_race(ctx, entry);
            } else if (entry.how == kind::guarded) {
                show_guarded(ctx, entry);
            } else if (entry.how == kind::setting) {
                show_with_setting(ctx, entry);
            } else {
                show_once(ctx, entry);
            }
        }
    }

    if (ctx.skipped > 0) {
        std::printf("%d %s not built yet and skipped.\n", ctx.skipped,
                    ctx.skipped == 1 ? "program was" : "programs were");
    }
    if (ctx.misbehaved > 0) {
        std::printf("%d %s not end as expected: see the lines marked above.\n", ctx.misbehaved,
                    ctx.misbehaved == 1 ? "program did" : "programs did");
        return 1;
    }
    std::printf("The tour is over.\n");
    return 0;
}

}  // namespace tour
