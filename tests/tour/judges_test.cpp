/*
 * Checks how a run of a program is turned into a verdict, one layer at a time. A judge reads the
 * printed text into a reading, judge_one joins that reading with how the process ended to give an
 * outcome, and a tally gathers outcomes and puts them into words. The tables feed hand-made text
 * and hand-filled run results through these layers, so their verdicts do not depend on how threads
 * happen to be scheduled. The series test and the program table instead start real programs, and
 * therefore need them built and runnable. Expected texts are compared character by character, so
 * spacing and line breaks in the literals matter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "judges.h"
#include "outcome.h"
#include "runs.h"
#include "series.h"

namespace {

using harness::PrintTo;

// One judge's verdict on one printed text.
struct output_case {
    // Becomes the last part of the test's name through the lambda that closes the instantiation.
    // googletest accepts only letters, digits and underscores there, and each name must be unique
    // within its instantiation.
    const char* name;
    judging::judge judged;
    std::string out;
    // The number of threads the judge is told of, which can change the verdict on a text:
    // judge_loop_pair_3 wants one b line per thread, so three b lines are right for a team of 3,
    // while a single one is wrong for a team of 2.
    int team;
    judging::reading expected;
};

// Starts with a line break and ends without one, as the printed text does. Lines can therefore be
// joined directly, and b_line() + c_line() is the whole text of a right loop_pair run. A case that
// wants the b line closed but nothing after it must add its own "\n".
std::string b_line()
{
    return "\nb =   1  2  3  4  5  6  7  8  9 10";
}
// The last line of the text, with no line break at its end. This is why b_line() + c_line() + "\n"
// is already more than the right text and is expected to be judged wrong.
std::string c_line()
{
    return "\nc =   2  3  4  5  6  7  8  9 10 11";
}

// Puts the given iteration lines behind a complete serial part, so a case states only what the
// parallel loop printed. An empty argument gives a run that reached the parallel heading and
// printed no iteration.
std::string parallel_part(const std::string& values)
{
    std::string text = "\n逐次開始.\n";
    // The serial part goes up to i=14, beyond the ten iterations that are right in the parallel
    // part. A judge that searched the whole text would meet i=10 to i=14 even in a right run, so
    // the cases also check that only lines after the parallel heading count.
    for (int i = 0; i < 15; ++i) {
        text += "i=" + std::to_string(i) + ".\n";
    }
    return text + "\n並列開始.\n" + values;
}

// Carries no state of its own; it ties the test body to its table of cases. Since nothing is
// shared, cases can be added, removed or reordered freely.
class TourJudgeOutput : public testing::TestWithParam<output_case> {};

TEST_P(TourJudgeOutput, TellsARightRunFromOneThatRaced)
{
    const auto& test = GetParam();
    // The judge is called directly, with no run result around it, so only the reading of the text
    // is tested here. The text is added to the failure message because the reading alone would not
    // show what was misread.
    EXPECT_EQ(test.judged(test.out, test.team), test.expected) << test.out;
}

// The readings of incomplete text differ by whether a whole result is already there. A finished b
// line gives unfinished, while "b =   1  2" gives only started; three parallel iterations give
// unfinished, none gives started. The chain's first line, though complete, is still started,
// because its result is the second line. Empty text is nothing, except for judge_prints_nothing,
// where silence is the right result. In bound_edit_an_iteration_twice there are ten lines, but 5
// stands twice and 6 is absent, so counting lines would not be enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, TourJudgeOutput,
    testing::Values(
        output_case{"loop_pair_fixed_text", judging::judge_loop_pair_fixed, b_line() + c_line(), 2,
                    judging::reading::right},
        output_case{"loop_pair_start_content", judging::judge_loop_pair_fixed,
                    "\nb =   1  2  3  4  5  0  0  0  0  0" + c_line(), 2, judging::reading::wrong},
        output_case{"loop_pair_3_one_b_line_per_thread", judging::judge_loop_pair_3,
                    b_line() + b_line() + b_line() + c_line(), 3, judging::reading::right},
        output_case{"loop_pair_3_a_lost_count", judging::judge_loop_pair_3,
                    b_line() + "\nb =   1  2  4  5  6  7  8  9 10" + c_line(), 2, judging::reading::wrong},
        output_case{"loop_pair_3_one_b_line_short", judging::judge_loop_pair_3, b_line() + c_line(), 2,
                    judging::reading::wrong},
        output_case{"guarded_sum_every_line_complete", judging::judge_guarded_sum_1,
                    " thread=0, sum=4950.\n thread=1, sum=4950.\n sum=4950.\n", 4, judging::reading::right},
        output_case{"guarded_sum_a_partial_read", judging::judge_guarded_sum_1,
                    " thread=0, sum=300.\n thread=1, sum=4950.\n sum=4950.\n", 4, judging::reading::wrong},
        // A wrong total is a wrong result, never a crash.
        output_case{"guarded_sum_a_wrong_total", judging::judge_guarded_sum_1, " thread=0, sum=4950.\n sum=4900.\n", 4,
                    judging::reading::wrong},
        output_case{"guarded_sum_no_total_yet", judging::judge_guarded_sum_1, "", 4, judging::reading::nothing},
        output_case{"guarded_total_missing", judging::judge_guarded_total, "", 4, judging::reading::nothing},
        output_case{"extremes_right_trials", judging::judge_extremes,
                    " min = -10000.\n max =  10000.\n diff=  20000.\n", 4, judging::reading::right},
        output_case{"extremes_no_trial_yet", judging::judge_extremes, "", 4, judging::reading::nothing},
        output_case{"every_diff_no_trial_yet", judging::judge_every_diff, "", 4, judging::reading::nothing},
        output_case{"chain_nothing_printed", judging::judge_chain, "", 4, judging::reading::nothing},
        output_case{"loop_pair_nothing_printed", judging::judge_loop_pair_fixed, "", 4, judging::reading::nothing},
        output_case{"extremes_error_line", judging::judge_extremes,
                    " min = -10000.\n max =   9997.\n diff=  19997.\nエラー発生!!!\n", 4, judging::reading::wrong},
        output_case{"every_diff_right", judging::judge_every_diff,
                    " min = -10000.\n max =  10000.\n diff=  20000.\n min = -10000.\n max =  10000.\n diff=  20000.\n"
                    "2 trials, every one right, with no critical section.\n",
                    4, judging::reading::right},
        output_case{"every_diff_a_wrong_one", judging::judge_every_diff,
                    " min = -10000.\n max =  10000.\n diff=  20000.\n min = -10000.\n max =   9997.\n diff=  19997.\n"
                    "Trial 2 went wrong.\n",
                    4, judging::reading::wrong},
        output_case{"row_sums_nothing_printed", judging::judge_prints_nothing, "", 4, judging::reading::right},
        output_case{"row_sums_a_wrong_sum", judging::judge_prints_nothing, "sum[3]=36.\n", 4, judging::reading::wrong},
        output_case{"neighbours_serial_result", judging::judge_chain, judging::chain_text(), 4,
                    judging::reading::right},
        output_case{"neighbours_a_block_end_overwritten", judging::judge_chain,
                    "  0   1   2   3   4   5   6   7   8   9 \n  1   3   8   7   9  11  13  15  17   9 ", 4,
                    judging::reading::wrong},
        output_case{"bound_edit_ten_iterations_in_any_order", judging::judge_loop_bound_edit,
                    parallel_part("i=5.\ni=0.\ni=1.\ni=2.\ni=3.\ni=4.\ni=6.\ni=7.\ni=8.\ni=9.\n"), 2,
                    judging::reading::right},
        output_case{"bound_edit_the_raised_bound_used", judging::judge_loop_bound_edit,
                    parallel_part("i=0.\ni=1.\ni=2.\ni=3.\ni=4.\ni=5.\ni=6.\ni=7.\ni=8.\ni=9.\ni=10.\ni=11.\n"), 2,
                    judging::reading::wrong},
        output_case{"bound_edit_an_iteration_twice", judging::judge_loop_bound_edit,
                    parallel_part("i=0.\ni=1.\ni=2.\ni=3.\ni=4.\ni=5.\ni=5.\ni=7.\ni=8.\ni=9.\n"), 2,
                    judging::reading::wrong},
        output_case{"bound_edit_no_parallel_part", judging::judge_loop_bound_edit, "\n逐次開始.\n", 2,
                    judging::reading::nothing},
        // The start of an exact text is where a stopped run was, never a wrong text.
        output_case{"loop_pair_cut_after_its_b_line", judging::judge_loop_pair_fixed, b_line() + "\n", 2,
                    judging::reading::unfinished},
        output_case{"loop_pair_cut_in_its_b_line", judging::judge_loop_pair_fixed, "\nb =   1  2", 2,
                    judging::reading::started},
        output_case{"loop_pair_more_than_the_text", judging::judge_loop_pair_fixed, b_line() + c_line() + "\n", 2,
                    judging::reading::wrong},
        output_case{"loop_pair_3_cut_after_two_b_lines", judging::judge_loop_pair_3, b_line() + b_line() + "\n", 4,
                    judging::reading::unfinished},
        output_case{"loop_pair_3_cut_in_a_garbled_line", judging::judge_loop_pair_3, b_line() + "\nb =   1  3\n", 4,
                    judging::reading::wrong},
        output_case{"chain_cut_after_the_numbers", judging::judge_chain, "  0   1   2   3   4   5   6   7   8   9 \n",
                    4, judging::reading::started},
        output_case{"bound_edit_cut_after_three_iterations", judging::judge_loop_bound_edit,
                    parallel_part("i=5.\ni=0.\ni=6.\n"), 2, judging::reading::unfinished},
        output_case{"bound_edit_cut_before_an_iteration", judging::judge_loop_bound_edit, parallel_part(""), 2,
                    judging::reading::started},
        output_case{"bound_edit_cut_after_a_raised_bound", judging::judge_loop_bound_edit,
                    parallel_part("i=0.\ni=12.\n"), 2, judging::reading::wrong}),
    [](const testing::TestParamInfo<output_case>& info) { return std::string(info.param.name); });

// How a run ended and what it printed, together: its outcome.
struct outcome_case {
    const char* name;
    // The cases pair -1 with a signal, and a status of 0 or more with signal 0, so a case
    // describes either an exit or a kill and never both.
    int status;
    int signal;
    // Separates a run stopped at the limit from one killed otherwise. Both have status -1 and
    // signal 9 in the cases, yet the first can still be right so far and the second is broken.
    bool timed_out;
    std::string out;  // read by judge_extremes
    judging::ending ended;
    judging::outcome expected;
};

// One complete trial whose numbers agree: 10000 - (-10000) = 20000. It ends with a line break, so
// trials can be joined, and text added after them stands for a line that was cut.
const std::string right_trial = " min = -10000.\n max =  10000.\n diff=  20000.\n";
// A complete trial with a wrong maximum. Its difference is consistent with it, 9997 - (-10000) =
// 19997, so the fault lies in the values found and not in the subtraction.
const std::string wrong_trial = " min = -10000.\n max =   9997.\n diff=  19997.\nエラー発生!!!\n";

class JudgingOutcome : public testing::TestWithParam<outcome_case> {};

// Tests the two steps separately, so a failure shows whether the ending was misclassified or the
// ending and the text were combined wrongly.
TEST_P(JudgingOutcome, ComesFromHowTheRunEndedAndWhatItPrinted)
{
    const auto& test = GetParam();
    runner::run_result run;
    run.status = test.status;
    run.signal = test.signal;
    run.timed_out = test.timed_out;
    run.out = test.out;
    // No status is asked for here, and the cases rely on 0 being the one expected: status 0 must
    // give expected_status and 255 other_status.
    EXPECT_EQ(judging::how_it_ended(run), test.ended);
    EXPECT_EQ(judging::judge_one(run, judging::judge_extremes, 4), test.expected)
        << judging::outcome_word(judging::judge_one(run, judging::judge_extremes, 4)) << " for:\n"
        << test.out;
}

// The ending takes precedence over the text. A full right trial is still broken after status 255
// or after a signal without the time limit. Among runs that ended well or were stopped at the
// limit, one wrong trial outweighs the right ones. In stopped_in_its_first_line the tail "diff=
// 2" would look like a wrong difference if it were read; leaving it out leaves a minimum and a
// maximum without a difference, hence not decided.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgingOutcome,
    testing::Values(
        outcome_case{"right", 0, 0, false, right_trial, judging::ending::expected_status, judging::outcome::right},
        // A wrong result ends with status 0: raced, never broken.
        outcome_case{"raced", 0, 0, false, right_trial + wrong_trial, judging::ending::expected_status,
                     judging::outcome::raced},
        outcome_case{"ended_without_its_result", 0, 0, false, "", judging::ending::expected_status,
                     judging::outcome::broken},
        outcome_case{"failure_status", 255, 0, false, right_trial, judging::ending::other_status,
                     judging::outcome::broken},
        outcome_case{"killed", -1, 9, false, right_trial, judging::ending::killed, judging::outcome::broken},
        // Stopped at the limit: right only so far, and only with a result printed.
        outcome_case{"stopped_after_right_trials", -1, 9, true, right_trial + right_trial + " min = -1",
                     judging::ending::time_limit, judging::outcome::right_so_far},
        outcome_case{"stopped_after_a_wrong_trial", -1, 9, true, wrong_trial + " min", judging::ending::time_limit,
                     judging::outcome::raced},
        outcome_case{"stopped_before_its_first_result", -1, 9, true, "", judging::ending::time_limit,
                     judging::outcome::not_decided},
        // The cut last line is not read: half a trial is no result.
        outcome_case{"stopped_in_its_first_line", -1, 9, true, " min = -10000.\n max =  10000.\n diff=  2",
                     judging::ending::time_limit, judging::outcome::not_decided}),
    [](const testing::TestParamInfo<outcome_case>& info) { return std::string(info.param.name); });

// The text has a single b line, which judge_loop_pair_3 does not accept from a team of 4, but
// judge_loop_pair_fixed does. One accepting judge must be enough, even when it is not the first in
// the array.
TEST(JudgingOutcome, ARunIsRightWhenAnyOfSeveralJudgesAcceptsIt)
{
    runner::run_result run;
    run.status = 0;
    run.out = judging::loop_pair_text();
    const judging::judge either[] = {judging::judge_loop_pair_3, judging::judge_loop_pair_fixed};
    EXPECT_EQ(judging::judge_one(run, either, 4), judging::outcome::right);
    // The status stays 0 from above, so this run ended by itself with a line that neither judge
    // accepts. It counts as raced because something was printed; a run that ends well with no
    // output at all is broken instead.
    run.out = "\nb =   1";
    EXPECT_EQ(judging::judge_one(run, either, 4), judging::outcome::raced);
}

// The exact-text judges against every start of a right run's text: stopped
// there, the run is right so far or not decided, never raced; ended by itself
// after a line break short of the whole text, it is never right.
struct cut_case {
    const char* name;
    // All of them judge the same run together, as with the array above, so a run is right when any
    // one accepts it.
    std::vector<judging::judge> judges;
    std::string right;  // the whole text of a right run
    int team;
    bool shows_a_result;  // some start of it holds a whole result: right so far
};

class ExactTextCut : public testing::TestWithParam<cut_case> {};

TEST_P(ExactTextCut, AStoppedRightRunIsRightSoFarOrNotDecidedWhereverItWasCut)
{
    const auto& test = GetParam();
    runner::run_result full;
    full.status = 0;
    full.out = test.right;
    // Confirms first that the uncut text is accepted by these judges. Without this, a mistyped
    // text in the table would make the checks on its beginnings meaningless.
    EXPECT_EQ(judging::judge_one(full, test.judges, test.team), judging::outcome::right);
    // Remembers whether any cut gave right so far. Without it, a judge that answered not decided
    // for every beginning would pass the whole loop.
    bool so_far = false;
    // Stops one byte short of the whole text, which was checked above, and begins with an empty
    // output. The cut counts bytes, so in the loop_bound_edit texts it also falls inside the
    // multi-byte characters of the Japanese headings, and the judges must cope with that.
    for (std::size_t cut = 0; cut < test.right.size(); ++cut) {
        runner::run_result run;
        // Together with the signal and the flag below, this describes a run stopped at the time
        // limit. All three must agree, since the same signal without the flag would be judged
        // broken.
        run.status = -1;
        run.signal = 9;
        run.timed_out = true;
        run.out = test.right.substr(0, cut);
        const auto stopped = judging::judge_one(run, test.judges, test.team);
        EXPECT_TRUE(stopped == judging::outcome::right_so_far || stopped == judging::outcome::not_decided)
            << judging::outcome_word(stopped) << " when cut after " << cut << " bytes:\n"
            << run.out;
        so_far = so_far || stopped == judging::outcome::right_so_far;
        // Tries the same text again as a run that ended by itself, but only where no line is left
        // half printed. The test for empty output must come first, because back() on an empty
        // string is undefined.
        if (run.out.empty() || run.out.back() == '\n') {
            // The run is reused with its output unchanged, so every trace of the stop has to be
            // cleared. A flag left set would test a stopped run a second time.
            run.status = 0;
            run.signal = 0;
            run.timed_out = false;
            EXPECT_NE(judging::judge_one(run, test.judges, test.team), judging::outcome::right)
                << "ended after " << cut << " bytes";
        }
    }
    // Compared in both directions. A loop_pair text must give right so far at some cut, for
    // instance just after its b line is closed, and the chain must never do so.
    EXPECT_EQ(so_far, test.shows_a_result);
}

// Both ends are included, so in_order(0, 9) gives ten lines; a start above the end gives an empty
// string. Joining 5 to 9 and 0 to 4 imitates two threads whose blocks were printed in the other
// order.
std::string in_order(int from, int to)
{
    std::string values;
    for (int i = from; i <= to; ++i) {
        values += "i=" + std::to_string(i) + ".\n";
    }
    return values;
}

// With both judges, a cut after the second b line no longer fits the fixed text, which has only
// one b line. The run must still not be called raced, because judge_loop_pair_3 can go on
// accepting it.
INSTANTIATE_TEST_SUITE_P(
    Judges, ExactTextCut,
    testing::Values(cut_case{"loop_pair", {judging::judge_loop_pair_fixed}, judging::loop_pair_text(), 4, true},
                    cut_case{"loop_pair_3_a_line_per_thread",
                             {judging::judge_loop_pair_3},
                             b_line() + b_line() + b_line() + c_line(),
                             3,
                             true},
                    // The lab's loop_pair_3: either judge may accept a run.
                    cut_case{"loop_pair_3_either_judge",
                             {judging::judge_loop_pair_fixed, judging::judge_loop_pair_3},
                             b_line() + b_line() + c_line(),
                             2,
                             true},
                    // Its one result is its last line, which has no line break: never whole in a stopped run.
                    cut_case{"chain", {judging::judge_chain}, judging::chain_text(), 4, false},
                    cut_case{
                        "loop_bound_edit", {judging::judge_loop_bound_edit}, parallel_part(in_order(0, 9)), 2, true},
                    cut_case{"loop_bound_edit_out_of_order",
                             {judging::judge_loop_bound_edit},
                             parallel_part(in_order(5, 9) + in_order(0, 4)),
                             2,
                             true}),
    [](const testing::TestParamInfo<cut_case>& info) { return std::string(info.param.name); });

// loop_pair_3's lines when the threads' printf calls mix and nothing else
// went wrong: every piece there, whole, only in another order.
struct interleave_case {
    const char* name;
    std::string out;
    int team;
    // True only for mixed output that is otherwise complete. Whole lines in turn are already a
    // right result and missing pieces are real harm, so both give false.
    bool interleaved;
};

class LoopPairInterleaved : public testing::TestWithParam<interleave_case> {};

TEST_P(LoopPairInterleaved, OnlyWhenEveryPieceIsThereOnceForEachThread)
{
    EXPECT_EQ(judging::loop_pair_3_interleaved(GetParam().out, GetParam().team), GetParam().interleaved)
        << GetParam().out;
}

// In two_lines_mixed the first thread prints 1 and 2, the second prints its whole line, and the
// first then goes on with 3 to 10: two line starts and every value from 1 to 10 twice. In
// a_count_lost the whole line lacks its 3, so 3 appears once for two threads and the answer is
// false. One thread has nobody to mix with, so a team of 1 gives false for a complete text.
INSTANTIATE_TEST_SUITE_P(
    Outputs, LoopPairInterleaved,
    testing::Values(
        interleave_case{"two_lines_mixed",
                        "\nb =   1  2\nb =   1  2  3  4  5  6  7  8  9 10  3  4  5  6  7  8  9 10" + c_line(), 2, true},
        interleave_case{"starts_first_then_the_values",
                        "\nb = \nb =   1  1  2  2  3  3  4  4  5  5  6  6  7  7  8  8  9  9 10 10" + c_line(), 2, true},
        // Whole lines in turn are right, not mixed.
        interleave_case{"lines_in_turn", b_line() + b_line() + c_line(), 2, false},
        // The shared counter's harm: a count lost, or one thread's line missing.
        interleave_case{"a_count_lost",
                        "\nb =   1  2\nb =   1  2  4  5  6  7  8  9 10  3  4  5  6  7  8  9 10" + c_line(), 2, false},
        interleave_case{"a_line_short", b_line() + c_line(), 2, false},
        interleave_case{"no_c_line_at_the_end",
                        "\nb =   1\nb =   1  2  3  4  5  6  7  8  9 10  2  3  4  5  6  7  8  9 10", 2, false},
        interleave_case{"one_thread", b_line() + c_line(), 1, false}),
    [](const testing::TestParamInfo<interleave_case>& info) { return std::string(info.param.name); });

// The same run is judged against two asked statuses: 255 is a proper ending for a program meant to
// fail with it, and a failure where 0 was asked.
TEST(TourJudges, HowARunEndedComparesWithTheStatusAsked)
{
    runner::run_result run;
    run.status = 255;
    EXPECT_EQ(judging::how_it_ended(run, 255), judging::ending::expected_status);
    EXPECT_EQ(judging::how_it_ended(run, 0), judging::ending::other_status);
}

// Other tests here use loop_pair_text() and chain_text() as the output of right runs, so these
// literals are the independent check on them. The chain's second line is each element plus its
// right neighbour, 0 + 1 = 1 up to 8 + 9 = 17, and the last element has no neighbour and stays 9.
// Both of its lines end with a space.
TEST(TourJudges, FixedTextsAreThoseThePrintingLoopsMake)
{
    EXPECT_EQ(judging::loop_pair_text(), "\nb =   1  2  3  4  5  6  7  8  9 10\nc =   2  3  4  5  6  7  8  9 10 11");
    EXPECT_EQ(judging::chain_text(),
              "  0   1   2   3   4   5   6   7   8   9 \n  1   3   5   7   9  11  13  15  17   9 ");
}

// A tally's words, in the singular and the plural.
struct words_case {
    const char* name;
    std::vector<std::pair<judging::outcome, int>> runs;  // each run's outcome and team
    const char* tally;
    const char* race;
    // Empty when no run was stopped at the limit.
    const char* stopped;
    const char* teams;
};

class JudgingWords : public testing::TestWithParam<words_case> {};

using judging::outcome;

TEST_P(JudgingWords, SayTheCountsAsTheyAre)
{
    const auto& test = GetParam();
    judging::tally counts;
    for (const auto& [result, team] : test.runs) {
        // Right so far and not decided here are runs stopped at the time limit.
        runner::run_result run;
        // The flag has to be set by hand because the tally counts stopped runs from the run result
        // and not from the outcome: a not decided run without the flag adds nothing to stopped().
        run.timed_out = result == outcome::right_so_far || result == outcome::not_decided;
        counts.add(result, team, run);
    }
    EXPECT_EQ(judging::tally_text(counts), test.tally);
    EXPECT_EQ(judging::race_text(counts), test.race);
    EXPECT_EQ(judging::stopped_text(counts), test.stopped);
    EXPECT_EQ(judging::teams_text(counts), test.teams);
}

// A run the race detector failed on decides nothing, but it ended by itself:
// only runs stopped at the limit count as stopped.
TEST(JudgingWords, OnlyRunsStoppedAtTheLimitCountAsStopped)
{
    judging::tally counts;
    counts.add(outcome::not_decided, 2, runner::run_result{});
    EXPECT_EQ(counts.stopped(), 0);
    EXPECT_EQ(judging::stopped_text(counts), "");
}

// When all runs share one outcome the tally names it without a count; otherwise each outcome has
// its number. Right so far counts as a run in which the race did not show, whereas broken and not
// decided runs say nothing about the race. Teams of 15 and 4 give "4 to 15 threads", smallest
// first whatever the order of the runs, and a team of 0 stands for one that is not known.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgingWords,
    testing::Values(
        words_case{
            "one_right_run", {{outcome::right, 1}}, "1 run: right", "the race did not show in 1 run", "", "1 thread"},
        words_case{"all_right",
                   {{outcome::right, 4}, {outcome::right, 4}, {outcome::right, 4}},
                   "3 runs: right",
                   "the race did not show in 3 runs",
                   "",
                   "4 threads"},
        words_case{"raced_beside_right",
                   {{outcome::right, 4}, {outcome::raced, 4}, {outcome::right_so_far, 4}},
                   "3 runs: 1 right, 1 raced, 1 right so far",
                   "the race showed in 1 of 3 runs",
                   "1 of the 3 runs was stopped at the time limit and judged by what it had printed until then",
                   "4 threads"},
        words_case{"every_run_stopped_right_so_far",
                   {{outcome::right_so_far, 15}, {outcome::right_so_far, 4}},
                   "2 runs: right so far",
                   "the race did not show in 2 runs",
                   "all 2 runs were stopped at the time limit and judged by what they had printed until then",
                   "4 to 15 threads"},
        words_case{"nothing_decided",
                   {{outcome::not_decided, 0}},
                   "1 run: not decided",
                   "no run decided whether the race is there",
                   "the one run was stopped at the time limit and judged by what it had printed until then",
                   "team not known"},
        words_case{"broken_only",
                   {{outcome::broken, 2}, {outcome::broken, 2}},
                   "2 runs: broken",
                   "no run decided whether the race is there",
                   "",
                   "2 threads"}),
    [](const testing::TestParamInfo<words_case>& info) { return std::string(info.param.name); });

TEST(JudgingTally, KeepsTheFirstRunOfEachOutcomeAndWhetherAnyDecided)
{
    judging::tally counts;
    runner::run_result first, second;
    first.out = "first";
    second.out = "second";
    // Not decided is counted as a run but leaves decided() false, which the next line checks
    // before a raced run changes it.
    counts.add(outcome::not_decided, 4, first);
    EXPECT_FALSE(counts.decided());
    counts.add(outcome::raced, 4, first);
    // A second raced run with different output, so the check below can tell that the first example
    // was kept and not replaced.
    counts.add(outcome::raced, 2, second);
    EXPECT_TRUE(counts.decided());
    // Ends the test on null, since the next line dereferences the pointer. Null is what an outcome
    // without any run gives, as checked for right before the merge.
    ASSERT_NE(counts.example(outcome::raced), nullptr);
    EXPECT_EQ(counts.example(outcome::raced)->out, "first");
    EXPECT_EQ(counts.example(outcome::right), nullptr);
    judging::tally more;
    more.add(outcome::right, 8, second);
    // Merging adds the counts and widens the range of teams. Three runs and one make 4, and teams
    // of 4, 4 and 2 joined with 8 give 2 as the least and 8 as the most.
    counts += more;
    EXPECT_EQ(counts.runs, 4);
    EXPECT_EQ(counts.count(outcome::raced), 2);
    EXPECT_EQ(counts.count(outcome::right), 1);
    EXPECT_EQ(counts.least_team(), 2);
    EXPECT_EQ(counts.most_team(), 8);
    EXPECT_EQ(judging::times_text(1), "once");
    EXPECT_EQ(judging::times_text(3), "3 times");
}

// The series against a real program: each run judged, all counted with the team it ran with.
TEST(JudgingSeries, RunsUpToTheAskedNumberAndJudgesEachRun)
{
    judging::series_plan plan;
    plan.program = "loop_pair_1";
    plan.settings.env["OMP_NUM_THREADS"] = "2";
    plan.repeat = 3;
    // Ample for three short runs, so the series should end by reaching its repeat count. The check
    // that budget_spent is false depends on this.
    plan.budget = std::chrono::minutes(5);
    int seen = 0;
    judging::series_hooks hooks;
    // Runs are numbered from 1. Since seen changes only in the after hook, this also checks that
    // each run is finished and reported before the next is announced.
    hooks.before = [&](int number) { EXPECT_EQ(number, seen + 1); };
    hooks.read = [](runner::run_result& run) {
        // The hook supplies both the outcome and the team that the tally records. The 2 must match
        // OMP_NUM_THREADS above, as it is not taken from the program's output.
        return judging::run_reading{judging::judge_one(run, judging::judge_loop_pair_fixed, 2), 2};
    };
    hooks.after = [&](int number, const runner::run_result&, outcome) { seen = number; };
    const auto counts = judging::run_series(plan, hooks);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(counts.runs, 3);
    EXPECT_FALSE(counts.budget_spent);
    // All three must be right, not merely counted: loop_pair_1 is also in the table of programs
    // below that must come out right with 4 threads.
    EXPECT_EQ(counts.count(outcome::right), 3) << judging::tally_text(counts);
    EXPECT_EQ(judging::teams_text(counts), "2 threads");
}

// The judges against the real programs: the forms that never race must be
// called right, or the tour would report races that are not there.
struct program_case {
    const char* name;  // the program
    judging::judge judged;
    int threads;  // OMP_NUM_THREADS, and so the team the judge is told of
};

class TourJudgeProgram : public testing::TestWithParam<program_case> {};

// One number sets both the program's environment and the team given to the judge, so the two
// cannot drift apart. The outcome right also demands that the program ended with status 0 within
// its time.
TEST_P(TourJudgeProgram, CallsTheRealProgramRightWhereItCannotRace)
{
    const auto& test = GetParam();
    runner::run_options options;
    options.env["OMP_NUM_THREADS"] = std::to_string(test.threads);
    const auto run = harness::run_program(test.name, options);
    EXPECT_EQ(judging::judge_one(run, test.judged, test.threads), judging::outcome::right) << run.out;
}

// Choose the thread count with care when adding a program. Forms that can go wrong with several
// threads, such as loop_pair_3 and loop_pair_nowait_race, are run with 1, where there is no second
// thread to race with; with more, the test would pass or fail by chance. For loop_pair_3 a team of
// 1 also means that a single b line is the right text.
INSTANTIATE_TEST_SUITE_P(Programs, TourJudgeProgram,
                         testing::Values(program_case{"loop_pair_1", judging::judge_loop_pair_fixed, 4},
                                         program_case{"loop_pair_2", judging::judge_loop_pair_fixed, 4},
                                         program_case{"loop_pair_4", judging::judge_loop_pair_fixed, 4},
                                         program_case{"loop_pair_nowait", judging::judge_loop_pair_fixed, 4},
                                         program_case{"loop_pair_nowait_race", judging::judge_loop_pair_fixed, 1},
                                         program_case{"loop_pair_3", judging::judge_loop_pair_3, 1},
                                         program_case{"guarded_sum_2", judging::judge_guarded_total, 4},
                                         program_case{"indivisible_sum", judging::judge_guarded_total, 4},
                                         program_case{"chain_plain", judging::judge_chain, 4},
                                         program_case{"chain_copy", judging::judge_chain, 4},
                                         program_case{"loop_bound_edit", judging::judge_loop_bound_edit, 1}),
                         [](const testing::TestParamInfo<program_case>& info) { return std::string(info.param.name); });

}  // namespace
