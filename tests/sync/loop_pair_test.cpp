/*
 * Checks the text printed by programs that fill b with 1 to 10 and c with 2 to 11 in loops shared
 * among threads. Where the output is determined, it must equal the fixed text byte for byte. For
 * the two programs whose output depends on timing, the text is taken apart in pieces of three
 * characters, and each piece must be a value that some order of the threads can produce. With one
 * thread these two must print the fixed text as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_run.h"
#include "team_settings.h"

namespace {

// An empty first line, the b line, the c line, and no line break at the end.
const std::string fixed_text = "\nb =   1  2  3  4  5  6  7  8  9 10"
                               "\nc =   2  3  4  5  6  7  8  9 10 11";
const std::string b_header = "\nb = ";
const std::string c_line = "\nc =   2  3  4  5  6  7  8  9 10 11";

// Gives the three characters of one element, such as two spaces and 1 for 1, or one space and 10
// for 10.
std::string printed(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%3d", value);
    return text;
}

class BarrierLoopPairs : public harness::program_case_test {};

TEST_P(BarrierLoopPairs, PrintTheFixedTextUnderEveryTeamSize)
{
    run_repeatedly(5, [](const auto& result) { EXPECT_EQ(result.out, fixed_text); });
}

INSTANTIATE_TEST_SUITE_P(
    EveryTeamSize, BarrierLoopPairs,
    harness::under_settings({{"loop_pair_1"}, {"loop_pair_2"}, {"loop_pair_4"}, {"loop_pair_nowait"}}),
    harness::case_name);

class LoopPairsOfOneThread : public harness::program_case_test {};

TEST_P(LoopPairsOfOneThread, PrintTheFixedText)
{
    // One run is enough here, since a single thread leaves no order to vary.
    run_repeatedly(1, [](const auto& result) { EXPECT_EQ(result.out, fixed_text); });
}

INSTANTIATE_TEST_SUITE_P(TeamOfOne, LoopPairsOfOneThread,
                         harness::under_settings({{"loop_pair_1"},
                                                  {"loop_pair_2"},
                                                  {"loop_pair_3"},
                                                  {"loop_pair_4"},
                                                  {"loop_pair_nowait"},
                                                  {"loop_pair_nowait_race"}},
                                                 {harness::threads(1)}),
                         harness::case_name);

// What loop_pair_3's threads printed before main's c line: their headers and
// the "%3d" values, in whatever order their calls came.
struct shared_count_print {
    int headers = 0;
    std::string fault;  // empty when every piece is a header or an element of b
};

// Walks through the threads' part from left to right, taking a header of 5 characters or a value
// of 3 at each step. A header followed by 1 and 2 is cut at 0, 5 and 8. Repeated or absent values
// are accepted, as only the kind of each piece is tested.
shared_count_print split_shared_count(const std::string& out)
{
    shared_count_print print;
    if (!out.ends_with(c_line)) {
        print.fault = "the output does not end with the c line";
        return print;
    }
    const std::string team_part = out.substr(0, out.size() - c_line.size());
    // An empty or shorter part compares unequal too, so no output before the c line is reported
    // here.
    if (team_part.compare(0, b_header.size(), b_header) != 0) {
        print.fault = "the output does not start with a b header";
        return print;
    }
    for (std::size_t at = 0; at < team_part.size();) {
        if (team_part.compare(at, b_header.size(), b_header) == 0) {
            ++print.headers;
            at += b_header.size();
            continue;
        }
        // At the end of the text the piece may be shorter than 3 characters; it then matches no
        // value and is reported as a fault.
        const std::string piece = team_part.substr(at, 3);
        bool element_of_b = false;
        for (int value = 1; value <= 10; ++value) {
            element_of_b = element_of_b || piece == printed(value);
        }
        if (!element_of_b) {
            print.fault = "\"" + piece + "\" at " + std::to_string(at) + " is no element of b";
            return print;
        }
        at += 3;
    }
    return print;
}

class SharedCounter : public harness::program_case_test {};

TEST_P(SharedCounter, PrintsOneHeaderPerThreadAndOnlyElementsOfB)
{
    const auto& setting = GetParam().setting;
    run_repeatedly(10, [&](const auto& result) {
        const auto print = split_shared_count(result.out);
        EXPECT_EQ(print.fault, "");
        if (setting.team_size) {
            EXPECT_EQ(print.headers, *setting.team_size);
        } else {
            // The setting names no team size, so all that is known is that at least one thread
            // printed its header.
            EXPECT_GE(print.headers, 1);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, SharedCounter, harness::under_settings({{"loop_pair_3"}}), harness::case_name);

// An element printed before its loop wrote it shows the start content 0.
class EarlyPrint : public harness::program_case_test {};

TEST_P(EarlyPrint, ShowsEitherTheRightValueOrTheStartContent)
{
    const std::string start_content = printed(0);
    run_repeatedly(20, [&](const auto& result) {
        const std::string& out = result.out;
        // The fixed positions below need all 70 characters: two headers of 5 and twenty values of
        // 3.
        ASSERT_EQ(out.size(), fixed_text.size());
        // The headers stand where they stand in the fixed text.
        EXPECT_EQ(out.substr(0, 5), "\nb = ");
        EXPECT_EQ(out.substr(35, 5), "\nc = ");
        for (int k = 0; k < 10; ++k) {
            // The values of b start at 5 and those of c at 40, so for k = 9 they are read at 32
            // and 67.
            const std::string b_value = out.substr(5 + 3 * k, 3);
            const std::string c_value = out.substr(40 + 3 * k, 3);
            EXPECT_THAT(b_value, testing::AnyOf(printed(k + 1), start_content)) << "b[" << k << "]";
            EXPECT_THAT(c_value, testing::AnyOf(printed(k + 2), start_content)) << "c[" << k << "]";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(EveryTeamSize, EarlyPrint, harness::under_settings({{"loop_pair_nowait_race"}}),
                         harness::case_name);

}  // namespace
