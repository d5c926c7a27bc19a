// The tour's words for team sizes and for what a series of runs gave.
#include "wording.h"

#include <algorithm>
#include <cstdlib>

namespace tour {

using judging::outcome;
using judging::runs_text;

// Turns team sizes and tallies of runs into the phrases the tour shows. The size found from the
// environment feeds team_size, whose result and order of sources team_words puts into words. The
// phrases for a series are built from the counts of a tally and returned as strings, while
// say_series_notes writes to the report itself, using the budget in force for the program being
// shown.
int environment_team()
{
    const char* value = std::getenv("OMP_NUM_THREADS");
    // Unset gives 0, as does text that starts with no number, so callers take 0 as no setting;
    // "4,2" gives 4.
    return value != nullptr ? std::atoi(value) : 0;
}

int team_size(const tour_context& ctx, const program_entry& entry)
{
    // The first source that applies wins: with 2 fixed in the entry, --threads 8 still gives 2.
    if (entry.team > 0) {
        return entry.team;
    }
    if (ctx.chosen.threads > 0) {
        return ctx.chosen.threads;
    }
    const int asked = environment_team();
    // Zero or a negative number from the environment falls back to the processor count.
    return asked > 0 ? asked : ctx.processors;
}

std::string team_words(const tour_context& ctx, const program_entry& entry)
{
    const int team = team_size(ctx, entry);
    std::string words = judging::counted(team, "thread", "threads");
    // These tests must keep the order of team_size, or the words would name a source that the
    // number did not come from.
    if (entry.team > 0) {
        words += ", fixed by num_threads(" + std::to_string(entry.team) + ") in the program";
    } else if (ctx.chosen.threads > 0) {
        words += ", from --threads";
    } else if (environment_team() > 0) {
        words += ", from OMP_NUM_THREADS";
    } else {
        words += ", the runtime's default of one per processor";
    }
    return words + "; " + judging::counted(ctx.processors, "processor", "processors");
}

std::string capitalised(std::string text)
{
    // Only a to z change, so text that is empty or starts with a digit comes back as it was.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

namespace {

// ", and 2 more stopped before their first result"; "" when none was.
std::string undecided_words(const judging::tally& counts)
{
    const int undecided = counts.count(outcome::not_decided);
    if (undecided == 0) {
        return "";
    }
    return ", and " + std::to_string(undecided) + " more stopped before " + (undecided == 1 ? "its" : "their") +
           " first result";
}

}  // namespace

// The total is every run, undecided ones too: 3 right, 1 right so far and 1 undecided read as 3 of
// 5, then 1 more, then 1 more stopped.
std::string right_words(const judging::tally& counts)
{
    const int right = counts.count(outcome::right), so_far = counts.count(outcome::right_so_far);
    const std::string of = " of " + runs_text(counts.runs);
    std::string words;
    if (so_far == 0) {
        words = "right in " + std::to_string(right) + of;
    } else if (right == 0) {
        words = "right so far in " + std::to_string(so_far) + of + " (stopped at the time limit)";
    } else {
        words = "right in " + std::to_string(right) + of + ", and right so far in " + std::to_string(so_far) +
                " more (stopped at the time limit)";
    }
    return words + undecided_words(counts);
}

std::string unraced_words(const judging::tally& counts)
{
    const int right = counts.count(outcome::right), so_far = counts.count(outcome::right_so_far);
    const int clean = right + so_far;
    std::string words;
    if (so_far == 0) {
        words = clean == 1 ? "the one run gave the right result"
                           : (clean == counts.runs ? "all " : "") + runs_text(clean) + " gave the right result";
    } else if (right == 0) {
        // No count is given here, so the pronoun leans on the words the caller puts before it.
        words = (clean == 1 ? "it was" : "they were") + std::string(" right so far (stopped at the time limit)");
    } else {
        words = std::to_string(right) + " gave the right result and " + std::to_string(so_far) +
                (so_far == 1 ? " was" : " were") + " right so far (stopped at the time limit)";
    }
    return words + undecided_words(counts);
}

std::string raced_right_words(const program_entry& entry, const judging::tally& counts)
{
    const int right = counts.count(outcome::right), so_far = counts.count(outcome::right_so_far);
    std::string words;
    // An entry may word its own right result; null selects the general wording.
    if (entry.right_means != nullptr) {
        words = (right == 0 ? std::string("no run") : runs_text(right)) + " had " + entry.right_means;
    } else {
        words =
            right == 0 ? "the right result never came out" : "the right result came out in " + std::to_string(right);
    }
    if (so_far > 0) {
        words += ", and " + std::to_string(so_far) + " more " + (so_far == 1 ? "was" : "were") +
                 " right so far (stopped at the time limit)";
    }
    return words;
}

std::string step_word(outcome result)
{
    switch (result) {
    case outcome::right: return "right result";
    case outcome::raced: return "race showed";
    case outcome::right_so_far: return "right so far (stopped at the time limit)";
    case outcome::broken: return "broken: it did not end as it should";
    case outcome::not_decided: return "not decided (stopped at the time limit before its first result)";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

void say_series_notes(tour_context& ctx, const judging::tally& counts)
{
    const std::string stopped = judging::stopped_text(counts);
    if (!stopped.empty()) {
        ctx.report.say("(%s)", stopped.c_str());
    }
    if (counts.budget_spent) {
        // The budget shown is the one in force, which passive waits can raise above --budget.
        ctx.report.say("(stopped after %s of %d: the %.0f-second budget was spent; --budget raises it)",
                       runs_text(counts.runs).c_str(), counts.asked, series_budget(ctx));
    }
    if (!counts.decided()) {
        ctx.report.say("Not decided: every run was stopped at the time limit before its first result. The machine "
                       "may be busy; --budget %.0f gives each series more time.",
                       std::min(4 * series_budget(ctx), 600.0));
    }
    const int broken = counts.count(outcome::broken);
    if (broken > 0) {
        // The example is dereferenced only once the count shows that a broken run exists.
        const runner::run_result& run = *counts.example(outcome::broken);
        const judging::ending ended = judging::how_it_ended(run);
        const std::string how = ended == judging::ending::killed ? "was killed by signal " + std::to_string(run.signal)
                                : ended == judging::ending::other_status
                                    ? "ended with status " + std::to_string(run.status)
                                    : "ended without printing its result";
        ctx.report.mark("%s did not end as %s should: the first %s.", runs_text(broken).c_str(),
                        broken == 1 ? "it" : "they", how.c_str());
    }
}

}  // namespace tour
