#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_run.h"
#include "team_settings.h"

namespace {



// An empty first line, the b line, the c line, and no line break at the end.
const std::string fixed_text =
    "\nb =   1  2  3  4  5  6  7  8  9 10"
    "\nc =   2  3  4  5  6  7  8  9 10 11";
const std::string b_header = "\nb = ";
const std::string c_line = "\nc =   2  3  4  5  6  7  8  9 10 11";

std::string printed(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%3d", value);
    return text;
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(LoopPairs, BarrierProgramsPrintTheFixedTextUnderEveryTeamSize)
{
    for (const char* program : {"loop_pair_1", "loop_pair_2", "loop_pair_4", "loop_pair_nowait"}) {
        for (const auto& setting : harness::team_settings()) {
            for (int run = 0; run < 5; ++run) {
                const auto result = harness::run_program(program, setting.options);
                EXPECT_EQ(result.out, fixed_text) << program << ", " << setting.name;
                EXPECT_EQ(result.err, "") << program << ", " << setting.name;
                EXPECT_EQ(result.status, 0) << program << ", " << setting.name;
            }
        }
    }
}

TEST(LoopPairs, EveryProgramPrintsTheFixedTextWithATeamOfOne)
{
    const auto one = harness::with_threads("1");
    for (const char* program : {"loop_pair_1", "loop_pair_2", "loop_pair_3", "loop_pair_4", "loop_pair_nowait",
                                "loop_pair_nowait_race"}) {
        const auto result = harness::run_program(program, one);
        EXPECT_EQ(result.out, fixed_text) << program;
        EXPECT_EQ(result.status, 0) << program;
    }
}

// What loop_pair_3's threads printed before main's c line: their headers and
// the "%3d" values, in whatever order their calls came.
struct shared_count_print {
    int headers = 0;
    std::string fault;  // empty when every piece is a header or an element of b
};

shared_count_print split_shared_count(const std::string& out)
{
    shared_count_print print;
    if (!ends_with(out, c_line)) {
        print.fault = "the output does not end with the c line";
        return print;
    }
    const std::string team_part = out.substr(0, out.size() - c_line.size());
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

TEST(LoopPairs, SharedCounterPrintsOneHeaderPerThreadAndOnlyElementsOfB)
{
    for (const auto& setting : harness::team_settings()) {
        for (int run = 0; run < 10; ++run) {
            const auto result = harness::run_program("loop_pair_3", setting.options);
            const auto print = split_shared_count(result.out);
            EXPECT_EQ(print.fault, "") << setting.name << ": " << result.out;
            if (setting.team_size) {
                EXPECT_EQ(print.headers, *setting.team_size) << setting.name;
            } else {
                EXPECT_GE(print.headers, 1) << setting.name;
            }
            EXPECT_EQ(result.status, 0) << setting.name;
        }
    }
}

// An element printed before its loop wrote it shows the start content 0.
TEST(LoopPairs, EarlyPrintShowsEitherTheRightValueOrTheStartContent)
{
    const std::string start_content = printed(0);
    for (const auto& setting : harness::team_settings()) {
        for (int run = 0; run < 20; ++run) {
            const auto result = harness::run_program("loop_pair_nowait_race", setting.options);
            const std::string& out = result.out;
            EXPECT_EQ(result.status, 0) << setting.name;
            ASSERT_EQ(out.size(), fixed_text.size()) << setting.name << ": " << out;
            // The headers stand where they stand in the fixed text.
            EXPECT_EQ(out.substr(0, 5), "\nb = ") << out;
            EXPECT_EQ(out.substr(35, 5), "\nc = ") << out;
            for (int k = 0; k < 10; ++k) {
                const std::string b_value = out.substr(5 + 3 * k, 3);
                const std::string c_value = out.substr(40 + 3 * k, 3);
                EXPECT_TRUE(b_value == printed(k + 1) || b_value == start_content) << "b[" << k << "]: " << out;
                EXPECT_TRUE(c_value == printed(k + 2) || c_value == start_content) << "c[" << k << "]: " << out;
            }
        }
    }
}

}  // namespace
