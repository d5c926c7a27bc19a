// The race demonstrations and their guarded forms: each run again and again
// on the judging series, every run judged, the tally said and drawn.
#include <algorithm>
#include <chrono>

#include "series.h"
#include "walk.h"
#include "wording.h"

namespace tour {

using judging::outcome;
using judging::runs_text;

namespace {

// Runs one program up to --repeat times within the --budget. A run still
// going when the budget is spent is stopped there (the guarded race checks
// take seconds for their 100000 trials on two processors) and judged by what
// it had printed until then.
series_seen repeat_runs(tour_context& ctx, const program_entry& entry)
{
    const int team = team_size(ctx, entry);
    judging::series_plan plan;
    plan.program = entry.name;
    plan.settings = run_settings(ctx);
    plan.repeat = ctx.chosen.repeat;
    plan.budget =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(series_budget(ctx)));
    series_seen seen;
    judging::series_hooks hooks;
    hooks.read = [&](runner::run_result& run) {
        if (entry.steady != nullptr) {
            const outcome steady = judging::judge_one(run, entry.steady, team);
            seen.steady += steady == outcome::right || steady == outcome::right_so_far ? 1 : 0;
        }
        return judging::run_reading{judging::judge_one(run, entry.judged, team), team};
    };
    hooks.after = [&](int number, const runner::run_result&, outcome result) {
        ctx.report.step(number, ctx.chosen.repeat, step_word(result));
    };
    seen.counts = judging::run_series(plan, hooks);
    ctx.report.steps_done();
    if (seen.counts.count(outcome::broken) > 0) {
        ++ctx.misbehaved;
    }
    return seen;
}

// Files the series under the program's name, replacing an earlier one, and returns a reference
// into ctx.tallies, not into `seen`, which may be a temporary. show_race still uses its reference
// after show_partner has stored a second series, so the container must keep references valid when
// it grows. show_guarded looks here before it runs anything.
judging::tally& keep(tour_context& ctx, const program_entry& entry, const series_seen& seen)
{
    return (ctx.tallies[entry.name] = seen).counts;
}

// The values are matched to race_bar's fields by position. Five of the neighbours are counts of
// the same type, so a swapped pair would compile and draw a wrong bar.
race_bar bar_of(const std::string& program, const judging::tally& counts)
{
    return {program,
            counts.runs,
            counts.count(outcome::right),
            counts.count(outcome::right_so_far),
            counts.count(outcome::raced),
            counts.count(outcome::broken),
            counts.count(outcome::not_decided),
            judging::teams_text(counts)};
}

// The run to show beside the words. Of a race demonstration: the first that
// raced; when none did, one that came out right, said as such and never as
// the race's example. Of a guarded form: a right one, as it stands, unless
// one went wrong.
void show_example(tour_context& ctx, const program_entry& entry, const judging::tally& counts, bool race)
{
    struct choice {
        outcome result;
        const char* race_words;
        const char* guarded_words;  // "": the output alone
    };
    // The order is the order of preference: the first outcome that has an example wins. With no
    // raced run and three right ones, the second row is taken, and a guarded form then gets no
    // sentence above its output.
    const choice choices[] = {
        {outcome::raced, "One run where it showed:", "One run that came out wrong:"},
        {outcome::right, "None showed. One of the right runs:", ""},
        {outcome::right_so_far, "None showed. One of the runs that were right so far:", ""},
        {outcome::broken,
         "None showed. One run that did not end as it should:", "One run that did not end as it should:"},
        {outcome::not_decided,
         "None showed. One run, stopped before its first result:", "One run, stopped before its first result:"},
    };
    for (const auto& [result, race_words, guarded_words] : choices) {
        // A null example means that no run is at hand for this outcome, so the next row is tried;
        // if no row has one, nothing is printed.
        if (const runner::run_result* run = counts.example(result)) {
            const char* words = race ? race_words : guarded_words;
            if (*words != '\0') {
                ctx.report.say("%s", words);
            }
            print_output(ctx, *run, empty_note(entry));
            print_gloss(ctx, *run);
            return;
        }
    }
}

void show_partner(tour_context& ctx, const program_entry& entry, const judging::tally& counts)
{
    std::vector<race_bar> bars = {bar_of(entry.name, counts)};
    const program_entry* partner = entry.partner != nullptr ? find_program(entry.partner) : nullptr;
    if (partner == nullptr) {
        ctx.report.race_bars(bars);
        ctx.report.blank();
        return;
    }
    if (!is_built(partner->name)) {
        ctx.report.race_bars(bars);
        ctx.report.say("Its guarded form, %s, is not built yet.", partner->name);
        ctx.report.blank();
        return;
    }
    ctx.report.say("Beside it, the guarded form %s:", partner->name);
    // Its team may be another size (num_threads in its source).
    choose_wait(ctx, *partner, false);
    print_command(ctx, command_line(ctx, partner->name), "up to " + runs_text(ctx.chosen.repeat));
    const auto& guarded = keep(ctx, *partner, repeat_runs(ctx, *partner));
    bars.push_back(bar_of(partner->name, guarded));
    ctx.report.race_bars(bars);
    ctx.report.say("%s: %s. (%s)", partner->name, right_words(guarded).c_str(), team_words(ctx, *partner).c_str());
    say_series_notes(ctx, guarded);
    ctx.report.blank();
}

}  // namespace

// Runs the series, says one of three verdicts, then shows an example run and the partner. A single
// raced run decides for the first verdict, whatever the other runs gave; the last one is left for
// series with neither a raced nor a right run.
void show_race(tour_context& ctx, const program_entry& entry)
{
    print_header(ctx, entry);
    print_command(ctx, command_line(ctx, entry.name), "up to " + runs_text(ctx.chosen.repeat));
    const series_seen seen = repeat_runs(ctx, entry);
    const auto& counts = keep(ctx, entry, seen);
    const std::string threads = team_words(ctx, entry);
    const int raced = counts.count(outcome::raced);
    const int clean = counts.count(outcome::right) + counts.count(outcome::right_so_far);
    if (raced > 0) {
        ctx.report.say("The race showed in %d of %s; %s. (%s)", raced, runs_text(counts.runs).c_str(),
                       raced_right_words(entry, counts).c_str(), threads.c_str());
        if (entry.steady != nullptr) {
            ctx.report.say("%s in %d of %s.", capitalised(entry.steady_means).c_str(), seen.steady,
                           runs_text(counts.runs).c_str());
        }
        say_series_notes(ctx, counts);
        ctx.report.say("A race looks like this: %s.", entry.race_sign);
    } else if (clean > 0) {
        // Speaks of the clean runs alone: of ten runs with two undecided, it names eight.
        ctx.report.say("The race did not show in %s on this machine: %s. (%s)", runs_text(clean).c_str(),
                       unraced_words(counts).c_str(), threads.c_str());
        if (team_size(ctx, entry) == 1) {
            ctx.report.say("With one thread there is nobody to race with: try --threads 4.");
        } else if (entry.team == 0 && team_size(ctx, entry) < 64) {
            // Suggests twice the team, capped at 64: 8 threads lead to 16, and 48 lead to 64
            // rather than 96.
            ctx.report.say("It is still there: try more runs (--repeat 100) or more threads (--threads %d).",
                           std::min(2 * team_size(ctx, entry), 64));
        } else {
            // Its team is fixed in its source (num_threads), or as large as the tour goes.
            ctx.report.say("It is still there: try more runs (--repeat 100).");
        }
        say_series_notes(ctx, counts);
        ctx.report.say("A race would look like this: %s.", entry.race_sign);
    } else {
        ctx.report.say("No run showed whether the race is there (%s). (%s)", judging::tally_text(counts).c_str(),
                       threads.c_str());
        say_series_notes(ctx, counts);
        ctx.report.say("A race would look like this: %s.", entry.race_sign);
    }
    show_example(ctx, entry, counts, true);
    show_partner(ctx, entry, counts);
}

// Shows the stored series when there is one, and runs the program otherwise. The stored path does
// not go through repeat_runs, so a broken series is not added to ctx.misbehaved a second time.
void show_guarded(tour_context& ctx, const program_entry& entry)
{
    print_header(ctx, entry);
    const auto known = ctx.tallies.find(entry.name);
    if (known != ctx.tallies.end()) {
        // Already run beside its race demonstration: show what those runs gave.
        const judging::tally& counts = known->second.counts;
        const char* beside = "its race demonstration";
        for (const auto& other : programs()) {
            // The std::string makes this compare the characters; two plain pointers would be
            // compared by address. The null test has to stay in front of it.
            if (other.partner != nullptr && other.partner == std::string(entry.name)) {
                beside = other.name;
                break;
            }
        }
        print_command(ctx, command_line(ctx, entry.name));
        ctx.report.say("(run above, beside %s: %s)", beside, right_words(counts).c_str());
        show_example(ctx, entry, counts, false);
        ctx.report.blank();
        return;
    }
    print_command(ctx, command_line(ctx, entry.name), "up to " + runs_text(ctx.chosen.repeat));
    const auto& counts = keep(ctx, entry, repeat_runs(ctx, entry));
    ctx.report.say("%s. (%s)", capitalised(right_words(counts)).c_str(), team_words(ctx, entry).c_str());
    say_series_notes(ctx, counts);
    show_example(ctx, entry, counts, false);
    ctx.report.blank();
}

}  // namespace tour
