#include <gtest/gtest.h>

#include <string>

#include "judges.h"
#include "program_run.h"

namespace {

harness::run_result ran(const std::string& out, int status = 0)
{
    harness::run_result run;
    run.out = out;
    run.status = status;
    return run;
}

std::string parallel_part(const std::string& values)
{
    std::string text = "\n逐次開始.\n";
    for (int i = 0; i < 15; ++i) {
        text += "i=" + std::to_string(i) + ".\n";
    }
    return text + "\n並列開始.\n" + values;
}

TEST(TourJudges, TellARightRunFromOneThatRaced)
{
    const std::string b_line = "\nb =   1  2  3  4  5  6  7  8  9 10";
    const std::string c_line = "\nc =   2  3  4  5  6  7  8  9 10 11";
    const std::string right_sum = " thread=0, sum=4950.\n thread=1, sum=4950.\n sum=4950.\n";
    const struct {
        const char* what;
        tour::judge judged;
        harness::run_result run;
        int team;
        tour::verdict expected;
    } cases[] = {
        {"loop pair, fixed text", tour::judge_loop_pair_fixed, ran(b_line + c_line), 2, tour::verdict::right},
        {"loop pair, start content", tour::judge_loop_pair_fixed,
         ran("\nb =   1  2  3  4  5  0  0  0  0  0" + c_line), 2, tour::verdict::race},
        {"loop pair 3, one b line per thread", tour::judge_loop_pair_3, ran(b_line + b_line + b_line + c_line), 3,
         tour::verdict::right},
        {"loop pair 3, a lost count", tour::judge_loop_pair_3,
         ran(b_line + "\nb =   1  2  4  5  6  7  8  9 10" + c_line), 2, tour::verdict::race},
        {"loop pair 3, one b line short", tour::judge_loop_pair_3, ran(b_line + c_line), 2, tour::verdict::race},
        {"guarded sum, every line complete", tour::judge_guarded_sum_1, ran(right_sum), 4, tour::verdict::right},
        {"guarded sum, a partial read", tour::judge_guarded_sum_1,
         ran(" thread=0, sum=300.\n thread=1, sum=4950.\n sum=4950.\n"), 4, tour::verdict::race},
        {"guarded sum, a wrong total", tour::judge_guarded_sum_1,
         ran(" thread=0, sum=4950.\n sum=4900.\n"), 4, tour::verdict::broken},
        {"extremes, right trials", tour::judge_extremes, ran(" min = -10000.\n max =  10000.\n diff=  20000.\n"), 4,
         tour::verdict::right},
        {"extremes, error line", tour::judge_extremes,
         ran(" min = -10000.\n max =   9997.\n diff=  19997.\nエラー発生!!!\n"), 4, tour::verdict::race},
        {"row sums, nothing printed", tour::judge_prints_nothing, ran(""), 4, tour::verdict::right},
        {"row sums, a wrong sum", tour::judge_prints_nothing, ran("sum[3]=36.\n"), 4, tour::verdict::race},
        {"neighbours, serial result", tour::judge_chain, ran(tour::chain_text()), 4, tour::verdict::right},
        {"neighbours, a block end overwritten", tour::judge_chain,
         ran("  0   1   2   3   4   5   6   7   8   9 \n  1   3   8   7   9  11  13  15  17   9 "), 4,
         tour::verdict::race},
        {"bound edit, ten iterations in any order", tour::judge_loop_bound_edit,
         ran(parallel_part("i=5.\ni=0.\ni=1.\ni=2.\ni=3.\ni=4.\ni=6.\ni=7.\ni=8.\ni=9.\n")), 2, tour::verdict::right},
        {"bound edit, the raised bound used", tour::judge_loop_bound_edit,
         ran(parallel_part("i=0.\ni=1.\ni=2.\ni=3.\ni=4.\ni=5.\ni=6.\ni=7.\ni=8.\ni=9.\ni=10.\ni=11.\n")), 2,
         tour::verdict::race},
        {"bound edit, an iteration twice", tour::judge_loop_bound_edit,
         ran(parallel_part("i=0.\ni=1.\ni=2.\ni=3.\ni=4.\ni=5.\ni=5.\ni=7.\ni=8.\ni=9.\n")), 2, tour::verdict::race},
        {"failure status", tour::judge_extremes, ran("", 255), 4, tour::verdict::broken},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.judged(test.run, test.team), test.expected) << test.what;
    }
}

TEST(TourJudges, CountAKilledRunAsNeitherRightNorRace)
{
    harness::run_result killed = ran("");
    killed.status = -1;
    killed.signal = 9;
    EXPECT_EQ(tour::judge_prints_nothing(killed, 4), tour::verdict::broken);
    harness::run_result hung = ran("");
    hung.timed_out = true;
    EXPECT_EQ(tour::judge_prints_nothing(hung, 4), tour::verdict::broken);
}

TEST(TourJudges, FixedTextsAreThoseThePrintingLoopsMake)
{
    EXPECT_EQ(tour::loop_pair_text(), "\nb =   1  2  3  4  5  6  7  8  9 10\nc =   2  3  4  5  6  7  8  9 10 11");
    EXPECT_EQ(tour::chain_text(), "  0   1   2   3   4   5   6   7   8   9 \n  1   3   5   7   9  11  13  15  17   9 ");
}

}  // namespace

namespace {

// The judges against the real programs: the forms that never race must be
// called right, or the tour would report races that are not there.
TEST(TourJudges, CallTheRealProgramsRightWhereTheyCannotRace)
{
    harness::run_options one_thread;
    one_thread.env["OMP_NUM_THREADS"] = "1";
    harness::run_options four_threads;
    four_threads.env["OMP_NUM_THREADS"] = "4";
    const struct {
        const char* program;
        tour::judge judged;
        const harness::run_options& options;
        int team;
    } cases[] = {
        {"loop_pair_1", tour::judge_loop_pair_fixed, four_threads, 4},
        {"loop_pair_2", tour::judge_loop_pair_fixed, four_threads, 4},
        {"loop_pair_4", tour::judge_loop_pair_fixed, four_threads, 4},
        {"loop_pair_nowait", tour::judge_loop_pair_fixed, four_threads, 4},
        {"loop_pair_nowait_race", tour::judge_loop_pair_fixed, one_thread, 1},
        {"loop_pair_3", tour::judge_loop_pair_3, one_thread, 1},
        {"guarded_sum_2", tour::judge_guarded_total, four_threads, 4},
        {"indivisible_sum", tour::judge_guarded_total, four_threads, 4},
        {"chain_plain", tour::judge_chain, four_threads, 4},
        {"chain_copy", tour::judge_chain, four_threads, 4},
        {"loop_bound_edit", tour::judge_loop_bound_edit, one_thread, 1},
    };
    for (const auto& test : cases) {
        const auto run = harness::run_program(test.program, test.options);
        EXPECT_EQ(test.judged(run, test.team), tour::verdict::right) << test.program << ":\n" << run.out;
    }
}

}  // namespace
