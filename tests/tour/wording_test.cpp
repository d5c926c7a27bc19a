// The tour's words for a series, in the singular and the plural, and never
// "right" for a run stopped at the time limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "outcome.h"
#include "wording.h"

namespace {

using harness::PrintTo;

using judging::outcome;

// Checks the tour's phrases against fixed strings. Each case lists the outcomes of a series, which
// the parameterized test feeds one by one into a fresh tally. Both phrasings are then taken from
// that same tally, so a case pins how one series reads as a guarded form and as a race
// demonstration. A plain test covers the words for a single outcome, which need no tally.
struct wording_case {
    const char* name;
    std::vector<outcome> runs;
    const char* right;    // right_words: a guarded form's series
    const char* unraced;  // unraced_words: a race demonstration's series that did not race
};

class TourWording : public testing::TestWithParam<wording_case> {};

TEST_P(TourWording, SaysWhatTheRunsGave)
{
    judging::tally counts;
    for (outcome result : GetParam().runs) {
        // The 4 and the empty run result are the same for every run, so within a case only the
        // outcomes and their number vary.
        counts.add(result, 4, runner::run_result{});
    }
    EXPECT_EQ(tour::right_words(counts), GetParam().right);
    EXPECT_EQ(tour::unraced_words(counts), GetParam().unraced);
}

// The last case shows the two phrasings counting differently: for one right and one undecided run,
// right_words says "1 of 2 runs", while unraced_words speaks of "the one run" and mentions the
// other separately. Case names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TourWording,
    testing::Values(
        wording_case{
            "all_right", {outcome::right, outcome::right}, "right in 2 of 2 runs", "all 2 runs gave the right result"},
        wording_case{"one_right", {outcome::right}, "right in 1 of 1 run", "the one run gave the right result"},
        wording_case{"stopped_right_so_far",
                     {outcome::right_so_far},
                     "right so far in 1 of 1 run (stopped at the time limit)",
                     "it was right so far (stopped at the time limit)"},
        wording_case{"right_and_right_so_far",
                     {outcome::right, outcome::right_so_far},
                     "right in 1 of 2 runs, and right so far in 1 more (stopped at the time limit)",
                     "1 gave the right result and 1 was right so far (stopped at the time limit)"},
        wording_case{"right_and_not_decided",
                     {outcome::right, outcome::not_decided},
                     "right in 1 of 2 runs, and 1 more stopped before its first result",
                     "the one run gave the right result, and 1 more stopped before its first result"}),
    [](const testing::TestParamInfo<wording_case>& info) { return std::string(info.param.name); });

TEST(TourWording, NamesTheOutcomeOfEachRunOnTheProgressLine)
{
    EXPECT_EQ(tour::step_word(outcome::right), "right result");
    EXPECT_EQ(tour::step_word(outcome::right_so_far), "right so far (stopped at the time limit)");
    EXPECT_EQ(tour::step_word(outcome::raced), "race showed");
}

}  // namespace
