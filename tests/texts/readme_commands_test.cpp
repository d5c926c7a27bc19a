// What the subsystems' READMEs tell a learner to run, and what they say the
// programs do, hold for a learner who has run scripts/tour and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "source_texts.h"

namespace {

using testing::HasSubstr;
using testing::Not;

class SubsystemReadme : public testing::TestWithParam<const char*> {};

// scripts/tour builds the programs into build/tour (preset tour) and nothing
// else: a command on build/default fails until the developers' build is made.
TEST_P(SubsystemReadme, RunsTheProgramsFromTheBuildTheTourMakes)
{
    const std::string readme = texts::read_source(std::string(GetParam()) + "/README.md");
    ASSERT_FALSE(readme.empty());
    EXPECT_THAT(readme, Not(HasSubstr("build/default")));
    EXPECT_THAT(readme, Not(HasSubstr("--preset default")));
    const std::regex build_dir("build/([A-Za-z0-9_-]+)/bin");
    int named = 0;
    for (std::sregex_iterator at(readme.begin(), readme.end(), build_dir), end; at != end; ++at, ++named) {
        EXPECT_EQ((*at)[1], "tour") << (*at)[0];
    }
    EXPECT_GT(named, 0) << "no command to run a program by hand";
    EXPECT_THAT(readme, HasSubstr("`scripts/tour` builds"));
}

INSTANTIATE_TEST_SUITE_P(Subsystems, SubsystemReadme,
                         testing::Values("begin", "reference", "sync", "unparallel", "modern", "sound", "image"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

struct claim_case {
    const char* name;
    const char* subsystem;
    std::vector<const char*> says;
    std::vector<const char*> not_says;
};

void PrintTo(const claim_case& shown, std::ostream* out)
{
    *out << shown.name;
}

class ReadmeClaim : public testing::TestWithParam<claim_case> {};

TEST_P(ReadmeClaim, SaysWhatTheProgramDoes)
{
    const std::string readme = texts::read_source(std::string(GetParam().subsystem) + "/README.md");
    for (const char* piece : GetParam().says) {
        EXPECT_THAT(readme, HasSubstr(piece));
    }
    for (const char* piece : GetParam().not_says) {
        EXPECT_THAT(readme, Not(HasSubstr(piece)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Claims, ReadmeClaim,
    testing::Values(
        // The main thread greets without waiting: its line can come anywhere.
        claim_case{"greetings_in_any_order", "begin", {"in whatever order"}, {"then the main thread's"}},
        // The program's text is kept, misspelt; the README says so.
        claim_case{"hello_opemmp_explained", "reference", {"\"hello opemMP!\" is the program's own text"}, {}},
        claim_case{"final_values", "reference", {"\"Finally, i=%2d, j=%2d\""}, {"\"The last, i="}},
        // A line of loop_pair_3 is many printf calls, which interleave.
        claim_case{"loop_pair_3_calls_interleave", "sync", {"calls interleave"}, {}},
        claim_case{"lock_counter_contention", "modern", {"depend on contention"}, {}},
        claim_case{"cancel_search_counts",
                   "modern",
                   {"The team looked at 10000 of the 10000 numbers.", "fewer when it is obeyed"},
                   {}},
        // The tour stops reduction_extremes long before its 100000th trial.
        claim_case{"reduction_extremes_in_the_tour", "modern", {"\"right so far\""}, {}}),
    [](const testing::TestParamInfo<claim_case>& info) { return std::string(info.param.name); });

}  // namespace
