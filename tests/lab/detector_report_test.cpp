// Reading the detector's first report: which frame of each access's stack
// names the learner's line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "detector_report.h"

namespace {

using harness::PrintTo;

// A path relative to the top of the tree, while the frames in the reports below carry absolute
// paths such as /home/me/c/lab/chain_par/chain_par.cpp, so the lookup has to match on the end of a
// path.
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
    // Each string is spliced between whole lines of the report, so it must end with its own
    // newline; an empty one leaves a stack that starts at #1.
    std::string first, second;  // the top frames
    int first_line, second_line;
};

class FirstReport : public testing::TestWithParam<report_case> {};

TEST_P(FirstReport, NamesTheLearnersLineOfEachAccess)
{
    const auto found = lab::first_report(report(GetParam().first, GetParam().second), source);
    EXPECT_EQ(found.kind, "data race");
    // Fatal on a mismatch, because the checks below index both accesses. Two is also the count
    // that shows the write of the second report was not added to the first.
    ASSERT_EQ(found.accesses.size(), 2u);
    // The address and the mutex list are dropped from the heading: "Write of size 4 at
    // 0x7ffc13aaa2a4 by thread T3 (mutexes: write M0):" becomes this text.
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
    // Even with both top frames left out, the text still counts as a report.
    EXPECT_TRUE(lab::has_report(report("", "")));
}

struct failure_case {
    const char* name;
    std::string err;
    // The expected text is the detector's error line without its "==pid==" prefix and without the
    // newline.
    std::string first_line;  // empty: the detector did not fail
};

class DetectorFailure : public testing::TestWithParam<failure_case> {};

TEST_P(DetectorFailure, IsTheDetectorsOwnCrashOnly)
{
    EXPECT_EQ(lab::detector_failure(GetParam().err), GetParam().first_line);
}

// The cases below cut their expected text from this line: substr(9, size - 10) skips the 9
// characters of "==28576==" and leaves off the final newline. A process number of another length
// would need another offset.
const std::string segv = "==28576==ERROR: ThreadSanitizer: SEGV on unknown address 0x000000000000 (pc 0x7fda929088ed "
                         "bp 0x7ffddecc9e40 sp 0x7ffddecc9c00 T28576)\n";

// The same SEGV line appears in three cases, so the stack decides: a top frame in libarcher.so or
// libomp.so.5 means the detector failed, one in chain_par.cpp means the program did. InArcher also
// has a source frame at #2, which must not change the verdict, and its error line comes second in
// the output.
INSTANTIATE_TEST_SUITE_P(
    Runs, DetectorFailure,
    testing::Values(
        // Archer's crash under task depend with if(0): in its own library.
        failure_case{"InArcher",
                     "ThreadSanitizer:DEADLYSIGNAL\n" + segv +
                         "==28576==The signal is caused by a READ memory access.\n"
                         "    #0 <null> <null> (libarcher.so+0x48ed) (BuildId: 3e10)\n"
                         "    #1 __kmpc_omp_wait_deps <null> (libomp.so.5+0xcc63c) (BuildId: e9e0)\n"
                         "    #2 .omp_outlined._debug__ /tmp/x/dep.cpp:8:38 (dep+0xd459c) (BuildId: 77b7)\n",
                     segv.substr(9, segv.size() - 10)},
        failure_case{"InTheRuntime",
                     segv + "    #0 __kmp_join_call <null> (/usr/lib/llvm-14/lib/libomp.so.5+0x40e1c)\n",
                     segv.substr(9, segv.size() - 10)},
        failure_case{"OwnCheck", "==77==ThreadSanitizer: CHECK failed: tsan_rtl.cpp:42 \"((x)) != (0)\" (0x0, 0x0)\n",
                     "ThreadSanitizer: CHECK failed: tsan_rtl.cpp:42 \"((x)) != (0)\" (0x0, 0x0)"},
        // The learner's own crash, and a race report, are no failure of the detector.
        failure_case{"InTheProgram",
                     segv + "    #0 main /home/me/c/lab/chain_par/chain_par.cpp:22:14 (tsan+0xd44f9) (BuildId: 1)\n",
                     ""},
        failure_case{"RaceReport", report("", ""), ""}, failure_case{"Nothing", "", ""}),
    [](const testing::TestParamInfo<failure_case>& info) { return std::string(info.param.name); });

}  // namespace
