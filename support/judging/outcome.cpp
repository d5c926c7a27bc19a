// How one run ended and what its judge made of it, as one outcome, and the
// words for each.
#include "outcome.h"

#include <algorithm>

namespace judging {

ending how_it_ended(const runner::run_result& run, int expected)
{
    // Tested first because the runner stops a timed-out process before it reads how it ended, so
    // such a run may also carry a signal or an odd status that says nothing about the program.
    if (run.timed_out) {
        return ending::time_limit;
    }
    if (run.signal != 0) {
        return ending::killed;
    }
    return run.status == expected ? ending::expected_status : ending::other_status;
}

namespace {

outcome from_reading(const runner::run_result& run, reading read, int expected)
{
    switch (how_it_ended(run, expected)) {
    case ending::killed:
    case ending::other_status: return outcome::broken;
    case ending::expected_status:
        // Ended by itself: a missing result is a fault of the run, not a
        // race; a result cut short is a wrong one.
        switch (read) {
        case reading::right: return outcome::right;
        case reading::wrong:
        case reading::unfinished:
        case reading::started: return outcome::raced;
        case reading::nothing: return outcome::broken;
        }
        break;
    case ending::time_limit:
        // Stopped: the start of a right output is right so far once it
        // holds a result, and decides nothing before.
        switch (read) {
        case reading::right:
        case reading::unfinished: return outcome::right_so_far;
        case reading::wrong: return outcome::raced;
        case reading::started:
        case reading::nothing: return outcome::not_decided;
        }
        break;
    }
    return outcome::broken;
}

// A stopped run is read without its last line, which the stop may have cut.
std::string judged_text(const runner::run_result& run)
{
    if (!run.timed_out) {
        return run.out;
    }
    // "1\n2" becomes "1\n", and text without any line break becomes empty. A whole last line that
    // lacks its '\n' goes too, as nothing tells it from a cut one.
    const auto last_break = run.out.find_last_of('\n');
    return run.out.substr(0, last_break == std::string::npos ? 0 : last_break + 1);
}

}  // namespace

outcome judge_one(const runner::run_result& run, judge judged, int team, int expected)
{
    return judge_one(run, std::span<const judge>(&judged, 1), team, expected);
}

outcome judge_one(const runner::run_result& run, std::span<const judge> judges, int team, int expected)
{
    // Any judge may accept the run: right by one of them wins, then the
    // start of a right output (with a result, then without), then a wrong result.
    const auto rank = [](reading one) {
        switch (one) {
        case reading::right: return 4;
        case reading::unfinished: return 3;
        case reading::started: return 2;
        case reading::wrong: return 1;
        case reading::nothing: break;
        }
        return 0;
    };
    const std::string text = judged_text(run);
    // Only a higher rank replaces the reading, so the order of the judges does not change the
    // result. With no judges it stays at nothing: broken for a run that ended with the expected
    // status, not decided for a stopped one.
    reading read = reading::nothing;
    for (const judge judged : judges) {
        const reading one = judged(text, team);
        if (rank(one) > rank(read)) {
            read = one;
        }
    }
    return from_reading(run, read, expected);
}

void drop_cut_line(runner::run_result& run)
{
    // Cutting twice changes nothing: the text now ends in '\n' or is empty, so judge_one() finds
    // no more to drop.
    if (run.timed_out) {
        run.out = judged_text(run);
    }
}

void tally::add(outcome result, int team, const runner::run_result& run)
{
    ++runs;
    ++counts[static_cast<int>(result)];
    timed_out += run.timed_out ? 1 : 0;
    teams.push_back(team);
    auto& kept = first[static_cast<int>(result)];
    if (!kept) {
        kept = run;
    }
}

tally& tally::operator+=(const tally& more)
{
    asked += more.asked;
    runs += more.runs;
    timed_out += more.timed_out;
    budget_spent = budget_spent || more.budget_spent;
    for (int i = 0; i < outcome_count; ++i) {
        counts[i] += more.counts[i];
        if (!first[i] && more.first[i]) {
            first[i] = more.first[i];
        }
    }
    teams.insert(teams.end(), more.teams.begin(), more.teams.end());
    return *this;
}

const runner::run_result* tally::example(outcome result) const
{
    const auto& kept = first[static_cast<int>(result)];
    return kept ? &*kept : nullptr;
}

int tally::stopped() const
{
    // Not every run that decided nothing was stopped: one the race detector
    // failed on ended by itself.
    return timed_out;
}

bool tally::decided() const
{
    // An empty series is not decided either, as 0 > 0 is false.
    return runs > count(outcome::not_decided);
}

int tally::least_team() const
{
    // 0 stands both for none found yet and for team not known: teams 0, 4, 2 give 2, and 0, 0
    // gives 0.
    int least = 0;
    for (int team : teams) {
        if (team > 0 && (least == 0 || team < least)) {
            least = team;
        }
    }
    return least;
}

int tally::most_team() const
{
    return teams.empty() ? 0 : std::max(0, *std::max_element(teams.begin(), teams.end()));
}

const char* outcome_word(outcome result)
{
    switch (result) {
    case outcome::right: return "right";
    case outcome::raced: return "raced";
    case outcome::right_so_far: return "right so far";
    case outcome::broken: return "broken";
    case outcome::not_decided: return "not decided";
    }
    return "";
}

std::string counted(int count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string runs_text(int count)
{
    return counted(count, "run", "runs");
}

std::string times_text(int count)
{
    return count == 1 ? "once" : std::to_string(count) + " times";
}

std::string teams_text(const tally& counts)
{
    const int least = counts.least_team(), most = counts.most_team();
    if (most == 0) {
        return "team not known";
    }
    if (least == most) {
        return counted(most, "thread", "threads");
    }
    return std::to_string(least) + " to " + std::to_string(most) + " threads";
}

std::string tally_text(const tally& counts)
{
    std::string text = runs_text(counts.runs) + ":";
    const char* separator = " ";
    for (int i = 0; i < outcome_count; ++i) {
        if (counts.counts[i] > 0) {
            text += separator;
            // The number is left out when it equals the total: 3 right of 3 reads "3 runs: right".
            if (counts.counts[i] != counts.runs) {
                text += std::to_string(counts.counts[i]) + " ";
            }
            text += outcome_word(static_cast<outcome>(i));
            separator = ", ";
        }
    }
    return counts.runs == 0 ? "no run" : text;
}

std::string race_text(const tally& counts)
{
    const int raced = counts.count(outcome::raced);
    if (raced > 0) {
        return "the race showed in " + std::to_string(raced) + " of " + runs_text(counts.runs);
    }
    // Broken and undecided runs show nothing about the race, so they don't count here: 3 right, 1
    // right so far and 1 broken give "in 4 runs".
    const int clean = counts.count(outcome::right) + counts.count(outcome::right_so_far);
    if (clean == 0) {
        return "no run decided whether the race is there";
    }
    return "the race did not show in " + runs_text(clean);
}

std::string stopped_text(const tally& counts)
{
    const int stopped = counts.stopped();
    if (stopped == 0) {
        return "";
    }
    // 1 stopped of 1 gives "the one run", 5 of 5 "all 5 runs", 2 of 5 "2 of the 5 runs"; the verb
    // follows the stopped count.
    const std::string of = stopped == counts.runs ? (stopped == 1 ? "the one run" : "all " + runs_text(stopped))
                                                  : std::to_string(stopped) + " of the " + runs_text(counts.runs);
    return of + (stopped == 1 ? " was" : " were") + " stopped at the time limit and judged by what " +
           (stopped == 1 ? "it" : "they") + " had printed until then";
}

}  // namespace judging
