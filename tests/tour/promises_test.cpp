// What the tour tells a learner to look for, checked against the programs
// themselves: each program the tour describes runs with one thread, two, and
// the runtime's default of one per processor (once, where num_threads fixes
// its team), and its output must bear out
// the tour's word for it (nothing, fixed, a guarded form that never fails,
// the numbers its sentence names), with an English meaning for every
// Japanese line it prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gloss.h"
#include "outcome.h"
#include "programs.h"
#include "runs.h"
#include "team_settings.h"
#include "wine.h"

namespace {

using testing::ElementsAre;
using testing::SizeIs;
using testing::StartsWith;

std::vector<std::string> lines_of(const std::string& out)
{
    auto lines = runner::lines(out);
    lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
    return lines;
}

int count_lines(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// The sentences of the tour that name what the output holds; `team` is the
// size of the program's region. A program whose whole output is fixed has it
// in its facts file instead ("expected:"), held by expected_output_test.
using promise = std::function<void(const std::vector<std::string>& lines, int team)>;

const std::map<std::string, promise>& promises()
{
    static const std::map<std::string, promise> table = {
        {"split_three_blocks",
         [](const auto& lines, int) {
             ASSERT_THAT(lines, SizeIs(3));
             for (const char* section : {"section0: ", "section1: ", "section2: "}) {
                 EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                         [&](const std::string& line) { return line.starts_with(section); }),
                           1);
             }
         }},
        {"guarded_sum_1",
         [](const auto& lines, int) {
             // Four thread lines, then the final total, always 4950.
             ASSERT_THAT(lines, SizeIs(5));
             EXPECT_EQ(lines.back(), " sum=4950.");
         }},
        {"guarded_sum_2",
         [](const auto& lines, int) {
             EXPECT_THAT(lines,
                         testing::UnorderedElementsAre(" thread=0, tsum=300.", " thread=1, tsum=925.",
                                                       " thread=2, tsum=1550.", " thread=3, tsum=2175.", " sum=4950."));
             EXPECT_EQ(lines.back(), " sum=4950.");
         }},
        {"team_limit_query",
         [](const auto& lines, int team) {
             EXPECT_THAT(lines, ElementsAre("max threads=" + std::to_string(team), "max threads=7", "max threads=7",
                                            "max threads=7"));
         }},
        {"dynamic_adjust_query",
         [](const auto& lines, int) {
             EXPECT_THAT(lines, ElementsAre("初期値:", "  動的調整=0.", StartsWith("after"), "  動的調整=1.",
                                            StartsWith("after"), "  動的調整=0."));
         }},
        {"single_no_barrier",
         [](const auto& lines, int) {
             ASSERT_THAT(lines, SizeIs(6));
             EXPECT_EQ(count_lines(lines, "Hello OpenMP!"), 5);
             EXPECT_EQ(lines.back(), "Hello OpenMP!");  // anywhere but last
         }},
        {"private_copy_inout",
         [](const auto& lines, int team) {
             // One 0 for each thread that got iterations, ten at most; then 10.
             ASSERT_THAT(lines, SizeIs(11));
             EXPECT_EQ(count_lines(lines, "forループ中の j=  0"), std::min(team, 10));
             EXPECT_EQ(count_lines(lines, "forループ中の j= 10"), 10 - std::min(team, 10));
             EXPECT_EQ(lines.back(), "並列リージョンを出た後，j= 10");
         }},
        {"loop_bound_edit",
         [](const auto& lines, int team) {
             // Serially fifteen lines; with one thread the parallel part runs ten, in order.
             std::vector<std::string> serial = {"逐次開始."};
             for (int i = 0; i < 15; ++i) {
                 serial.push_back("i=" + std::to_string(i) + ".");
             }
             ASSERT_GE(lines.size(), serial.size() + 1);
             EXPECT_TRUE(std::equal(serial.begin(), serial.end(), lines.begin()));
             EXPECT_EQ(lines[serial.size()], "並列開始.");
             if (team == 1) {
                 EXPECT_EQ(lines.size(), serial.size() + 11);
                 EXPECT_EQ(lines.back(), "i=9.");
             }
         }},
    };
    return table;
}

class TourPromise : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // Some of these programs start 100000 parallel regions: minutes under Wine.
        if (harness::under_wine()) {
            GTEST_SKIP() << "the tour runs on this machine only; the Windows build has no tour";
        }
    }
};

// Every Japanese line of a run has an English meaning in the tour's table.
void expect_glossed(const runner::run_result& run)
{
    for (const std::string* stream : {&run.out, &run.err}) {
        for (const auto& line : runner::lines(*stream)) {
            if (tour::has_japanese(line)) {
                EXPECT_NE(tour::gloss_of(line), nullptr) << "no English for \"" << line << "\"";
            }
        }
    }
}

TEST_P(TourPromise, OutputBearsOutTheTour)
{
    const tour::program_entry& entry = *tour::find_program(GetParam());
    if (entry.how == tour::kind::sound || entry.how == tour::kind::image) {
        // Without a file they end at once: the usage, or the open failure.
        runner::run_options options;
        options.args = entry.how == tour::kind::image ? std::vector<std::string>{"/nonexistent/x.bmp", "off"}
                                                      : std::vector<std::string>{};
        const auto run = harness::run_program(entry.name, options);
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.err, "");
        expect_glossed(run);
        return;
    }
    std::string first_output;
    const auto settings = harness::teams_of({1, 2});
    for (const auto& setting : settings) {
        // A region of num_threads(n) has its n threads whatever OMP_NUM_THREADS
        // says: one run shows it (several of these run 100000 regions).
        if (entry.team > 0 && &setting != &settings.front()) {
            break;
        }
        runner::run_options options = setting.options;
        const int team = entry.team > 0 ? entry.team : setting.team_size.value_or(runner::own_processor_count());
        const bool judged_by_output = entry.judged != nullptr;
        if (judged_by_output) {
            // The race checks repeat up to 100000 trials, which takes minutes on
            // a crowded machine: as in the tour, a run still going at the limit
            // is stopped and judged by what it printed until then.
            options.timeout = std::chrono::seconds(20);
        }
        auto run = harness::run_program(entry.name, options);
        SCOPED_TRACE(std::string(entry.name) + " with " + setting.name + ":\n" + run.out.substr(0, 2000));
        expect_glossed(run);
        if (run.timed_out && judged_by_output) {
            // Stopped before its end: right so far, or stopped before its
            // first result; never raced nor broken for a guarded form.
            if (entry.how == tour::kind::guarded) {
                const auto judged = judging::judge_one(run, entry.judged, team);
                EXPECT_TRUE(judged == judging::outcome::right_so_far || judged == judging::outcome::not_decided)
                    << judging::outcome_word(judged);
            }
            continue;
        }
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        switch (entry.output) {
        case tour::output_kind::nothing: EXPECT_EQ(run.out, ""); break;
        case tour::output_kind::fixed:
            if (&setting == &settings.front()) {
                first_output = run.out;
            }
            EXPECT_EQ(run.out, first_output) << "the tour calls it fixed";
            break;
        case tour::output_kind::varies: break;
        }
        if (entry.judged != nullptr) {
            const auto judged = judging::judge_one(run, entry.judged, team);
            EXPECT_TRUE(judged == judging::outcome::right || judged == judging::outcome::raced)
                << judging::outcome_word(judged);
            if (entry.how == tour::kind::guarded) {
                EXPECT_EQ(judged, judging::outcome::right) << "a guarded form never fails";
            }
        }
        if (entry.steady != nullptr) {
            EXPECT_EQ(judging::judge_one(run, entry.steady, team), judging::outcome::right) << entry.steady_means;
        }
        const auto promised = promises().find(entry.name);
        if (promised != promises().end()) {
            promised->second(lines_of(run.out), team);
        }
    }
}

std::vector<std::string> described_programs()
{
    std::vector<std::string> names;
    for (const auto& entry : tour::programs()) {
        names.push_back(entry.name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Programs, TourPromise, testing::ValuesIn(described_programs()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
