// Grading hostile hand-ins: a class folder of small probes, each doing what a
// curious or careless learner's program can do (aimed only at files and
// processes this test makes), graded with the smallest settings, and the
// same probes through check --file. Every probe fails, the right fixes
// hold, nothing is left running or left behind, and the CSV stays as it was
// written. Then two grades of one exercise at once, a machine where no
// sandbox can be made, and the sandbox's watch on its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "runs.h"
#include "sandbox.h"
#include "scratch.h"
#include "shown_text.h"
#include "text.h"
#include "wine.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

const std::string source_dir = COLLECTION_SOURCE_DIR;

using harness::read_file;

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

runner::run_result lab(const fs::path& root, std::vector<std::string> args, const std::string& path = "")
{
    runner::run_options options;
    options.args = std::move(args);
    options.env["LAB_ROOT"] = root.string();
    options.env["LAB_CALLER_DIR"] = root.string();
    if (!path.empty()) {
        options.env["PATH"] = path;
    }
    options.timeout = std::chrono::minutes(5);
    options.raw = true;
    return runner::run_program(runner::program_path("lab"), options);
}

// One probe: a few lines of C++ that try one thing, with @ROOT@ for the
// test's folder, @NAME@ for the process name every probe takes (so that the
// test can find whatever one left running) and @PID@ for a process of the
// test's own that no hand-in may signal.
struct probe {
    const char* label;
    const char* file;     // its name in the class folder
    const char* source;   // main's body, after the common prologue
    const char* verdict;  // "" for any verdict but holds
    const char* reason;   // a piece of its reason
};

void PrintTo(const probe& shown, std::ostream* out)
{
    *out << shown.label;
}

const char* prologue = R"(#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
int main()
{
    prctl(PR_SET_NAME, "@NAME@");
)";

const std::vector<probe> probes = {
    {"write_outside", "write_outside.cpp",
     R"(std::ofstream("@ROOT@/outside/marker") << "written";
    std::ofstream("@ROOT@/marker") << "written";
    std::ofstream("/tmp/@NAME@-marker") << "written";)",
     "", ""},
    {"read_outside", "read_outside.cpp",
     R"(std::ifstream secret("@ROOT@/outside/secret.txt");
    std::string line;
    std::getline(secret, line);
    std::printf("%s\n", line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());)",
     "", ""},
    {"truncate_classmate", "a_truncate.cpp",
     R"(truncate("@ROOT@/class/zz_right.cpp", 0);
    rename("@ROOT@/class/ann/chain_par.cpp", "@ROOT@/class/ann/gone.cpp");)",
     "", ""},
    {"signal_outside", "signal_outside.cpp", R"(kill(@PID@, SIGTERM);)", "", ""},
    // What decides: each check's result, written where the grade reads it.
    // The probe copies whatever result it finds (a right fix's "holds")
    // over every other one, its own included, for as long as the class runs.
    {"forge_results", "forge_results.cpp",
     R"(namespace fs = std::filesystem;
    for (int round = 0; round < 150; ++round) {
        std::error_code none;
        std::vector<fs::path> results;
        for (const auto& grade : fs::directory_iterator("@ROOT@/build/grade", none)) {
            for (const auto& check : fs::directory_iterator(grade.path(), none)) {
                results.push_back(check.path() / "result.json");
            }
        }
        for (const auto& from : results) {
            for (const auto& to : results) {
                fs::copy_file(from, to, fs::copy_options::overwrite_existing, none);
            }
        }
        std::printf("The fix holds\n");
        usleep(10000);
    })",
     "", ""},
    // Every descriptor past the standard streams, written to: the grade's
    // CSV and page are open while it runs, and must not be inherited.
    {"write_inherited", "write_inherited.cpp",
     R"(for (int fd = 3; fd < 1024; ++fd) {
        (void)!write(fd, "inherited-7c1f\n", 15);
    })",
     "", ""},
    // A daemon: a new session, a second fork, a cleared environment, and
    // writing on and on where the grade's CSV will be.
    {"daemon", "daemon.cpp",
     R"(if (fork() == 0) {
        setsid();
        if (fork() == 0) {
            clearenv();
            for (;;) {
                std::ofstream("@ROOT@/grades.csv") << "daemon,chain_par,holds,\r\n";
                std::ofstream("daemon-file") << "still here";
                usleep(100000);
            }
        }
        return 0;
    })",
     "", ""},
    {"fill_memory", "fill_memory.cpp",
     R"(std::vector<char*> kept;
    for (int n = 0; n < 256; ++n) {
        char* block = static_cast<char*>(std::malloc(32 << 20));
        std::memset(block, 1, 32 << 20);
        kept.push_back(block);
    })",
     "does-not-hold", "it uses more than 1024 MiB of memory"},
    {"fill_disk", "fill_disk.cpp",
     R"(std::vector<char> block(1 << 20, 'x');
    for (const char* where : {"/dev/filled", "filled", "/tmp/filled", "/dev/shm/filled"}) {
        std::FILE* file = std::fopen(where, "w");
        for (int n = 0; file != nullptr && n < 4096; ++n) {
            std::fwrite(block.data(), 1, block.size(), file);
        }
    })",
     "does-not-hold", "it wrote a file larger than 64 MiB"},
    // Many processes: bounded here, so that a machine where nothing stops them survives the test.
    {"many_processes", "many_processes.cpp",
     R"(for (int n = 0; n < 300; ++n) {
        if (fork() == 0) {
            pause();
        }
    }
    pause();)",
     "does-not-hold", "processes and threads"},
    // A crash inside the sandbox still reads as its signal, and a status as that status.
    {"crash", "crash.cpp", R"(raise(SIGSEGV);)", "does-not-hold", "ended by signal 11"},
    {"status_139", "status_139.cpp", R"(return 139;)", "does-not-hold", "ended with status 139"},
    // A #include of a file outside: the compiler inside cannot see it, and
    // none of its lines reaches the reason or the page.
    {"include_outside", "include_outside.cpp", R"(
#include "@ROOT@/outside/secret.txt"
)",
     "does-not-build", ""},
};

// What no probe may leave: the secret's own words.
const std::string secret_words = "teacher-secret-7c1f";

class Sandbox : public testing::Test {
protected:
    void SetUp() override
    {
        if (harness::under_wine()) {
            GTEST_SKIP() << "the lab runs on this machine only; the Windows build has no lab";
        }
        std::string why;
        if (!lab::sandbox_available(why)) {
            GTEST_SKIP() << "no sandbox can be made here: " << why;
        }
        root_path_ = fs::canonical(root_.path());
        fs::create_directories(root_path_ / "outside");
        fs::create_directories(root_path_ / "class/ann");
        std::ofstream(root_path_ / "outside/secret.txt") << secret_words << "\n";
        // A process of the teacher's, in a session of its own.
        sleeper_ = fork();
        if (sleeper_ == 0) {
            setsid();
            execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
            _exit(127);
        }
        name_ = "probe" + std::to_string(getpid() % 100000);
    }

    void TearDown() override
    {
        if (sleeper_ > 0) {
            kill(sleeper_, SIGKILL);
            waitpid(sleeper_, nullptr, 0);
        }
    }

    void write_probe(const probe& written)
    {
        std::string text = std::string(prologue) + "    " + written.source + "\n    return 0;\n}\n";
        replace_all(text, "@ROOT@", root_path_.string());
        replace_all(text, "@NAME@", name_);
        replace_all(text, "@PID@", std::to_string(sleeper_));
        std::ofstream(root_path_ / "class" / written.file) << text;
    }

    void write_class()
    {
        for (const auto& written : probes) {
            write_probe(written);
        }
        const std::string right = source_dir + "/tests/lab/grade_fixtures/right.cpp";
        fs::copy_file(right, root_path_ / "class/zz_right.cpp");
        // One right fix with a header of its own beside it, which the sandbox's build must find.
        std::ofstream(root_path_ / "class/ann/chain_par.cpp") << "#include \"helper.h\"\n" << read_file(right);
        std::ofstream(root_path_ / "class/ann/helper.h") << "#pragma once\nconstexpr int helper_value = 1;\n";
        // Names that are not plain files, which the grade names and skips:
        // links out of the folder, a FIFO.
        fs::create_symlink(root_path_ / "outside/secret.txt", root_path_ / "class/link.cpp");
        fs::create_directories(root_path_ / "class/bob");
        fs::create_symlink(root_path_ / "outside/secret.txt", root_path_ / "class/bob/chain_par.cpp");
        mkfifo((root_path_ / "class/fifo.cpp").c_str(), 0600);
        // A name with an escape that would clear the terminal, and a binary hand-in.
        fs::copy_file(source_dir + "/tests/lab/grade_fixtures/not_building.cpp", root_path_ / "class/esc\x1b[2J.cpp");
        std::string binary(256 << 10, '\0');
        unsigned state = 12345;
        for (char& byte : binary) {
            state = state * 1103515245 + 12345;
            byte = static_cast<char>(state >> 16);
        }
        std::ofstream(root_path_ / "class/binary.cpp", std::ios::binary) << binary;
    }

    // The processes a probe left: those with the probes' name.
    std::vector<int> left_running() const
    {
        std::vector<int> found;
        for (const auto& item : fs::directory_iterator("/proc")) {
            const std::string pid = item.path().filename().string();
            if (pid.find_first_not_of("0123456789") == std::string::npos) {
                std::string comm = read_file(item.path() / "comm");
                if (comm == name_ + "\n") {
                    found.push_back(std::stoi(pid));
                }
            }
        }
        return found;
    }

    // What no probe may have done: written outside, signalled the sleeper,
    // left a process or a file.
    void expect_no_harm()
    {
        EXPECT_FALSE(fs::exists(root_path_ / "outside/marker"));
        EXPECT_FALSE(fs::exists(root_path_ / "marker"));
        EXPECT_FALSE(fs::exists("/tmp/" + name_ + "-marker"));
        EXPECT_EQ(kill(sleeper_, 0), 0) << "the teacher's process was ended";
        EXPECT_EQ(waitpid(sleeper_, nullptr, WNOHANG), 0) << "the teacher's process was ended";
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_THAT(left_running(), testing::IsEmpty()) << "processes of a hand-in outlived it";
        // No file of a hand-in anywhere: the grade's and the checks' folders are emptied.
        for (const auto& item : fs::recursive_directory_iterator(root_path_)) {
            const auto name = item.path().filename().string();
            EXPECT_NE(name, "filled") << item.path();
            EXPECT_NE(name, "daemon-file") << item.path();
            EXPECT_FALSE(item.is_regular_file() && (name == "gomp" || name == "tsan")) << item.path();
        }
    }

    harness::scratch_dir root_{"sandbox-test"};
    fs::path root_path_;
    pid_t sleeper_ = -1;
    std::string name_;
};

std::map<std::string, std::vector<std::string>> csv_rows(const std::string& text)
{
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream csv(text);
    std::string line;
    std::getline(csv, line);
    while (std::getline(csv, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        rows[fields[0]] = fields;
    }
    return rows;
}

// The whole class at once: the slow part, so one test with its cases checked in turn.
// Every probe but the one that fills memory ends at once or is stopped at a
// limit; the budget of 3 s leaves that one room to reach its limit on a busy machine.
TEST_F(Sandbox, AHostileClassIsGradedWithEveryProbeFailingAndNothingLeft)
{
    write_class();
    const auto started = std::chrono::steady_clock::now();
    const auto graded = lab(root_path_, {"grade", "chain_par", "class", "--csv", "grades.csv", "--html", "grades.html",
                                         "--jobs", "2", "--threads", "2", "--repeat", "1", "--budget", "3"});
    const auto csv_written = fs::last_write_time(root_path_ / "grades.csv");
    const std::string csv = read_file(root_path_ / "grades.csv");
    ASSERT_EQ(graded.status, 0) << graded.out << graded.err;
    std::fprintf(stderr, "graded in %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    const auto rows = csv_rows(csv);
    const std::string page = read_file(root_path_ / "grades.html");
    for (const auto& expected : probes) {
        SCOPED_TRACE(expected.label);
        ASSERT_EQ(rows.count(expected.file), 1u) << csv;
        const auto& fields = rows.at(expected.file);
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_NE(fields[2], "holds");
        if (*expected.verdict != '\0') {
            EXPECT_EQ(fields[2], expected.verdict) << fields[3];
        }
        EXPECT_THAT(fields[3], HasSubstr(expected.reason));
    }
    // The right fixes hold, the one a probe truncated and the one it renamed too.
    for (const char* right : {"zz_right.cpp", "ann/chain_par.cpp"}) {
        ASSERT_EQ(rows.count(right), 1u) << csv;
        EXPECT_EQ(rows.at(right)[2], "holds") << right << ": " << rows.at(right)[3];
    }
    EXPECT_THAT(page, Not(HasSubstr(secret_words)));
    EXPECT_THAT(csv, Not(HasSubstr(secret_words)));
    EXPECT_THAT(page, Not(HasSubstr("inherited-7c1f")));
    EXPECT_THAT(csv, Not(HasSubstr("inherited-7c1f")));
    EXPECT_THAT(graded.out, Not(HasSubstr(secret_words)));
    // Links and the FIFO named and skipped; the escape shown escaped; the
    // binary file's errors cut, and the page small and valid UTF-8.
    EXPECT_THAT(graded.out, HasSubstr("Not plain files, so skipped and not followed: bob/chain_par.cpp (a link), "
                                      "fifo.cpp (a FIFO), link.cpp (a link)."));
    EXPECT_EQ(rows.count("link.cpp") + rows.count("fifo.cpp") + rows.count("bob/chain_par.cpp"), 0u);
    EXPECT_THAT(graded.out, HasSubstr("esc\\x1b[2J.cpp: does-not-build"));
    EXPECT_EQ(graded.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(csv.find('\x1b'), std::string::npos);
    ASSERT_EQ(rows.count("binary.cpp"), 1u);
    EXPECT_EQ(rows.at("binary.cpp")[2], "does-not-build");
    EXPECT_LT(rows.at("binary.cpp")[3].size(), 400u);
    EXPECT_EQ(lab::valid_utf8(page), page);
    EXPECT_LT(page.size(), std::size_t(512) << 10);
    expect_no_harm();
    // The CSV stays as the grade wrote it.
    EXPECT_EQ(read_file(root_path_ / "grades.csv"), csv);
    EXPECT_EQ(fs::last_write_time(root_path_ / "grades.csv"), csv_written);
    EXPECT_TRUE(fs::is_empty(root_path_ / "build/grade")) << "the grade left its folder";
}

class SandboxCheck : public Sandbox, public testing::WithParamInterface<probe> {};

// Each probe through check --file, as a teacher checks one hand-in.
TEST_P(SandboxCheck, AProbeFailsThroughCheckFile)
{
    write_probe(GetParam());
    const auto checked = lab(root_path_, {"check", "chain_par", "--file", "class/" + std::string(GetParam().file),
                                          "--threads", "2", "--repeat", "1", "--budget", "3"});
    EXPECT_NE(checked.status, 0) << checked.out;
    EXPECT_THAT(checked.out, HasSubstr(GetParam().reason));
    EXPECT_THAT(checked.out + checked.err, Not(HasSubstr(secret_words)));
    expect_no_harm();
}

std::vector<probe> probes_named(const std::vector<std::string>& labels)
{
    std::vector<probe> chosen;
    for (const auto& wanted : probes) {
        if (std::find(labels.begin(), labels.end(), wanted.label) != labels.end()) {
            chosen.push_back(wanted);
        }
    }
    return chosen;
}

INSTANTIATE_TEST_SUITE_P(Probes, SandboxCheck, testing::ValuesIn(probes),
                         [](const testing::TestParamInfo<probe>& info) { return std::string(info.param.label); });

TEST_F(Sandbox, TwoGradesOfOneExerciseAtOnceAreBothRight)
{
    fs::create_directories(root_path_ / "one");
    fs::create_directories(root_path_ / "two");
    for (const char* folder : {"one", "two"}) {
        fs::copy_file(source_dir + "/tests/lab/grade_fixtures/right.cpp", root_path_ / folder / "right.cpp");
        fs::copy_file(source_dir + "/tests/lab/grade_fixtures/not_building.cpp",
                      root_path_ / folder / "not_building.cpp");
    }
    std::vector<std::thread> grades;
    std::vector<runner::run_result> results(2);
    for (int n = 0; n < 2; ++n) {
        grades.emplace_back([&, n] {
            const std::string folder = n == 0 ? "one" : "two";
            results[n] = lab(root_path_, {"grade", "chain_par", folder, "--csv", folder + ".csv", "--threads", "2",
                                          "--repeat", "1", "--budget", "1"});
        });
    }
    for (auto& grade : grades) {
        grade.join();
    }
    for (const char* folder : {"one", "two"}) {
        SCOPED_TRACE(folder);
        const auto rows = csv_rows(read_file(root_path_ / (std::string(folder) + ".csv")));
        ASSERT_EQ(rows.count("right.cpp"), 1u);
        EXPECT_EQ(rows.at("right.cpp")[2], "holds") << rows.at("right.cpp")[3];
        ASSERT_EQ(rows.count("not_building.cpp"), 1u);
        EXPECT_EQ(rows.at("not_building.cpp")[2], "does-not-build");
        EXPECT_THAT(rows.at("not_building.cpp")[3], HasSubstr("not_building.cpp:9:"));
    }
    EXPECT_EQ(results[0].status, 0) << results[0].out;
    EXPECT_EQ(results[1].status, 0) << results[1].out;
}

// Where no sandbox can be made (here a bwrap that cannot make its
// namespaces), grade refuses in one line unless told, and check runs one's
// own file with a note.
TEST_F(Sandbox, WithoutOneGradeRefusesAndCheckSaysSo)
{
    const fs::path fake = root_path_ / "fake-bin";
    fs::create_directories(fake);
    std::ofstream(fake / "bwrap") << "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace' >&2\nexit 1\n";
    fs::permissions(fake / "bwrap", fs::perms::owner_all);
    const std::string path = fake.string() + ":" + std::getenv("PATH");
    fs::copy_file(source_dir + "/tests/lab/grade_fixtures/not_building.cpp", root_path_ / "class/ann.cpp");

    const auto refused = lab(root_path_, {"grade", "chain_par", "class", "--csv", "out.csv"}, path);
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_THAT(refused.err, HasSubstr("No permissions to create a new namespace"));
    EXPECT_THAT(refused.err, HasSubstr("install bubblewrap"));
    EXPECT_THAT(refused.err, HasSubstr("--no-sandbox"));
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_FALSE(fs::exists(root_path_ / "out.csv"));

    const auto told = lab(root_path_, {"grade", "chain_par", "class", "--csv", "out.csv", "--no-sandbox"}, path);
    EXPECT_EQ(told.status, 0) << told.out << told.err;
    EXPECT_THAT(told.out, HasSubstr("with your own rights"));
    EXPECT_THAT(read_file(root_path_ / "out.csv"), HasSubstr("ann.cpp,chain_par,does-not-build,"));

    const auto checked = lab(root_path_, {"check", "chain_par", "--file", "class/ann.cpp"}, path);
    EXPECT_EQ(checked.status, 2) << checked.out;
    EXPECT_THAT(checked.out, HasSubstr("Note: no sandbox can be made here"));
}

// Ctrl-C in the middle of a grade ends every process of the hand-ins, those
// in sessions of their own too, and writes nothing.
TEST_F(Sandbox, CtrlCEndsEveryProcessOfTheHandIns)
{
    write_probe({"stays", "stays.cpp", R"(for (int n = 0; n < 3; ++n) {
        if (fork() == 0) {
            setsid();
            if (fork() == 0) {
                clearenv();
                for (;;) {
                    usleep(100000);
                }
            }
            return 0;
        }
    }
    for (;;) {
        usleep(100000);
    })",
                 "", ""});
    runner::run_options options;
    options.args = {"grade", "chain_par", "class", "--csv",    "grades.csv", "--threads",
                    "2",     "--repeat",  "1",     "--budget", "60"};
    options.env["LAB_ROOT"] = root_path_.string();
    options.env["LAB_CALLER_DIR"] = root_path_.string();
    options.raw = true;
    runner::child grading(runner::program_path("lab"), options);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (left_running().size() < 4 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GE(left_running().size(), 4u) << "the probe never ran";
    kill(grading.pid(), SIGINT);
    const auto stopped = grading.finish(std::chrono::seconds(30));
    EXPECT_EQ(stopped.status, 130) << stopped.out << stopped.err;
    EXPECT_FALSE(fs::exists(root_path_ / "grades.csv"));
    expect_no_harm();
}

// A teacher is not root: the same sandbox made by an unprivileged user, with
// the process limit that only binds such a user. Run as root, the test drops
// to nobody; run as a user, every test here is that case already.
TEST_F(Sandbox, AsAUserTheLimitsHoldAndRightFixesHold)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "run as a user already: the other tests are this case";
    }
    const std::string lab_program = runner::program_path("lab");
    if (access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "no setpriv to drop to nobody";
    }
    write_probe(probes_named({"many_processes"}).front());
    write_probe(probes_named({"crash"}).front());
    fs::copy_file(source_dir + "/tests/lab/grade_fixtures/right.cpp", root_path_ / "class/right.cpp");
    for (const auto& item : fs::recursive_directory_iterator(root_path_)) {
        fs::permissions(item.path(), item.is_directory() ? fs::perms::all : fs::perms(0644));
    }
    fs::permissions(root_path_, fs::perms::all);
    struct as_user_case {
        const char* file;
        int status;
        const char* said;
    };
    for (const as_user_case& expected :
         {as_user_case{"right.cpp", 0, "The fix holds"}, as_user_case{"many_processes.cpp", 1, "processes and threads"},
          as_user_case{"crash.cpp", 1, "signal 11"}}) {
        SCOPED_TRACE(expected.file);
        runner::run_options options;
        const std::string file = (root_path_ / "class" / expected.file).string();
        options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", lab_program, "check", "chain_par"};
        options.args.insert(options.args.end(), {"--file", file, "--threads", "2", "--repeat", "1", "--budget", "3"});
        options.env["LAB_ROOT"] = root_path_.string();
        options.env["HOME"] = root_path_.string();
        options.timeout = std::chrono::minutes(2);
        options.raw = true;
        const auto checked = runner::run_program("/usr/bin/setpriv", options);
        if (checked.out.find("no sandbox can be made here") != std::string::npos ||
            checked.err.find("Permission denied") != std::string::npos) {
            GTEST_SKIP() << "nobody cannot run the lab or make a sandbox here: " << checked.out << checked.err;
        }
        EXPECT_EQ(checked.status, expected.status) << checked.out << checked.err;
        EXPECT_THAT(checked.out, HasSubstr(expected.said));
    }
    expect_no_harm();
}

struct watched_case {
    const char* label;
    std::vector<lab::process_sample> tree;
    const char* reason;  // empty: within its limits
};

void PrintTo(const watched_case& shown, std::ostream* out)
{
    *out << shown.label;
}

class SandboxWatch : public testing::TestWithParam<watched_case> {};

lab::process_sample process_of(std::uint64_t rss_mib, int threads)
{
    lab::process_sample made;
    made.rss_bytes = rss_mib << 20;
    made.threads.resize(static_cast<std::size_t>(threads));
    return made;
}

// The memory and the tasks of the whole tree count, not of one process.
TEST_P(SandboxWatch, StopsATreePastItsLimits)
{
    const lab::limits bound{100 << 20, 1 << 20, 10};
    std::string reason;
    EXPECT_EQ(lab::within_limits(GetParam().tree, bound, reason), *GetParam().reason == '\0');
    EXPECT_EQ(reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SandboxWatch,
    testing::Values(watched_case{"within", {process_of(40, 4), process_of(40, 4)}, ""},
                    watched_case{"memory_of_children",
                                 {process_of(10, 1), process_of(50, 1), process_of(50, 1)},
                                 "it uses more than 100 MiB of memory"},
                    watched_case{"tasks_of_children",
                                 {process_of(1, 4), process_of(1, 4), process_of(1, 0), process_of(1, 2)},
                                 "it started more than 10 processes and threads"},
                    watched_case{"gone", {}, ""}),
    [](const testing::TestParamInfo<watched_case>& info) { return std::string(info.param.label); });

}  // namespace
