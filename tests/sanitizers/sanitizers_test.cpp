// The sanitizer builds are only worth running if they report what they are
// there to catch; these runs plant one fault each and expect the report.
#include <gtest/gtest.h>

#include "program_run.h"
#include "sanitizer_check.h"

namespace {

runner::run_result planted(const std::string& program, std::vector<std::string> args = {})
{
    runner::run_options options;
    options.args = std::move(args);
    options.env["OMP_NUM_THREADS"] = "4";
    // The bare runner, unwatched: these runs are there to make a report.
    return runner::run_program(program, options);
}

}  // namespace

#ifdef COLLECTION_TSAN_TREE
TEST(RaceDetector, ReportsAPlainRaceInAnOpenMpLoop)
{
    const auto result = planted("planted_race");
    EXPECT_NE(result.err.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << result.err;
    EXPECT_TRUE(harness::has_sanitizer_report(result.err));
    EXPECT_FALSE(harness::only_reports_on_runtime_memory(result.err)) << "a race on the program's own variable";
    EXPECT_EQ(result.status, 66) << "a report must fail the run";
}
#endif

// A report is the runtime's only where its location is a block libomp
// allocated; the reports below are cut to the lines that decide.
TEST(RaceDetector, PutsOnlyRacesOnTheRuntimesOwnMemoryDownToIt)
{
    const std::string race = "WARNING: ThreadSanitizer: data race (pid=1)\n"
                             "  Write of size 8 at 0x7f4be16f6ef0 by thread T7:\n"
                             "    #0 subtree_sum(node const*) task_tree.cpp:31:1 (task_tree+0xd44a1)\n";
    const std::string runtime_block =
        "  Location is heap block of size 1048576 at 0x7f4be15f7000 allocated by thread T7:\n"
        "    #0 malloc <null> (task_tree+0x51c81)\n"
        "    #1 <null> <null> (libomp.so.5+0x20919)\n\n";
    const std::string own_block = "  Location is heap block of size 400 at 0x7b0400000000 allocated by main thread:\n"
                                  "    #0 operator new(unsigned long) <null> (prog+0x51c81)\n"
                                  "    #1 main prog.cpp:12:5 (prog+0xd44a1)\n\n";
    const std::string global = "  Location is global 'total' of size 4 at 0x55d0 (prog+0x4010)\n\n";
    EXPECT_TRUE(harness::only_reports_on_runtime_memory(race + runtime_block));
    EXPECT_TRUE(harness::only_reports_on_runtime_memory(race + runtime_block + race + runtime_block));
    EXPECT_FALSE(harness::only_reports_on_runtime_memory(race + own_block));
    EXPECT_FALSE(harness::only_reports_on_runtime_memory(race + global));
    EXPECT_FALSE(harness::only_reports_on_runtime_memory(race + runtime_block + race + own_block));
    EXPECT_FALSE(harness::only_reports_on_runtime_memory(race + runtime_block + "ERROR: AddressSanitizer: x\n"));
    EXPECT_FALSE(harness::only_reports_on_runtime_memory(""));
}

#ifdef COLLECTION_ASAN_TREE
TEST(AddressSanitizers, ReportEachPlantedFaultAndFailTheRun)
{
    const struct {
        const char* fault;
        const char* report;
    } cases[] = {
        {"freed", "ERROR: AddressSanitizer: heap-use-after-free"},
        {"leak", "ERROR: LeakSanitizer: detected memory leaks"},
        {"signed", "runtime error: signed integer overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto result = planted("planted_fault", {c.fault});
        EXPECT_NE(result.err.find(c.report), std::string::npos) << result.err;
        EXPECT_TRUE(harness::has_sanitizer_report(result.err));
        EXPECT_NE(result.status, 0);
    }
}
#endif
