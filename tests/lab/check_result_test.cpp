// A check's result as data, without a check: one result made by hand,
// written as JSON and read back; the results a grade refuses to read; a
// result written while the check ran, which decides nothing; and the
// terminal, the CSV row and the page section made from one result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "check_text.h"
#include "grade_checks.h"
#include "result_json.h"
#include "scratch.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using harness::PrintTo;

// A fix that does not hold, with every part of a result filled in: two
// series, one of them extra, a note, a detail that holds markup, a
// Japanese line and a tab.
lab::check_result wrong_fix()
{
    lab::check_result result;
    result.exercise = "chain_par";
    result.file = "ann/chain_par.cpp";
    result.judged_by = "every line shows the right sum";
    result.notes = {"The machine is checking others' files: waiting ..."};
    result.built = true;
    result.repeat = 10;
    result.budget = 3;
    lab::series_result usual;
    usual.build = "g++, libgomp";
    usual.threads = 2;
    usual.runs = 10;
    usual.right = 7;
    usual.raced = 3;
    usual.least_team = usual.most_team = 2;
    lab::series_result extra = usual;
    extra.build = "clang++, libomp, TSan";
    extra.detector = true;
    extra.threads = 4;
    extra.schedule = "static,1";
    extra.reports = 2;
    extra.least_team = 3;
    extra.most_team = 4;
    result.series = {usual, extra};
    result.details = {"\nA run that went wrong (g++, libgomp, 2 threads) printed:\n<b>合計 = 41</b>\t\nand ended.\n"};
    result.decided = "The usual series found it.";
    result.faults = {"3 of the 20 runs printed a wrong result", "the detector reported a race in 2 runs"};
    result.status = lab::does_not_hold;
    result.reason = "the detector reported a data race at ann/chain_par.cpp:12";
    result.complete = true;
    return result;
}

// The same check as it was written after its two series, before its verdict.
lab::check_result so_far()
{
    lab::check_result result = wrong_fix();
    result.details.clear();
    result.decided.clear();
    result.faults.clear();
    result.status = lab::not_decided;
    result.reason.clear();
    result.complete = false;
    return result;
}

// The rows of so_far() as the table shows them.
const std::string usual_row = "g++, libgomp" + std::string(17, ' ') + "2" + std::string(4, ' ') + "7/10";
const char* const extra_row = "3-4  OMP_SCHEDULE=static,1\n";

TEST(CheckResult, WrittenAsJsonAndReadBackIsTheSame)
{
    const harness::scratch_dir scratch("check-result");
    for (const auto& result : {wrong_fix(), lab::check_result{}}) {
        const std::string path = (scratch / "result.json").string();
        std::string why;
        ASSERT_TRUE(lab::write_result_file(path, result, why)) << why;
        EXPECT_FALSE(fs::exists(path + ".part"));
        lab::check_result read;
        ASSERT_TRUE(lab::read_result_file(path, read, why)) << why;
        EXPECT_EQ(read, result);
    }
}

struct unreadable_case {
    const char* name;
    std::string bytes;   // the file's bytes; "-" for no file
    const char* reason;  // a piece of the reason
};

std::vector<unreadable_case> unreadable_cases()
{
    const std::string whole = lab::result_json(wrong_fix());
    std::string wrong_status = whole, wrong_type = whole;
    wrong_status.replace(wrong_status.find("\"status\": 1"), 11, "\"status\": 7");
    wrong_type.replace(wrong_type.find("\"repeat\": 10"), 12, "\"repeat\": \"10\"");
    return {
        {"Missing", "-", "missing"},
        {"Empty", "", "empty"},
        {"CutShort", whole.substr(0, whole.size() / 2), "cut short"},
        {"Malformed", "{\"status\": 0,,}", "malformed"},
        {"NotAnObject", "[0]", "malformed"},
        {"AnotherForm", "{\"status\": 0, \"reason\": \"right\"}", "not a check's result"},
        {"StatusOfNoVerdict", wrong_status, "none of the verdicts"},
        {"FieldOfAnotherType", wrong_type, "repeat"},
    };
}

class UnreadableResult : public testing::TestWithParam<unreadable_case> {};

// Whatever the file holds, a result that cannot be read whole is not a
// verdict: not decided, with the reason.
TEST_P(UnreadableResult, IsNotDecidedWithItsReason)
{
    const harness::scratch_dir scratch("check-result");
    const auto path = scratch / "result.json";
    if (GetParam().bytes != "-") {
        harness::write_file(path, GetParam().bytes);
    }
    const auto got = lab::finished_check(path.string(), W_EXITCODE(lab::does_not_hold, 0));
    EXPECT_FALSE(got.checked);
    EXPECT_EQ(got.result.status, lab::not_decided);
    EXPECT_THAT(got.result.reason, HasSubstr("cannot be read"));
    EXPECT_THAT(got.result.reason, HasSubstr(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableResult, testing::ValuesIn(unreadable_cases()), harness::row_name);

// A whole result is taken only as the check ended: a file that says
// "holds" beside a check that ended otherwise, or that ended by a signal,
// is not its verdict.
TEST(CheckResult, IsTakenOnlyWhenTheCheckEndedWithItsStatus)
{
    const harness::scratch_dir scratch("check-result");
    const std::string path = (scratch / "result.json").string();
    std::string why;
    ASSERT_TRUE(lab::write_result_file(path, wrong_fix(), why)) << why;
    const auto agreed = lab::finished_check(path, W_EXITCODE(lab::does_not_hold, 0));
    EXPECT_TRUE(agreed.checked);
    EXPECT_EQ(agreed.result, wrong_fix());
    for (const int status : {W_EXITCODE(lab::holds, 0), W_EXITCODE(100, 0), SIGKILL}) {
        const auto got = lab::finished_check(path, status);
        EXPECT_FALSE(got.checked) << status;
        EXPECT_EQ(got.result.status, lab::not_decided) << status;
    }
}

struct unfinished_case {
    const char* name;
    lab::check_status written;  // the status the result so far holds
    int wait_status;            // how its check ended
};

class UnfinishedResult : public testing::TestWithParam<unfinished_case> {};

// A check that ended with only its result so far, however it ended and
// whatever status that result holds, is not decided; its finished series
// go on the page, with no verdict of their own.
TEST_P(UnfinishedResult, IsNotDecidedAndShowsItsFinishedSeries)
{
    const harness::scratch_dir scratch("check-result");
    const std::string path = (scratch / "result.json").string();
    auto written = so_far();
    written.status = GetParam().written;
    std::string why;
    ASSERT_TRUE(lab::write_result_file(path, written, why)) << why;
    const auto got = lab::finished_check(path, GetParam().wait_status);
    EXPECT_FALSE(got.checked);
    EXPECT_EQ(got.result.status, lab::not_decided);
    EXPECT_FALSE(got.result.reason.empty());
    ASSERT_TRUE(got.so_far.has_value());
    EXPECT_EQ(got.so_far->series, written.series);
    const std::string section = lab::page_section(0, {"ann/chain_par.cpp", "ann"}, got);
    EXPECT_THAT(section, HasSubstr("<span class=\"undecided\">"));
    EXPECT_THAT(section, HasSubstr(usual_row));
    EXPECT_THAT(section, HasSubstr(extra_row));
    EXPECT_THAT(section, Not(HasSubstr("The fix")));
}

INSTANTIATE_TEST_SUITE_P(Endings, UnfinishedResult,
                         testing::Values(unfinished_case{"SaysHoldsAndEndedSo", lab::holds, W_EXITCODE(0, 0)},
                                         unfinished_case{"NotDecidedAndEndedSo", lab::not_decided, W_EXITCODE(3, 0)},
                                         unfinished_case{"FailedWriting", lab::not_decided, W_EXITCODE(100, 0)},
                                         unfinished_case{"Killed", lab::holds, SIGKILL}),
                         harness::row_name);

struct stopped_case {
    const char* name;
    std::string bytes;  // what the stopped check left as its result; "-" for nothing
    bool shown;         // its finished series go on the page
};

std::vector<stopped_case> stopped_cases()
{
    const std::string partial = lab::result_json(so_far());
    return {
        {"WithItsResultSoFar", partial, true},
        // Stopped after writing its verdict, before it ended: the stop's verdict still stands.
        {"WithAVerdictWritten", lab::result_json(wrong_fix()), true},
        {"CutShort", partial.substr(0, partial.size() / 2), false},
        {"WithNothing", "-", false},
    };
}

class StoppedCheck : public testing::TestWithParam<stopped_case> {};

// A check the grade stopped keeps the stop's verdict and reason, whatever
// it wrote; what it had finished is shown when it can be read.
TEST_P(StoppedCheck, KeepsTheStopsVerdictAndShowsWhatItFinished)
{
    const harness::scratch_dir scratch("check-result");
    const auto path = scratch / "result.json";
    if (GetParam().bytes != "-") {
        harness::write_file(path, GetParam().bytes);
    }
    const std::string reason = "not decided: the check was still running after 330 s, and was stopped";
    for (const auto status : {lab::not_decided, lab::does_not_hold}) {
        const auto got = lab::stopped_check(path.string(), status, reason);
        EXPECT_FALSE(got.checked);
        EXPECT_EQ(got.result.status, status);
        EXPECT_EQ(got.result.reason, reason);
        EXPECT_EQ(got.so_far.has_value(), GetParam().shown);
        const lab::submission handed_in{"ann/chain_par.cpp", "ann"};
        const std::string section = lab::page_section(0, handed_in, got);
        EXPECT_THAT(section, HasSubstr(std::string(lab::verdict_word(status)) + "</span>: " + reason));
        EXPECT_EQ(section.find(usual_row) != std::string::npos, GetParam().shown) << section;
        EXPECT_EQ(section.find("<pre>") != std::string::npos, GetParam().shown) << section;
        EXPECT_THAT(section, Not(HasSubstr("The fix")));
        EXPECT_THAT(lab::csv_row(handed_in, "chain_par", got), HasSubstr(lab::verdict_word(status)));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StoppedCheck, testing::ValuesIn(stopped_cases()), harness::row_name);

TEST(CheckReporters, ShowOneResultOnTheTerminalInTheCsvAndOnThePage)
{
    const auto result = wrong_fix();
    const std::string text = lab::terminal_text(result);
    // In the order the check says them: its name, the notes, the table with
    // a row per series, the details, then the verdict.
    const std::vector<std::string> in_order = {
        "Checking ann/chain_par.cpp: right when every line shows the right sum.",
        result.notes[0],
        "Running each build up to 10 times at each team size, for at most 3 s each:",
        "g++, libgomp" + std::string(17, ' ') + "2" + std::string(4, ' ') + "7/10",
        "clang++, libomp, TSan" + std::string(8, ' ') + "4" + std::string(4, ' ') + "7/10",
        "3-4  OMP_SCHEDULE=static,1\n",
        result.details[0],
        result.decided,
        "The fix does not hold: 3 of the 20 runs printed a wrong result; the detector reported a race in 2 runs.\n"};
    std::size_t at = 0;
    for (const auto& piece : in_order) {
        const auto found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "'" << piece << "' not after the one before it in:\n" << text;
        at = found + piece.size();
    }

    const lab::submission handed_in{"ann/chain_par.cpp", "ann"};
    const lab::graded got{result, true};
    EXPECT_EQ(lab::csv_row(handed_in, "chain_par", got),
              "ann/chain_par.cpp,chain_par,does-not-hold,the detector reported a data race at "
              "ann/chain_par.cpp:12\r\n");
    const std::string section = lab::page_section(2, handed_in, got);
    EXPECT_THAT(section, testing::StartsWith("<section id=\"file-3\">\n<h2>ann/chain_par.cpp</h2>\n"));
    EXPECT_THAT(section, HasSubstr("<span class=\"does-not-hold\">does-not-hold</span>: " + result.reason));
    // The report is the terminal's, its markup escaped.
    EXPECT_THAT(section, HasSubstr("&lt;b&gt;合計 = 41&lt;/b&gt;"));
    EXPECT_THAT(section, Not(HasSubstr("<b>")));
    EXPECT_THAT(section, HasSubstr("The fix does not hold: 3 of the 20 runs"));
    // A file that was never checked has its verdict and no report.
    const auto refused = lab::page_section(0, handed_in, lab::graded{{}, false});
    EXPECT_THAT(refused, Not(HasSubstr("<pre>")));
}

struct verdict_case {
    const char* name;
    lab::check_result result;
    const char* said;  // the verdict's opening words
};

lab::check_result with(lab::check_status status, void (*fill)(lab::check_result&))
{
    lab::check_result result = wrong_fix();
    result.faults.clear();
    result.status = status;
    fill(result);
    return result;
}

std::vector<verdict_case> verdict_cases()
{
    return {
        {"Holds", with(lab::holds, [](auto& r) { r.finished = "20 runs, 20 right"; }), "\nThe fix holds (20 runs"},
        {"HoldsButNotKept", with(lab::does_not_build, [](auto& r) { r.keep_failure = "cannot write passed.cpp"; }),
         "but the lab could not keep it: cannot write passed.cpp\n"},
        {"NotDecided",
         with(lab::not_decided,
              [](auto& r) {
                  r.missing = {"no run ended"};
                  r.machine = "the machine's load is high";
              }),
         "\nThe check is not decided: no run ended. Nothing went wrong"},
        {"DetectorFailed",
         with(lab::not_decided,
              [](auto& r) {
                  r.missing = {"the race detector failed"};
                  r.only_detector_failed = true;
              }),
         "\nThe check is not decided: the race detector failed on this file, and the g++ build's"},
        {"DoesNotBuild",
         with(lab::does_not_build,
              [](auto& r) {
                  r.built = false;
                  r.build_failures = {{"g++, libgomp", "ann/chain_par.cpp:3: error: expected ';'"}};
              }),
         "ann/chain_par.cpp does not build (g++, libgomp):\nann/chain_par.cpp:3: error"},
        {"LabFailure", with(lab::does_not_build, [](auto& r) { r.lab_failure = "cannot read ann/chain_par.cpp"; }),
         "cannot read ann/chain_par.cpp\n"},
    };
}

class Verdict : public testing::TestWithParam<verdict_case> {};

TEST_P(Verdict, IsWordedFromItsResult)
{
    const std::string text = lab::terminal_text(GetParam().result);
    EXPECT_THAT(text, HasSubstr(GetParam().said)) << text;
    // A check that built nothing shows no table.
    const bool ran = GetParam().result.built && GetParam().result.lab_failure.empty();
    EXPECT_EQ(text.find("Running each build") != std::string::npos, ran) << text;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Verdict, testing::ValuesIn(verdict_cases()), harness::row_name);

}  // namespace
