// Reading the detector's first report: which frame of each access's stack
// names the learner's line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "detector_report.h"

namespace {

const std::string source = "lab/chain_par/chain_par.cpp";

// A report as ThreadSanitizer prints it, with `first` and `second` as the top
// frames of the two accesses.
std::string report(const std::string& first, const std::string& second)
{
    return "LLVMSymbolizer: error reading file: No such file or directory\n"
           "==================\n"
           "WARNING: ThreadSanitizer: data race (pid=31822)\n"
           "  Write of size 4 at 0x7ffc13aaa2a4 by thread T3 (mutexes: write M0):\n" +
           first +
           "    #1 .omp_outlined. /home/me/c/lab/chain_par/chain_par.cpp:20:1 (tsan+0xd44f9)\n"
           "    #2 __kmp_invoke_microtask <null> (libomp.so.5+0xd55a2) (BuildId: e9e0)\n"
           "\n"
           "  Previous read of size 4 at 0x7ffc13aaa2a4 by main thread:\n" +
           second +
           "    #1 main /home/me/c/lab/chain_par/chain_par.cpp:20:1 (tsan+0xd43be)\n"
           "\n"
           "  Thread T3 (tid=31826, running) created by main thread at:\n"
           "    #0 pthread_create <null> (tsan+0x5340d)\n"
           "    #1 main /home/me/c/lab/chain_par/chain_par.cpp:9:1 (tsan+0xd43be)\n"
           "\n"
           "SUMMARY: ThreadSanitizer: data race /home/me/c/lab/chain_par/chain_par.cpp:22:14 in .omp_outlined.\n"
           "==================\n"
           "WARNING: ThreadSanitizer: data race (pid=31822)\n"
           "  Write of size 8 at 0x1 by thread T1:\n"
           "    #0 other /home/me/c/lab/chain_par/chain_par.cpp:3:1 (tsan+0x1)\n";
}

struct report_case {
    const char* name;
    std::string first, second;  // the top frames
    int first_line, second_line;
};

class FirstReport : public testing::TestWithParam<report_case> {};

TEST_P(FirstReport, NamesTheLearnersLineOfEachAccess)
{
    const auto found = lab::first_report(report(GetParam().first, GetParam().second), source);
    EXPECT_EQ(found.kind, "data race");
    ASSERT_EQ(found.accesses.size(), 2u);
    EXPECT_EQ(found.accesses[0].what, "Write of size 4 by thread T3");
    EXPECT_EQ(found.accesses[1].what, "Previous read of size 4 by main thread");
    EXPECT_EQ(found.accesses[0].line, GetParam().first_line);
    EXPECT_EQ(found.accesses[1].line, GetParam().second_line);
    EXPECT_THAT(found.accesses[0].file, testing::EndsWith(source));
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, FirstReport,
    testing::Values(
        report_case{"TopFramesInTheFile",
                    "    #0 .omp_outlined._debug__ /home/me/c/lab/chain_par/chain_par.cpp:22:14 (tsan+0xd44f9)\n",
                    "    #0 .omp_outlined._debug__ /home/me/c/lab/chain_par/chain_par.cpp:22:23 (tsan+0xd4544)\n", 22,
                    22},
        // A frame in a library, or one of the file without a line, gives way
        // to the next frame that names a line of the file.
        report_case{"TopFramesElsewhere", "    #0 memcpy /usr/include/string.h:40:5 (tsan+0x1)\n",
                    "    #0 .omp_outlined._debug__ /home/me/c/lab/chain_par/chain_par.cpp (tsan+0x2)\n", 20, 20}),
    [](const testing::TestParamInfo<report_case>& info) { return std::string(info.param.name); });

TEST(FirstReport, NoReportHasNoKind)
{
    const auto found = lab::first_report("LLVMSymbolizer: error reading file\n", source);
    EXPECT_TRUE(found.kind.empty());
    EXPECT_FALSE(lab::has_report("LLVMSymbolizer: error reading file\n"));
    EXPECT_TRUE(lab::has_report(report("", "")));
}

}  // namespace
