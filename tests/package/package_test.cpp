// The Windows zip as a learner gets it: unpacked into a folder whose name has
// Japanese and accented letters, it holds every program, the tour, the
// samples, the sources and the README, and the tour started from that folder
// finds the programs beside itself. Each run is made on a Japanese Windows
// (code page 932) and on a Western one (1252): Wine takes the code page from
// the locale of the program it starts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "programs.h"
#include "runs.h"
#include "scratch.h"
#include "text.h"
#include "wine.h"

namespace {

namespace fs = std::filesystem;
using harness::PrintTo;
using harness::read_file;
using testing::HasSubstr;
using testing::Not;

const char* const folder_name = "parallel-lessons-windows-x64";
const char* const wait_request = "Press Enter to close this window";
// A user's folders, as in C:\Users\山田 or C:\Users\José.
const char* const japanese_and_accented = "日本語 フォルダ/Café";

// The path by which a Windows program under Wine reaches a file of this machine.
std::string windows_path(const fs::path& path)
{
    std::string text = "Z:" + path.string();
    for (char& c : text) {
        c = c == '/' ? '\\' : c;
    }
    return text;
}

struct code_page {
    const char* name;
    const char* locale;  // the locale Wine is started in
};

const code_page code_pages[] = {{"japanese_932", "ja_JP.UTF-8"}, {"western_1252", "en_US.UTF-8"}};

// What the suite sets for its own runs, and a learner's tour.exe never sees.
const std::vector<std::string> suite_settings = {"COLLECTION_BIN_DIR",    "COLLECTION_LAUNCHER",
                                                 "COLLECTION_EXE_SUFFIX", "COLLECTION_TEXT_CHARSET",
                                                 "OMP_NUM_THREADS",       "OMP_CANCELLATION"};

class unpacked_zip : public testing::Test {
protected:
    void SetUp() override
    {
        // The Windows suite names the zip that the windows build made.
        const char* zip = std::getenv("COLLECTION_PACKAGE");
        if (zip == nullptr) {
            GTEST_SKIP() << "COLLECTION_PACKAGE names no zip: the Windows suite (scripts/test windows) checks it";
        }
        ASSERT_TRUE(fs::is_regular_file(zip)) << zip << " is missing: cmake --build --preset windows --target package";
        const fs::path into = scratch_ / japanese_and_accented;
        fs::create_directories(into);
        const std::string unpack = "cd '" + into.string() + "' && cmake -E tar xf '" + zip + "'";
        ASSERT_EQ(std::system(unpack.c_str()), 0) << unpack;
        folder_ = into / folder_name;
        // The tour is started from the folder, and finds the programs beside
        // itself, with nothing of the suite's settings.
        setenv("COLLECTION_BIN_DIR", folder_.string().c_str(), 1);
    }

    // How a learner starts tour.exe or a program from its folder.
    runner::run_options from_folder(const std::string& locale, std::vector<std::string> args) const
    {
        runner::run_options options;
        options.args = std::move(args);
        options.working_dir = folder_.string();
        options.env["LC_ALL"] = locale;
        options.raw = true;  // the tour prints UTF-8, with the line ends of Windows
        options.unset_env = suite_settings;
        options.timeout = std::chrono::minutes(5);
        return options;
    }

    // Runs `line` in cmd, from `dir`, as typed at its prompt: a batch file
    // holds it, so that its quotes reach cmd as they stand. Hands back what it
    // printed, in UTF-8.
    std::string in_cmd(const std::string& locale, const fs::path& dir, const std::string& lines) const
    {
        {
            std::ofstream batch(dir / "typed.bat", std::ios::binary);
            batch << "@echo off\r\n" << lines;
        }
        return runner::normalise(shell(locale, dir, "cmd /c typed.bat"));
    }

    // A Wine command started from `dir` by this machine's shell, its output as printed.
    static std::string shell(const std::string& locale, const fs::path& dir, const std::string& command)
    {
        std::string unset_words;
        for (const auto& name : suite_settings) {
            unset_words += "-u " + name + " ";
        }
        const std::string line =
            "cd '" + dir.string() + "' && env " + unset_words + "LC_ALL=" + locale + " wine " + command + " 2>&1";
        return harness::output_of(line);
    }

    harness::scratch_dir scratch_{"package-test"};
    fs::path folder_;
};

// The command lines the tour shows ("$ " and the line) and what it showed
// under each, in the order shown.
std::vector<std::pair<std::string, std::string>> shown_runs(const std::string& tour_output)
{
    std::vector<std::pair<std::string, std::string>> runs;
    for (const auto& line : runner::lines(tour_output)) {
        if (line.starts_with("$ ")) {
            runs.emplace_back(line.substr(2), "");
        } else if (!runs.empty() && line.starts_with("    ")) {
            runs.back().second += line.substr(4) + "\n";
        }
    }
    return runs;
}

TEST_F(unpacked_zip, HoldsEveryProgramItsSourceTheTourTheSamplesAndTheReadme)
{
    const std::string list = read_file(folder_ / "source" / "tour_sources.txt");
    for (const auto& entry : tour::programs()) {
        EXPECT_TRUE(fs::is_regular_file(folder_ / (std::string(entry.name) + ".exe"))) << entry.name;
        // Its source, where the list says, below source\ as in the tree.
        const std::regex line("(^|\n)" + std::string(entry.name) + " ([^\n]+)");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(list, found, line)) << entry.name << " is not in source/tour_sources.txt";
        EXPECT_TRUE(fs::is_regular_file(folder_ / "source" / found[2].str())) << found[2].str();
    }
    for (const char* file : {"tour.exe", "README.txt", "sample.wav", "sample.bmp"}) {
        EXPECT_TRUE(fs::is_regular_file(folder_ / file)) << file;
    }
    EXPECT_EQ(read_file(folder_ / "sample.wav").substr(0, 4), "RIFF");
    EXPECT_EQ(read_file(folder_ / "sample.bmp").substr(0, 2), "BM");
    const std::string readme = read_file(folder_ / "README.txt");
    EXPECT_THAT(readme, HasSubstr("set OMP_NUM_THREADS=4"));
    EXPECT_THAT(readme, HasSubstr("$env:OMP_NUM_THREADS"));
    EXPECT_THAT(readme, HasSubstr("tour.exe"));
    // Notepad reads it as UTF-8 by its byte-order mark on every Windows.
    EXPECT_EQ(readme.substr(0, 3), "\xEF\xBB\xBF");
    // Every line ends as Notepad expects: CR LF, never LF alone.
    EXPECT_EQ(harness::count_of(readme, "\n"), harness::count_of(readme, "\r\n"));
    EXPECT_GT(harness::count_of(readme, "\r\n"), 0);
}

// The README's example of a log written to a file holds the Japanese it
// says: the exact code page 932 bytes.
TEST_F(unpacked_zip, TheReadmesLogExampleHoldsJapanese)
{
    const std::string example = "split_three_blocks.exe > out.txt";
    EXPECT_THAT(read_file(folder_ / "README.txt"), HasSubstr(example));
    in_cmd("ja_JP.UTF-8", folder_, example + "\r\n");
    // スレッド数 in code page 932.
    EXPECT_THAT(read_file(folder_ / "out.txt"), HasSubstr("\x83\x58\x83\x8c\x83\x62\x83\x68\x90\x94"));
}

// README.txt's command rebuilds a program from source\ with MinGW-w64's g++
// (here the cross compiler of this machine, from the unpacked folder, as
// g++ is run there on Windows): with everything it includes and links in
// the zip, and the flags it needs in its response file. The program it
// makes prints what the shipped one prints, byte for byte, and needs no DLL
// of MinGW.
TEST_F(unpacked_zip, AProgramRebuiltFromSourceByTheReadmesCommandPrintsWhatTheShippedOnePrints)
{
    EXPECT_THAT(read_file(folder_ / "README.txt"),
                HasSubstr("g++ @source\\rebuild\\voicecut_vec.txt -o voicecut_vec.exe"));
    fs::create_directories(folder_ / "rebuilt");
    // Threads started by hand, and the sound code with its Japanese texts.
    for (const char* program : {"greet_os_threads", "voicecut_vec"}) {
        SCOPED_TRACE(program);
        const std::string name = program;
        // Its temporaries go with the test's folder, also when the test is stopped.
        const std::string compile = "cd '" + folder_.string() + "' && TMPDIR='" + (folder_ / "rebuilt").string() +
                                    "' x86_64-w64-mingw32-g++-posix @source/rebuild/" + name + ".txt -o rebuilt/" +
                                    name + ".exe 2>&1";
        ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
        const std::string args = name == "voicecut_vec" ? " sample.wav out.wav" : "";
        in_cmd("ja_JP.UTF-8", folder_,
               name + ".exe" + args + " > shipped.txt 2>&1\r\nrebuilt\\" + name + ".exe" + args +
                   " > rebuilt.txt 2>&1\r\n");
        // The cycle count changes from run to run.
        const std::regex count("counter= [0-9]+");
        const std::string shipped = std::regex_replace(read_file(folder_ / "shipped.txt"), count, "counter= N");
        EXPECT_FALSE(shipped.empty());
        EXPECT_EQ(std::regex_replace(read_file(folder_ / "rebuilt.txt"), count, "counter= N"), shipped);
    }
}

class on_each_code_page : public unpacked_zip, public testing::WithParamInterface<code_page> {};

TEST_P(on_each_code_page, TheTourFindsEveryProgramInAFolderOfJapaneseAndAccentedLetters)
{
    const auto run = harness::run_program("tour", from_folder(GetParam().locale, {"--subsystem", "begin", "--plain"}));
    const std::string out = runner::unix_line_ends(run.out);
    EXPECT_EQ(run.status, 0) << out << run.err;
    EXPECT_THAT(out, HasSubstr("$ mode_banner.exe\n    OpenMP mode!\n  [status 0]\n"));
    EXPECT_THAT(out, HasSubstr("-- local_copies_threads --"));
    EXPECT_THAT(out, Not(HasSubstr("is missing")));
    EXPECT_THAT(out, Not(HasSubstr(wait_request)));  // its output is not a console
    EXPECT_THAT(out, HasSubstr("The tour is over."));
}

// TEMP under the user's profile, as C:\Users\山田\AppData\Local\Temp is: the
// sound and image sections write their samples there and hand their paths to
// the programs, which take them in the system's code page. Each code page
// spells one of these names and not the other (the tour hands the programs
// the long name), and neither spells the first (it hands them the short one).
TEST_P(on_each_code_page, TheSoundAndImageSectionsWorkWithATempOfJapaneseAndAccentedLetters)
{
    for (const char* temp_name : {"tmp 日本語 Café", "tmp Café", "tmp 日本語"}) {
        const fs::path temp = scratch_ / temp_name;
        fs::create_directories(temp);
        const std::string set_temp = "set TEMP=" + windows_path(temp) + "&& set TMP=" + windows_path(temp) + "&& ";
        for (const char* section : {"sound", "image"}) {
            SCOPED_TRACE(std::string(temp_name) + ", " + section);
            // Set through cmd: Wine takes TEMP from its own settings, not from this machine's environment.
            const std::string out = runner::unix_line_ends(
                shell(GetParam().locale, folder_,
                      "cmd /c '" + set_temp + "tour.exe --plain --no-viewer --subsystem " + section + "'"));
            EXPECT_THAT(out, HasSubstr("The tour is over.")) << out;
            EXPECT_THAT(out, Not(HasSubstr("could not"))) << out;
            EXPECT_THAT(out, Not(HasSubstr("!!"))) << out;
            const auto runs = shown_runs(out);
            ASSERT_FALSE(runs.empty()) << out;
            for (const auto& [line, output] : runs) {
                // One separator, Windows's.
                EXPECT_THAT(line, Not(HasSubstr("/"))) << line;
            }
            // The sample files stay beside the programs, in a folder whose long
            // name neither code page spells: the programs are given its short one.
            EXPECT_THAT(out, HasSubstr("The sample files stay there after the tour")) << out;
            EXPECT_THAT(out, HasSubstr("the programs cannot take in a file name")) << out;
            EXPECT_TRUE(fs::is_empty(temp)) << "the tour left files in " << temp;
            if (std::string(temp_name) != "tmp 日本語 Café") {
                continue;
            }
            // Typed into cmd after the tour, each line shown does what it did in the tour.
            std::string typed;
            for (std::size_t n = 0; n < runs.size(); ++n) {
                typed += runs[n].first + "\r\necho ==== " + std::to_string(n) + " status %errorlevel%\r\n";
            }
            const std::string again = in_cmd(GetParam().locale, folder_, typed);
            for (std::size_t n = 0; n < runs.size(); ++n) {
                EXPECT_THAT(again, HasSubstr("==== " + std::to_string(n) + " status 0\n")) << runs[n].first << again;
            }
            EXPECT_THAT(again, Not(HasSubstr("失敗"))) << again;
            EXPECT_THAT(again, Not(HasSubstr("エラー"))) << again;
        }
    }
}

// Where neither the zip's folder nor the user's can take the sample files,
// they go to a scratch folder; a TEMP that cannot be written in is named, and
// the next folder (PUBLIC, here one of the test's own) is used.
TEST_P(on_each_code_page, WhereNoFolderCanBeWrittenTheSamplesGoToTheNextTemporaryFolder)
{
    const fs::path profile = scratch_ / "profile 田中 Café";
    const fs::path public_folder = scratch_ / "public";
    fs::create_directories(profile);
    fs::create_directories(public_folder);
    std::ofstream(folder_ / "tour-files") << "not a folder\n";
    std::ofstream(profile / "parallel-lessons-tour-files") << "not a folder\n";
    const std::string settings = "set USERPROFILE=" + windows_path(profile) +
                                 "&& set PUBLIC=" + windows_path(public_folder) +
                                 "&& set TEMP=" + windows_path(scratch_ / "no temp") +
                                 "&& set TMP=" + windows_path(scratch_ / "no temp") + "&& ";
    const std::string out = runner::unix_line_ends(
        shell(GetParam().locale, folder_, "cmd /c '" + settings + "tour.exe --plain --no-viewer --subsystem sound'"));
    EXPECT_THAT(out, HasSubstr("The tour is over.")) << out;
    EXPECT_THAT(out, Not(HasSubstr("!!"))) << out;
    EXPECT_THAT(out, HasSubstr("(The tour cannot write its sample files into ")) << out;
    EXPECT_THAT(out, HasSubstr("no temp\\ cannot be written in, so the tour's sample files go to " +
                               windows_path(public_folder)))
        << out;
    EXPECT_THAT(out, HasSubstr("a scratch folder that the tour removes at its end")) << out;
    EXPECT_TRUE(fs::is_empty(public_folder)) << "the tour left files in " << public_folder;
}

// Each command line the tour shows, typed into cmd in the folder, runs the
// program as the tour ran it.
TEST_P(on_each_code_page, TheShownCommandLinesRunInCmd)
{
    const std::regex posix_setting("^[A-Za-z_][A-Za-z0-9_]*=");
    for (const char* program : {"split_three_blocks", "cancel_search"}) {
        SCOPED_TRACE(program);
        const auto run = harness::run_program(
            "tour", from_folder(GetParam().locale, {"--program", program, "--threads", "3", "--plain"}));
        const std::string out = runner::unix_line_ends(run.out);
        ASSERT_EQ(run.status, 0) << out << run.err;
        const auto runs = shown_runs(out);
        ASSERT_FALSE(runs.empty()) << out;
        std::string typed;
        for (std::size_t n = 0; n < runs.size(); ++n) {
            const std::string& line = runs[n].first;
            EXPECT_FALSE(std::regex_search(line, posix_setting)) << "a POSIX shell's line: " << line;
            EXPECT_THAT(line, Not(HasSubstr("env -u")));
            EXPECT_THAT(line, HasSubstr("set \"OMP_NUM_THREADS=3\" && "));
            typed += "echo ==== " + std::to_string(n) + "\r\n" + line + "\r\n";
        }
        const std::string in_cmd_out = in_cmd(GetParam().locale, folder_, typed);
        for (std::size_t n = 0; n < runs.size(); ++n) {
            const std::string marker = "==== " + std::to_string(n) + "\n";
            const auto from = in_cmd_out.find(marker);
            ASSERT_NE(from, std::string::npos) << in_cmd_out;
            const auto start = from + marker.size();
            const auto end = in_cmd_out.find("==== ", start);
            const std::string printed = in_cmd_out.substr(start, end == std::string::npos ? end : end - start);
            if (std::string(program) == "split_three_blocks") {
                // Which thread takes which section varies; the team of three does not.
                EXPECT_EQ(harness::count_of(printed, "スレッド数=3"), 3) << printed;
            } else {
                // Its output is the same every time, with the setting and without it,
                // but for how many numbers the team looked at before the cancel took.
                const std::regex looked("looked at [0-9]+ of");
                EXPECT_EQ(std::regex_replace(printed, looked, "looked at N of"),
                          std::regex_replace(runs[n].second, looked, "looked at N of"))
                    << runs[n].first;
            }
        }
    }
}

// The page takes each program's source from source\ beside tour.exe: the
// copy there is the one shown, whether or not the tree it was built from is
// still on the machine. The page's own name is one that neither code page
// spells whole.
TEST_P(on_each_code_page, ThePageShowsTheSourcesOfTheUnpackedZip)
{
    const fs::path source = folder_ / "source" / "begin" / "mode_banner" / "mode_banner.cpp";
    ASSERT_TRUE(fs::is_regular_file(source));
    std::ofstream(source, std::ios::app) << "// as read from the unpacked zip\n";
    const auto run = harness::run_program(
        "tour", from_folder(GetParam().locale, {"--program", "mode_banner", "--html", "ページ Café.html"}));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string page = read_file(folder_ / "ページ Café.html");
    EXPECT_THAT(page, HasSubstr("as read from the unpacked zip"));
    EXPECT_THAT(page, HasSubstr("OpenMP mode!"));
}

// The page of tour.exe speaks of tour.exe and of the Windows build: no
// command of the Linux scripts, and the race lab's exercise named with where
// it runs.
TEST_P(on_each_code_page, ThePageSpeaksOfTourExeAndTheWindowsBuild)
{
    const auto run = harness::run_program(
        "tour", from_folder(GetParam().locale, {"--program", "split_three_blocks", "--html", "page.html"}));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string page = read_file(folder_ / "page.html");
    EXPECT_THAT(page, Not(HasSubstr("scripts/")));
    EXPECT_THAT(page, HasSubstr("<code>sections_race</code>"));
    EXPECT_THAT(page, HasSubstr("the race lab is not part of the Windows build"));
    EXPECT_THAT(page, HasSubstr("the Windows build does not have"));
}

// Alone in its folder, as when it is taken out of the zip by itself.
TEST_P(on_each_code_page, TheTourAloneSaysWhichFilesOfTheZipAreMissing)
{
    const fs::path lone = scratch_ / japanese_and_accented / "lone";
    fs::create_directories(lone);
    fs::copy_file(folder_ / "tour.exe", lone / "tour.exe");
    setenv("COLLECTION_BIN_DIR", lone.string().c_str(), 1);
    auto options = from_folder(GetParam().locale, {"--subsystem", "begin", "--plain"});
    options.working_dir = lone.string();
    const auto run = harness::run_program("tour", options);
    const std::string out = runner::unix_line_ends(run.out);
    // It ran nothing: that is no tour that went well.
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_THAT(out, HasSubstr("No program was run"));
    EXPECT_THAT(out, HasSubstr("of the zip are missing"));
    EXPECT_THAT(out, HasSubstr(" mode_banner.exe"));
    EXPECT_THAT(out, HasSubstr(" voicecut_vec.exe"));
    EXPECT_THAT(out, HasSubstr("Unpack the whole zip"));
    EXPECT_THAT(out, Not(HasSubstr("built yet")));
    EXPECT_THAT(out, HasSubstr(" programs is in this folder, so the tour skips them)"));

    options.args = {"--list"};
    const auto list = harness::run_program("tour", options);
    EXPECT_EQ(list.status, 0);
    EXPECT_THAT(list.out, HasSubstr("(not in this folder)"));
    EXPECT_THAT(list.out, Not(HasSubstr("built yet")));

    options.args = {"--help"};
    const auto help = harness::run_program("tour", options);
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, Not(HasSubstr("scripts/")));
    EXPECT_THAT(help.out, HasSubstr("unpack the whole zip"));
}

// Unpacked deep down, where a program's path is longer than Windows starts:
// the tour says so and what to do, before it starts anything.
TEST_P(on_each_code_page, TheTourInAFolderTooDeepSaysWhatToDo)
{
    const fs::path deep = scratch_ / japanese_and_accented / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(deep);
    for (const char* file : {"tour.exe", "mode_banner.exe"}) {
        fs::copy_file(folder_ / file, deep / file);
    }
    setenv("COLLECTION_BIN_DIR", deep.string().c_str(), 1);
    auto options = from_folder(GetParam().locale, {"--program", "mode_banner", "--plain"});
    options.working_dir = deep.string();
    const auto run = harness::run_program("tour", options);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("characters long, and Windows starts no program whose path has more than 259"));
    EXPECT_THAT(run.err, HasSubstr("Move the folder nearer to the top of the drive"));
    EXPECT_THAT(run.out, Not(HasSubstr("$ "))) << "nothing was started";
}

// Double-clicked, a program has a console of its own, which closes as it
// ends: then it waits for Enter. The layer takes COLLECTION_ALONE_IN_CONSOLE=1
// for "alone in its console".
TEST_P(on_each_code_page, AProgramAloneInItsConsoleWaitsForEnterAtItsEnd)
{
    auto options = from_folder(GetParam().locale, {});
    options.env["COLLECTION_ALONE_IN_CONSOLE"] = "1";
    {
        harness::child program("mode_banner", options);
        ASSERT_TRUE(program.wait_for_output(wait_request, std::chrono::minutes(2))) << program.output_so_far();
        const std::string shown = program.output_so_far();
        EXPECT_LT(shown.find("OpenMP mode!"), shown.find(wait_request)) << "its output comes first";
        // Without Enter it does not end.
        EXPECT_TRUE(program.finish(std::chrono::seconds(2)).timed_out);
    }
    {
        harness::child program("mode_banner", options);
        ASSERT_TRUE(program.wait_for_output(wait_request, std::chrono::minutes(2)));
        program.send("\r\n");
        const auto run = program.finish(std::chrono::minutes(2));
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 0) << "its own status stays";
    }
    // The tour waits once, at its end; the programs it starts have consoles
    // of none, and do not wait.
    options.args = {"--program", "mode_banner", "--plain"};
    options.input = "\r\n";
    const auto tour = harness::run_program("tour", options);
    const std::string out = runner::unix_line_ends(tour.out);
    EXPECT_EQ(tour.status, 0) << out;
    EXPECT_EQ(harness::count_of(out, wait_request), 1) << out;
    EXPECT_LT(out.find("The tour is over."), out.find(wait_request)) << out;
}

// A user's folder of Japanese and accented letters, as C:\Users\田中 Café: a
// file chosen there in the file-open dialog reaches the program as a path it
// opens (the short name where the code page lacks letters of the long one),
// on either code page. tests/fixtures/dialog_choice.cpp drives the dialog.
class user_folder : public testing::TestWithParam<code_page> {};

TEST_P(user_folder, TheFileDialogHandsTheProgramAPathItOpens)
{
    if (!harness::under_wine()) {
        GTEST_SKIP() << "the dialog is the one of Windows: the Windows suite drives it";
    }
    const harness::scratch_dir scratch{"dialog-test"};
    const fs::path folder = scratch / "田中 Café";
    fs::create_directories(folder);
    std::ofstream(folder / "flower Café.bmp", std::ios::binary) << "BM";
    runner::run_options options;
    options.env["LC_ALL"] = GetParam().locale;
    options.env["DIALOG_CHOICE"] = windows_path(folder / "flower Café.bmp");
    options.timeout = std::chrono::minutes(2);
    const auto run = harness::run_program("dialog_choice", options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("opened BM"));
}

INSTANTIATE_TEST_SUITE_P(dialog, user_folder, testing::ValuesIn(code_pages),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(zip, on_each_code_page, testing::ValuesIn(code_pages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
