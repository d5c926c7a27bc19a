// Grading a class and handing in: a folder of files as a class hands them in
// (right, wrong, not building, looping, printing without end, crashing, and
// one learner's unpacked hand-in archive), graded once into a CSV and a page;
// the command lines the grader and the packer refuse; the archive as tar reads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "grade.h"
#include "pack.h"
#include "runs.h"
#include "sandbox.h"
#include "scratch.h"
#include "text.h"
#include "wine.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

const std::string source_dir = COLLECTION_SOURCE_DIR;

using harness::read_file;

runner::run_result lab(const fs::path& root, std::vector<std::string> args)
{
    runner::run_options options;
    options.args = std::move(args);
    options.env["LAB_ROOT"] = root.string();
    options.env["LAB_CALLER_DIR"] = root.string();  // as scripts/lab names the caller's folder
    options.timeout = std::chrono::minutes(10);
    // The lab is a tool of our own: it prints UTF-8 under every build, also
    // where the programs print Shift_JIS, so its bytes are taken as they are.
    options.raw = true;
    return harness::run_program("lab", options);
}

// Unpacks an archive with the system's tar, as a teacher would.
bool untar(const fs::path& archive, const fs::path& into)
{
    fs::create_directories(into);
    const std::string command = "tar -xf '" + archive.string() + "' -C '" + into.string() + "'";
    return std::system(command.c_str()) == 0;
}

// The CSV's rows after the header, by submission: verdict and reason. The
// fields the grader writes here hold no line break, so a row is a line.
struct row {
    std::string exercise, verdict, reason;
};

std::vector<std::string> csv_fields(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t n = 0; n < line.size(); ++n) {
        const char c = line[n];
        if (quoted && c == '"' && n + 1 < line.size() && line[n + 1] == '"') {
            fields.back() += '"';
            ++n;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

struct graded_case {
    const char* file;
    const char* verdict;
    const char* reason;  // a piece of the reason
};

// The class as handed in, and what each file is graded.
const std::vector<graded_case> class_cases = {
    {"crashing.cpp", "does-not-hold", ""},
    // A loop that prints nothing cannot be told from a slow right fix: not decided, and why.
    {"looping.cpp", "undecided", "before its time limit"},
    {"not_building.cpp", "does-not-build", "not_building.cpp:9:"},
    // Stopped at every run's time limit, still printing: said so.
    {"printing/chain_par.cpp", "does-not-hold", "it prints without end"},
    {"right.cpp", "holds", "right"},
    // Refused by the detector's report or by a wrong result, whichever a busy
    // machine lets come first within the one-second budget.
    {"wrong.cpp", "does-not-hold", ""},
    {"yamada/chain_par.cpp", "holds", "right"},
};

class Teacher : public testing::Test {
protected:
    void SetUp() override
    {
        if (harness::under_wine()) {
            GTEST_SKIP() << "the lab runs on this machine only; the Windows build has no lab";
        }
    }
    harness::scratch_dir root_{"grade-test"};
};

// One test for the whole class, its cases a table checked in turn: grading
// the class is the slow part, and ctest would grade it again for every test.
TEST_F(Teacher, GradesAClassIntoTheCsvAndThePage)
{
    const fs::path root = root_.path();
    const fs::path handed_in = root / "class";
    fs::copy(source_dir + "/tests/lab/grade_fixtures", handed_in, fs::copy_options::recursive);
    // One learner hands in through the lab: the guarded form, packed, unpacked.
    const fs::path learner = root / "yamada";
    ASSERT_EQ(lab(learner, {"start", "chain_par"}).status, 0);
    fs::copy_file(source_dir + "/unparallel/chain_copy/chain_copy.cpp", learner / "lab/chain_par/chain_par.cpp",
                  fs::copy_options::overwrite_existing);
    const auto packed = lab(learner, {"pack", "--name", "yamada", "--out", (root / "yamada.tar").string()});
    ASSERT_EQ(packed.status, 0) << packed.err;
    ASSERT_TRUE(untar(root / "yamada.tar", handed_in));
    // And one handed in another exercise only.
    fs::create_directories(handed_in / "kato");
    std::ofstream(handed_in / "kato/loop_pair_3.cpp") << "int main() { return 0; }\n";

    std::vector<std::string> args = {"grade", "chain_par", "class", "--csv", "grades.csv", "--html", "grades.html"};
    args.insert(args.end(), {"--jobs", "2", "--threads", "2", "--threads", "4", "--repeat", "2", "--budget", "1"});
    // The verdicts are the same without a sandbox, where a machine cannot make one
    // (sandbox_test tests what it guards).
    if (std::string why; !lab::sandbox_available(why)) {
        args.push_back("--no-sandbox");
    }
    // The checks take their places from a queue of the test's own, as many
    // as --jobs: each job's place is taken before it starts and given back
    // when it ends.
    setenv("LAB_QUEUE_DIR", (root / "queue").c_str(), 1);
    setenv("LAB_QUEUE_PLACES", "2", 1);
    const auto graded = lab(root, args);
    unsetenv("LAB_QUEUE_PLACES");
    unsetenv("LAB_QUEUE_DIR");
    EXPECT_EQ(graded.status, 0) << graded.out << graded.err;
    EXPECT_THAT(graded.out, testing::Not(HasSubstr("The queue of checks cannot be used")));
    EXPECT_TRUE(fs::exists(root / "queue/place-0") && fs::exists(root / "queue/place-1"));
    EXPECT_FALSE(fs::exists(root / "queue/place-2"));
    EXPECT_THAT(graded.out, HasSubstr("[7/7] "));
    EXPECT_THAT(graded.out, HasSubstr("No chain_par.cpp in these folders, so not graded: kato."));

    std::istringstream csv(read_file(root / "grades.csv"));
    std::string header;
    std::getline(csv, header);
    EXPECT_EQ(header, "submission,exercise,verdict,reason\r");
    std::map<std::string, std::vector<std::string>> rows;
    for (std::string line; std::getline(csv, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto fields = csv_fields(line);
        EXPECT_EQ(fields.size(), 4u) << line;
        EXPECT_EQ(rows.count(fields[0]), 0u) << fields[0] << " has two rows";
        rows[fields[0]] = fields;
    }
    EXPECT_EQ(rows.size(), class_cases.size());
    const std::string page = read_file(root / "grades.html");
    for (std::size_t n = 0; n < class_cases.size(); ++n) {
        const auto& expected = class_cases[n];
        SCOPED_TRACE(expected.file);
        ASSERT_EQ(rows.count(expected.file), 1u) << "no row";
        const auto& fields = rows[expected.file];
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[1], "chain_par");
        EXPECT_EQ(fields[2], expected.verdict);
        EXPECT_FALSE(fields[3].empty());
        EXPECT_THAT(fields[3], HasSubstr(expected.reason));
        // On the page in the same order, linked to its own section.
        const std::string anchor = "file-" + std::to_string(n + 1);
        EXPECT_THAT(page, HasSubstr("<a href=\"#" + anchor + "\">" + expected.file + "</a>"));
        EXPECT_THAT(page, HasSubstr("<section id=\"" + anchor + "\">\n<h2>" + std::string(expected.file) + "</h2>"));
    }
    EXPECT_THAT(page, StartsWith("<!DOCTYPE html>"));
    EXPECT_THAT(page, testing::Not(HasSubstr("<script")));
    EXPECT_THAT(page, testing::Not(HasSubstr("src=")));
    // Each file's report: the check's table and its verdict.
    EXPECT_THAT(page, HasSubstr("The fix holds"));
    EXPECT_THAT(page, HasSubstr("The fix does not hold"));
    // Where the detector's report decided, the page shows that report.
    if (rows["wrong.cpp"].size() == 4 && rows["wrong.cpp"][3].find("wrong.cpp:") != std::string::npos) {
        EXPECT_THAT(page, HasSubstr("The detector's first report"));
    }
}

struct refused_case {
    const char* label;
    std::vector<std::string> args;  // after "grade"; DIR is "class", a folder of one file
    const char* message;
};

void PrintTo(const refused_case& shown, std::ostream* out)
{
    *out << shown.label;
}

class GradeRefuses : public Teacher, public testing::WithParamInterface<refused_case> {};

TEST_P(GradeRefuses, ABadCommandLineOrFolderWithStatus2AndWritesNothing)
{
    const auto& root = root_;
    fs::create_directories(root / "class");
    fs::create_directories(root / "empty");
    fs::copy_file(source_dir + "/tests/lab/grade_fixtures/right.cpp", root / "class/ann.cpp");
    std::vector<std::string> args = {"grade"};
    for (const auto& arg : GetParam().args) {
        args.push_back(arg == "class" || arg == "empty" || arg == "missing" ? (root / arg).string() : arg);
    }
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, args.size())),
                {"--csv", (root / "out.csv").string()});
    const auto refused = lab(root.path(), args);
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_THAT(refused.err, HasSubstr(GetParam().message));
    EXPECT_FALSE(fs::exists(root / "out.csv"));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, GradeRefuses,
    testing::Values(refused_case{"no_folder", {"chain_par"}, "folder"},
                    refused_case{"missing_folder", {"chain_par", "missing"}, "is not a folder"},
                    refused_case{"empty_folder", {"chain_par", "empty"}, "holds no file to grade"},
                    refused_case{"unknown_exercise", {"no_such_race", "class"}, "no exercise is called"},
                    refused_case{"bad_jobs", {"chain_par", "class", "--jobs", "0"}, "--jobs takes"},
                    refused_case{"jobs_without_value", {"chain_par", "class", "--jobs"}, "needs a value"},
                    refused_case{"unknown_option", {"chain_par", "class", "--fast"}, "unknown option"}),
    [](const testing::TestParamInfo<refused_case>& info) { return std::string(info.param.label); });

struct csv_case {
    const char* label;
    const char* text;
    const char* field;
};

void PrintTo(const csv_case& shown, std::ostream* out)
{
    *out << shown.label;
}

class CsvField : public testing::TestWithParam<csv_case> {};

TEST_P(CsvField, IsQuotedOnlyWhenItMustBe)
{
    EXPECT_EQ(lab::csv_field(GetParam().text), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Texts, CsvField,
                         testing::Values(csv_case{"plain", "wrong.cpp:22", "wrong.cpp:22"}, csv_case{"empty", "", ""},
                                         csv_case{"comma", "a, b", "\"a, b\""},
                                         csv_case{"quote", "say \"x\"", "\"say \"\"x\"\"\""},
                                         csv_case{"line_break", "a\nb", "\"a\nb\""},
                                         csv_case{"edge_space", " a", "\" a\""},
                                         csv_case{"japanese", "山田/chain_par.cpp", "山田/chain_par.cpp"},
                                         // What a spreadsheet would take for a formula, defused.
                                         csv_case{"formula", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
                                         csv_case{"plus", "+1", "'+1"}, csv_case{"minus", "-1", "'-1"},
                                         csv_case{"at", "@SUM(A1)", "'@SUM(A1)"}),
                         [](const testing::TestParamInfo<csv_case>& info) { return std::string(info.param.label); });

class Pack : public Teacher {};

TEST_F(Pack, TheArchiveHoldsTheStartedFilesAndTheirLastVerdicts)
{
    const fs::path root = root_.path();
    ASSERT_EQ(lab(root, {"start", "chain_par"}).status, 0);
    ASSERT_EQ(lab(root, {"start", "loop_pair_3"}).status, 0);
    // chain_par as its last passing check left it; loop_pair_3 edited since its check passed.
    fs::create_directories(root / "build/lab/chain_par");
    fs::create_directories(root / "build/lab/loop_pair_3");
    fs::copy_file(root / "lab/chain_par/chain_par.cpp", root / "build/lab/chain_par/passed.cpp");
    std::ofstream(root / "build/lab/loop_pair_3/passed.cpp") << "// an earlier version\n";
    // A Japanese name as long as a folder name may be: 33 characters of 3 bytes.
    std::string learner;
    for (int n = 0; n < 33; ++n) {
        learner += "山";
    }
    const auto packed = lab(root, {"pack", "--name", learner});
    ASSERT_EQ(packed.status, 0) << packed.err;
    ASSERT_TRUE(fs::exists(root / (learner + ".tar"))) << packed.out;
    ASSERT_TRUE(untar(root / (learner + ".tar"), root / "collected"));
    const fs::path folder = root / "collected" / learner;
    EXPECT_EQ(read_file(folder / "chain_par.cpp"), read_file(root / "lab/chain_par/chain_par.cpp"));
    EXPECT_EQ(read_file(folder / "loop_pair_3.cpp"), read_file(root / "lab/loop_pair_3/loop_pair_3.cpp"));
    EXPECT_EQ(read_file(folder / "verdicts.csv"), "exercise,verdict\r\nloop_pair_3,not-passed\r\nchain_par,passed\r\n");
    EXPECT_FALSE(fs::exists(folder / "extremes_race.cpp"));
}

struct pack_refused_case {
    const char* label;
    std::vector<std::string> args;  // after "pack"
    const char* message;
};

void PrintTo(const pack_refused_case& shown, std::ostream* out)
{
    *out << shown.label;
}

class PackRefuses : public Pack, public testing::WithParamInterface<pack_refused_case> {};

TEST_P(PackRefuses, WithStatus2AndWritesNoArchive)
{
    ASSERT_EQ(lab(root_.path(), {"start", "chain_par"}).status, 0);
    std::vector<std::string> args = {"pack"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const auto refused = lab(root_.path(), args);
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_THAT(refused.err, HasSubstr(GetParam().message));
    for (const auto& item : fs::directory_iterator(root_.path())) {
        EXPECT_NE(item.path().extension(), ".tar") << item.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, PackRefuses,
    testing::Values(pack_refused_case{"no_name", {}, "--name"},
                    pack_refused_case{"name_without_value", {"--name"}, "needs a value"},
                    pack_refused_case{"slash", {"--name", "a/b"}, "cannot name a folder"},
                    pack_refused_case{"dot_dot", {"--name", ".."}, "cannot name a folder"},
                    pack_refused_case{"colon", {"--name", "c:x"}, "cannot name a folder"},
                    pack_refused_case{"too_long", {"--name", std::string(100, 'a')}, "cannot name a folder"},
                    pack_refused_case{"unknown_option", {"--name", "ann", "--zip"}, "unknown option"}),
    [](const testing::TestParamInfo<pack_refused_case>& info) { return std::string(info.param.label); });

TEST_F(Pack, NothingStartedIsNothingToPack)
{
    const auto refused = lab(root_.path(), {"pack", "--name", "ann"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("Nothing to pack"));
    EXPECT_FALSE(fs::exists(root_ / "ann.tar"));
}

}  // namespace
