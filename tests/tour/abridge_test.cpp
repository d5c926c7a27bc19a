/*
 * Holds judging::abridge, line_count and wrap to their exact output, on texts whose lines carry
 * their own numbers, so that a wrong cut shows at once. abridge takes a limit, a head and a tail:
 * a text within the limit, or of at most head + tail + 1 lines, comes back unchanged, and a longer
 * one keeps its two ends around a line that counts what was left out. wrap is checked for where it
 * breaks and how it measures width.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "abridge.h"
#include "case_name.h"

namespace {

using harness::PrintTo;

// With final_break false the last line ends without a line break, as in the output of a program
// that does not finish its line. A count of 0 gives an empty text.
std::string numbered_lines(int count, bool final_break = true)
{
    std::string text;
    for (int n = 1; n <= count; ++n) {
        text += "line " + std::to_string(n) + (n < count || final_break ? "\n" : "");
    }
    return text;
}

struct short_output {
    const char* name;
    std::string text;
};

class AbridgeShort : public testing::TestWithParam<short_output> {};

// Up to head + tail + 1 lines: leaving one out would save nothing.
TEST_P(AbridgeShort, KeepsTheOutputAsItIs)
{
    EXPECT_EQ(judging::abridge(GetParam().text, 0, 3, 2), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Outputs, AbridgeShort,
                         testing::Values(short_output{"empty", ""}, short_output{"one_line_break", "\n"},
                                         short_output{"one_line", numbered_lines(1)},
                                         short_output{"head_and_tail_and_one", numbered_lines(6)},
                                         short_output{"no_final_break", numbered_lines(6, false)},
                                         short_output{"no_break_at_all", "no break at all"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Abridge, ShowsTheFirstLinesACountAndTheLastLines)
{
    EXPECT_EQ(judging::abridge(numbered_lines(7), 0, 3, 2),
              "line 1\nline 2\nline 3\n    [... 2 more lines ...]\nline 6\nline 7\n");
    // The size of the race checks' output: the count is exact.
    const std::string shown = judging::abridge(numbered_lines(300000), 45, 8, 6);
    // 300000 lines less 8 at the head and 6 at the tail leaves 299986.
    EXPECT_THAT(shown, testing::HasSubstr("\n    [... 299986 more lines ...]\n"));
    EXPECT_EQ(judging::line_count(shown), 8 + 1 + 6);
    EXPECT_EQ(shown.substr(shown.size() - 12), "line 300000\n");
}

TEST(Abridge, KeepsAnOutputOfUpToTheWholeLimitWhole)
{
    EXPECT_EQ(judging::abridge(numbered_lines(45), 45, 14, 10), numbered_lines(45));
    const std::string shown = judging::abridge(numbered_lines(46), 45, 14, 10);
    EXPECT_THAT(shown, testing::HasSubstr("line 14\n    [... 22 more lines ...]\nline 37\n"));
}

TEST(Abridge, KeepsALastLineWithoutALineBreakAsItWas)
{
    const std::string shown = judging::abridge(numbered_lines(20, false), 10, 2, 1);
    EXPECT_EQ(shown, "line 1\nline 2\n    [... 17 more lines ...]\nline 20");
}

TEST(Abridge, CountsEmptyLinesAsLines)
{
    EXPECT_EQ(judging::line_count("\n\n\n"), 3);
    EXPECT_EQ(judging::line_count("a\n\nb"), 3);
    EXPECT_EQ(judging::abridge("\n\n\n\n\n", 0, 1, 1), "\n    [... 3 more lines ...]\n\n");
}

}  // namespace

namespace {

TEST(Wrap, BreaksAtSpacesWithinTheWidthAndIndentsTheRest)
{
    EXPECT_EQ(judging::wrap("Look for: the same loop without the exit", 20, "  "),
              "Look for: the same\n  loop without the\n  exit\n");
    EXPECT_EQ(judging::wrap("short", 20, "  "), "short\n");
    EXPECT_EQ(judging::wrap("", 20, "  "), "\n");
    // A word longer than the width stands alone; UTF-8 characters count once each.
    EXPECT_EQ(judging::wrap("a verylongwordindeed b", 8, ""), "a\nverylongwordindeed\nb\n");
    // Eight characters, a space and "ab" just fill the width of 11. Counted in bytes the line
    // would be 21 long and would break.
    EXPECT_EQ(judging::wrap("エラー発生!!! ab", 11, ""), "エラー発生!!! ab\n");
}

}  // namespace
