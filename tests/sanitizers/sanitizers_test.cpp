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
    EXPECT_EQ(result.status, 66) << "a report must fail the run";
}
#endif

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
