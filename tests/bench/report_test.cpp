/*
 * Checks the path from benchmark output to the cells of a report. JSON text is parsed,
 * read_benchmarks folds the repetitions of one benchmark into a row that keeps a list of values
 * per figure, and medians of those lists feed the cell texts. A missing figure travels as NaN
 * throughout, so it can be left out of a median or shown as a dash instead of passing for a zero.
 * Separate cases cover the statistics underneath and the guard that withholds a row when its
 * process was slowed. The inputs are literals in the tests, so no benchmark is run here.
 */
#include "benchmark_table.h"
#include "case_name.h"
#include "stats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(ReportStats, MedianAndSpreadOfRepetitions)
{
    struct row {
        std::vector<double> values;
        double median, spread;
    };
    // The spread is the largest value less the smallest, divided by the median: 5, 1, 3 gives (5 -
    // 1) / 3, and the even count 4, 1, 3, 2 gives (4 - 1) / 2.5, its median being the mean of 2
    // and 3.
    const row rows[] = {
        {{3}, 3, 0},
        {{5, 1, 3}, 3, 4.0 / 3},
        {{4, 1, 3, 2}, 2.5, 3 / 2.5},
        {{2, NAN, 4}, 3, 2.0 / 3},  // a repetition without the figure is left out
    };
    for (const row& r : rows) {
        EXPECT_DOUBLE_EQ(stats::median(r.values), r.median);
        EXPECT_DOUBLE_EQ(stats::spread(r.values), r.spread);
    }
    // With no usable figure the result is NaN, not 0, since a spread of 0 is what a single good
    // repetition gives.
    EXPECT_TRUE(std::isnan(stats::median({})));
    EXPECT_TRUE(std::isnan(stats::spread({NAN})));
}

// What Google Benchmark writes with --benchmark_format=json, cut down.
const char* const two_sizes = R"({
  "context": {"num_cpus": 15},
  "benchmarks": [
    {"name": "floor/64/real_time", "run_type": "iteration", "real_time": 4.0, "time_unit": "ms",
     "bytes_per_second": 1.6e10, "bytes_per_cycle": 7.0, "mib": 64, "threads": 1, "to_floor": 1.0,
     "label": "floor_avx2"},
    {"name": "floor/64/real_time", "run_type": "iteration", "real_time": 5.0, "time_unit": "ms",
     "bytes_per_second": 1.2e10, "bytes_per_cycle": 5.0, "mib": 64, "threads": 1, "to_floor": 0.8,
     "label": "floor_avx2"},
    {"name": "floor/64/real_time_mean", "run_type": "aggregate", "real_time": 4.5, "bytes_per_cycle": 6.0},
    {"name": "split_16bit/64/real_time", "run_type": "iteration", "real_time": 3.0, "time_unit": "ms",
     "bytes_per_second": 2.2e10, "mib": 64, "to_floor": 1.2, "to_one_thread": 1.4}
  ]
})";

TEST(ReportTable, ReadsRepetitionsAndTheBenchmarksOwnCounters)
{
    std::vector<report::benchmark_row> rows;
    std::string error;
    ASSERT_TRUE(report::read_benchmarks(nlohmann::json::parse(two_sizes), rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);  // the aggregate is left out
    EXPECT_EQ(report::shown_name(rows[0]), "floor, 64 MiB (floor_avx2)");
    // Both entries named floor/64/real_time land in one row, with their values in file order; the
    // counters below are the medians of such lists, (7 + 5) / 2 = 6 and (1.0 + 0.8) / 2 = 0.9.
    EXPECT_THAT(rows[0].bytes_per_second, testing::ElementsAre(1.6e10, 1.2e10));
    EXPECT_DOUBLE_EQ(rows[0].median_of("bytes_per_cycle"), 6.0);
    EXPECT_DOUBLE_EQ(rows[0].median_of("to_floor"), 0.9);
    EXPECT_TRUE(std::isnan(rows[0].median_of("to_one_thread")));
    EXPECT_EQ(report::shown_name(rows[1]), "split_16bit, 64 MiB");
    EXPECT_EQ(report::floor_cell(rows[1].median_of("to_floor")), "**floor is wrong**");
}

// Google Benchmark writes the cv aggregate of a counter that is 0 in every
// repetition as a bare NaN, and an infinity as inf: the file must still read.
TEST(ReportTable, ReadsAFileWithNaNAndInfinitiesAsFiguresLeftOut)
{
    const std::string text = R"({"benchmarks": [
    {"name": "kernel_nan/64", "run_type": "iteration", "real_time": 2.0, "state_noise": NaN, "to_floor": 0.9,
     "spread": -inf},
    {"name": "kernel_nan/64", "run_type": "iteration", "real_time": 2.0, "state_noise": 0.25, "to_floor": inf},
    {"name": "kernel_nan/64_cv", "run_type": "aggregate", "aggregate_name": "cv", "state_noise": -nan}
  ]})";
    const nlohmann::json document = report::parse_benchmark_json(text);
    ASSERT_FALSE(document.is_discarded());
    std::vector<report::benchmark_row> rows;
    std::string error;
    ASSERT_TRUE(report::read_benchmarks(document, rows, error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].family, "kernel_nan");  // a name with the letters is left alone
    // Only the second repetition has a finite state_noise, so the median is that one value; spread
    // has nothing but -inf and comes out as NaN.
    EXPECT_DOUBLE_EQ(rows[0].median_of("state_noise"), 0.25);
    EXPECT_TRUE(std::isnan(rows[0].median_of("spread")));
    // Only a whole NaN token is accepted: with a letter after it the text stays malformed and the
    // parse is discarded.
    EXPECT_TRUE(report::parse_benchmark_json("{\"a\": NaNa}").is_discarded());
}

TEST(ReportTable, KeepsEachTeamSeriesTogetherSmallestTeamFirst)
{
    nlohmann::json document;
    // The first pair is spelled out because the list's element type is deduced from it; the bare
    // braces then convert to that type. The input runs team by team, so the expected order below
    // can only come from regrouping.
    for (const auto& [name, team] :
         {std::pair{"floor/1", 1}, {"grey/1", 1}, {"floor/4", 4}, {"grey/4", 4}, {"floor/2", 2}, {"grey/2", 2}}) {
        document["benchmarks"].push_back({{"name", name}, {"real_time", 1.0}, {"team", team}});
    }
    std::vector<report::benchmark_row> rows;
    std::string error;
    ASSERT_TRUE(report::read_benchmarks(document, rows, error)) << error;
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(report::shown_name(row));
    }
    EXPECT_THAT(names, testing::ElementsAre("floor, team of 1", "floor, team of 2", "floor, team of 4",
                                            "grey, team of 1", "grey, team of 2", "grey, team of 4"));
}

TEST(ReportTable, RefusesAFailedOrEmptyRun)
{
    // In turn: a benchmark that reported an error, an empty list, and no list at all.
    const char* const refused[] = {
        R"({"benchmarks": [{"name": "floor/1", "error_occurred": true, "error_message": "no floor"}]})",
        R"({"benchmarks": []})",
        R"({"context": {}})",
    };
    for (const char* text : refused) {
        std::vector<report::benchmark_row> rows;
        std::string error;
        EXPECT_FALSE(report::read_benchmarks(nlohmann::json::parse(text), rows, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(ReportTable, FloorCellWarnsOnlyBeyondTheNoise)
{
    // The limit lies between 1.05, still shown as a number, and 1.06, which is replaced by the
    // warning; a missing figure gives a dash.
    EXPECT_EQ(report::floor_cell(0.934), "0.93");
    EXPECT_EQ(report::floor_cell(1.05), "1.05");
    EXPECT_EQ(report::floor_cell(1.06), "**floor is wrong**");
    EXPECT_EQ(report::floor_cell(NAN), "–");
}

// The guard's counters as a kernel row carries them: the 16-bit kernel's
// speed after the other benchmarks over its speed before any, and the
// spread of the probes before.
struct guard_case {
    std::string name;
    double ratio, noise;
    // The expected verdict, from which the test picks the assertions to make.
    bool refused;
};

// The distance of the ratio from 1 is held against twice the noise, with a least allowance below
// that. At noise 0.15 the allowance is 0.30, so 0.75 (0.25 off) passes and 0.6 (0.40 off) does
// not. At noise 0.01 twice the noise is only 0.02, yet 0.91 passes through the least allowance.
// The 1.3 row shows that a ratio above 1 is refused as well.
const guard_case guard_cases[] = {
    {"clean state, quiet machine", 0.98, 0.002, false},
    {"slower within the least allowance", 0.91, 0.01, false},
    {"dirty upper halves (the fault measured)", 0.49, 0.01, true},
    {"faster after than before, beyond the noise", 1.3, 0.02, true},
    {"a wide noise widens the allowance", 0.75, 0.15, false},
    {"slower beyond twice the noise", 0.6, 0.15, true},
};

class ReportGuard : public testing::TestWithParam<guard_case> {};

TEST_P(ReportGuard, RefusesAKernelRowOfASlowedProcessAndSaysWhy)
{
    report::benchmark_row row{"kernel_16bit", "", {1}, {1}, {}};
    row.counters["state_ratio"] = {GetParam().ratio};
    row.counters["state_noise"] = {GetParam().noise};
    const std::string refusal = report::state_refusal(row);
    if (GetParam().refused) {
        EXPECT_THAT(refusal, testing::StartsWith("refused: "));
        EXPECT_THAT(refusal, testing::HasSubstr(report::fixed(GetParam().ratio, 2)));
    } else {
        EXPECT_EQ(refusal, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ReportGuard, testing::ValuesIn(guard_cases), harness::row_name);

TEST(ReportGuard, ARowWithoutTheGuardsCountersIsShown)
{
    // A ratio of 0.3 is far off, but without state_noise beside it there is no allowance to hold
    // it against, so the row is not refused.
    const report::benchmark_row row{"floor", "", {1}, {1}, {{"state_ratio", {0.3}}}};
    EXPECT_EQ(report::state_refusal(row), "");
}

}  // namespace
