#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "judges.h"
#include "runs.h"

namespace {

using harness::PrintTo;

// One judge's verdict on one printed text.
struct output_case {
    const char* name;
    judging::judge judged;
    std::string out;
    int team;
    judging::verdict expected;
};

std::string b_line()
{
    return "\nb =   1  2  3  4  5  6  7  8  9 10";
}
std::string c_line()
{
    return "\nc =   2  3  4  5  6  7  8  9 10 11";
}

std::string parallel_part(const std::string& values)
{
    std::string text = "\n逐次開始.\n";
    for (int i = 0; i < 15; ++i) {
        text += "i=" + std::to_string(i) + ".\n";
    }
    return text + "\n並列開始.\n" + values;
}

class TourJudgeOutput : public testing::TestWithParam<output_case> {};

TEST_P(TourJudgeOutput, TellsARightRunFromOneThatRaced)
{
    const auto& test = GetParam();
    EXPECT_EQ(test.judged(test.out, test.team), test.expected) << test.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TourJudgeOutput,
    testing::Values(
        output_case{"loop_pair_fixed_text", judging::judge_loop_pair_fixed, b_line() + c_line(), 2, judging::verdict::right},
        output_case{"loop_pair_start_content", judging::judge_loop_pair_fixed,
                    "\nb =   1  2  3  4  5  0  0  0  0  0" + c_line(), 2, judging::verdict::race},
        output_case{"loop_pair_3_one_b_line_per_thread", judging::judge_loop_pair_3,
                    b_line() + b_line() + b_line() + c_line(), 3, judging::verdict::right},
        output_case{"loop_pair_3_a_lost_count", judging::judge_loop_pair_3,
                    b_line() + "\nb =   1  2  4  5  6  7  8  9 10" + c_line(), 2, judging::verdict::race},
        output_case{"loop_pair_3_one_b_line_short", judging::judge_loop_pair_3, b_line() + c_line(), 2,
                    judging::verdict::race},
        output_case{"guarded_sum_every_line_complete", judging::judge_guarded_sum_1,
                    " thread=0, sum=4950.\n thread=1, sum=4950.\n sum=4950.\n", 4, judging::verdict::right},
        output_case{"guarded_sum_a_partial_read", judging::judge_guarded_sum_1,
                    " thread=0, sum=300.\n thread=1, sum=4950.\n sum=4950.\n", 4, judging::verdict::race},
        output_case{"guarded_sum_a_wrong_total", judging::judge_guarded_sum_1, " thread=0, sum=4950.\n sum=4900.\n", 4,
                    judging::verdict::broken},
        output_case{"guarded_total_missing", judging::judge_guarded_total, "", 4, judging::verdict::broken},
        output_case{"extremes_right_trials", judging::judge_extremes, " min = -10000.\n max =  10000.\n diff=  20000.\n",
                    4, judging::verdict::right},
        output_case{"extremes_error_line", judging::judge_extremes,
                    " min = -10000.\n max =   9997.\n diff=  19997.\nエラー発生!!!\n", 4, judging::verdict::race},
        output_case{"every_diff_right", judging::judge_every_diff,
                    " min = -10000.\n max =  10000.\n diff=  20000.\n min = -10000.\n max =  10000.\n diff=  20000.\n"
                    "2 trials, every one right, with no critical section.\n",
                    4, judging::verdict::right},
        output_case{"every_diff_a_wrong_one", judging::judge_every_diff,
                    " min = -10000.\n max =  10000.\n diff=  20000.\n min = -10000.\n max =   9997.\n diff=  19997.\n"
                    "Trial 2 went wrong.\n",
                    4, judging::verdict::race},
        output_case{"row_sums_nothing_printed", judging::judge_prints_nothing, "", 4, judging::verdict::right},
        output_case{"row_sums_a_wrong_sum", judging::judge_prints_nothing, "sum[3]=36.\n", 4, judging::verdict::race},
        output_case{"neighbours_serial_result", judging::judge_chain, judging::chain_text(), 4, judging::verdict::right},
        output_case{"neighbours_a_block_end_overwritten", judging::judge_chain,
                    "  0   1   2   3   4   5   6   7   8   9 \n  1   3   8   7   9  11  13  15  17   9 ", 4,
                    judging::verdict::race},
        output_case{"bound_edit_ten_iterations_in_any_order", judging::judge_loop_bound_edit,
                    parallel_part("i=5.\ni=0.\ni=1.\ni=2.\ni=3.\ni=4.\ni=6.\ni=7.\ni=8.\ni=9.\n"), 2,
                    judging::verdict::right},
        output_case{"bound_edit_the_raised_bound_used", judging::judge_loop_bound_edit,
                    parallel_part("i=0.\ni=1.\ni=2.\ni=3.\ni=4.\ni=5.\ni=6.\ni=7.\ni=8.\ni=9.\ni=10.\ni=11.\n"), 2,
                    judging::verdict::race},
        output_case{"bound_edit_an_iteration_twice", judging::judge_loop_bound_edit,
                    parallel_part("i=0.\ni=1.\ni=2.\ni=3.\ni=4.\ni=5.\ni=5.\ni=7.\ni=8.\ni=9.\n"), 2,
                    judging::verdict::race},
        output_case{"bound_edit_no_parallel_part", judging::judge_loop_bound_edit, "\n逐次開始.\n", 2,
                    judging::verdict::broken}),
    [](const testing::TestParamInfo<output_case>& info) { return std::string(info.param.name); });

// How a run ended, and what that leaves of the judgement of its output.
struct ending_case {
    const char* name;
    int status;
    int signal;
    bool timed_out;
    judging::ending ended;
    judging::verdict judged;  // of a run that printed nothing, by a judge that wants nothing
};

class TourJudgeEnding : public testing::TestWithParam<ending_case> {};

TEST_P(TourJudgeEnding, DecidesBeforeTheOutputIsRead)
{
    const auto& test = GetParam();
    runner::run_result run;
    run.status = test.status;
    run.signal = test.signal;
    run.timed_out = test.timed_out;
    EXPECT_EQ(judging::how_it_ended(run), test.ended);
    EXPECT_EQ(judging::judge_run(run, judging::judge_prints_nothing, 4), test.judged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TourJudgeEnding,
    testing::Values(ending_case{"status_0", 0, 0, false, judging::ending::expected_status, judging::verdict::right},
                    ending_case{"failure_status", 255, 0, false, judging::ending::other_status, judging::verdict::broken},
                    ending_case{"killed", -1, 9, false, judging::ending::killed, judging::verdict::broken},
                    // The tour's time budget stops a run still going: judged by what it had printed.
                    ending_case{"stopped_at_the_time_limit", -1, 9, true, judging::ending::time_limit,
                                judging::verdict::right}),
    [](const testing::TestParamInfo<ending_case>& info) { return std::string(info.param.name); });

TEST(TourJudges, HowARunEndedComparesWithTheStatusAsked)
{
    runner::run_result run;
    run.status = 255;
    EXPECT_EQ(judging::how_it_ended(run, 255), judging::ending::expected_status);
    EXPECT_EQ(judging::how_it_ended(run, 0), judging::ending::other_status);
}

TEST(TourJudges, FixedTextsAreThoseThePrintingLoopsMake)
{
    EXPECT_EQ(judging::loop_pair_text(), "\nb =   1  2  3  4  5  6  7  8  9 10\nc =   2  3  4  5  6  7  8  9 10 11");
    EXPECT_EQ(judging::chain_text(), "  0   1   2   3   4   5   6   7   8   9 \n  1   3   5   7   9  11  13  15  17   9 ");
}

// The judges against the real programs: the forms that never race must be
// called right, or the tour would report races that are not there.
struct program_case {
    const char* name;  // the program
    judging::judge judged;
    int threads;  // OMP_NUM_THREADS, and so the team the judge is told of
};

class TourJudgeProgram : public testing::TestWithParam<program_case> {};

TEST_P(TourJudgeProgram, CallsTheRealProgramRightWhereItCannotRace)
{
    const auto& test = GetParam();
    runner::run_options options;
    options.env["OMP_NUM_THREADS"] = std::to_string(test.threads);
    const auto run = harness::run_program(test.name, options);
    EXPECT_EQ(judging::judge_run(run, test.judged, test.threads), judging::verdict::right) << run.out;
}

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
