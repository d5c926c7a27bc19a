// The grade command: the class folder read, every hand-in copied once, the
// checks run a few at a time in the machine's queue (grade_checks.h), and
// the CSV and the page written whole from their results (grade_report.h).
#include "grade.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "command_words.h"
#include "grade_checks.h"
#include "plain_file.h"
#include "queue.h"
#include "sandbox.h"
#include "shown_text.h"

namespace lab {

namespace {

namespace fs = std::filesystem;
using clock = std::chrono::steady_clock;

const char* usage = "usage: scripts/lab grade NAME DIR [--csv FILE] [--html FILE] [--jobs N]\n"
                    "                         [--repeat N] [--budget SECONDS] [--threads N]... [--no-sandbox]\n"
                    "  checks every DIR/*.cpp and DIR/LEARNER/NAME.cpp as scripts/lab check NAME does\n"
                    "  --csv FILE   the verdicts, one row per file (default: NAME-grades.csv here)\n"
                    "  --html FILE  also one page: every learner's verdict, and each file's check\n"
                    "  --jobs N     checks side by side (default: a quarter of the processors, at least 1)\n"
                    "  --repeat, --budget, --threads as for check (defaults 10, 3, and 2, 4, 8 and every\n"
                    "  processor)\n"
                    "  --no-sandbox run every file with your own rights where no sandbox can be made\n";

// A check's output past this is a program that prints without end: the
// check keeps every run's output, and a class's worth of them must not fill
// the machine's memory.
constexpr long memory_limit_kib = 2L * 1024 * 1024;

// Returns 2, the exit status for a bad command line, so that a caller can print and leave in one
// statement.
int bad_usage(const std::string& message)
{
    std::fprintf(stderr, "%s\n\n%s", message.c_str(), usage);
    return 2;
}

// A hand-in larger than this is not read: no exercise's fix comes near it.
constexpr std::size_t most_file_bytes = std::size_t(16) << 20;

// Reads a hand-in once, before any check runs, never through a link and
// never blocking on a FIFO; empty with `why` when it is not a plain file it
// may read.
bool read_hand_in(const std::string& path, std::string& bytes, std::string& why)
{
    int error = 0;
    switch (read_plain_file(path, most_file_bytes, bytes, error)) {
    case plain_read::read: return true;
    case plain_read::cannot_open:
    case plain_read::read_failed: why = "cannot read it: " + std::string(std::strerror(error)); break;
    case plain_read::not_plain: why = "it is not a plain file"; break;
    case plain_read::too_large: why = "it is larger than 16 MiB"; break;
    }
    return false;
}

// One check running in a child process of its own (grade_checks.h).
struct running {
    std::size_t index;
    pid_t pid;
    clock::time_point started;
    std::string work;  // its build directory, which also takes its result
};

// This is the type the language lets a signal handler write; the main loop and the code after it
// read it.
volatile std::sig_atomic_t interrupted = 0;

// Does no more than set the flag, since stopping processes and removing files is not work for a
// signal handler. The polling loop sees the flag and leaves.
void on_interrupt(int)
{
    interrupted = 1;
}

// What a name of DIR is, never following a link: a link, a FIFO or a device
// is named and skipped, so that no link leads out of the class folder.
const char* not_plain_kind(fs::file_type kind)
{
    switch (kind) {
    case fs::file_type::symlink: return "a link";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    case fs::file_type::socket: return "a socket";
    default: return nullptr;
    }
}

// What the command line asked for.
struct grade_request {
    const exercise* entry = nullptr;
    std::string shown_dir;  // DIR as given
    std::string dir;        // DIR, absolute
    std::string csv_path, html_path;
    int jobs = default_jobs();
    check_options chosen;
    bool unsandboxed = false;
};

// Reads one option that takes a value; its exit status when refused, else -1.
int read_option(const std::string& arg, const std::string& given, grade_request& asked)
{
    int value = 0;
    if (arg == "--csv") {
        asked.csv_path = given;
    } else if (arg == "--html") {
        asked.html_path = given;
    } else if (arg == "--jobs") {
        if (!whole_number(given, 1, 256, value)) {
            return bad_usage("--jobs takes a whole number from 1 to 256, not '" + given + "'");
        }
        asked.jobs = value;
    } else if (arg == "--repeat") {
        if (!whole_number(given, 1, 1000, value)) {
            return bad_usage("--repeat takes a whole number from 1 to 1000, not '" + given + "'");
        }
        asked.chosen.repeat = value;
    } else if (arg == "--budget") {
        if (!whole_number(given, 1, 600, value)) {
            return bad_usage("--budget takes a whole number of seconds from 1 to 600, not '" + given + "'");
        }
        asked.chosen.budget = value;
    } else {
        if (!whole_number(given, 2, 256, value)) {
            return bad_usage("--threads takes a team size from 2 to 256, not '" + given + "'");
        }
        asked.chosen.team_sizes.push_back(value);
    }
    return -1;
}

// The command line read into `asked`; its exit status when it ends the command here, else -1.
int read_request(const std::vector<std::string>& args, grade_request& asked)
{
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s  (here --jobs is %d by default)\n", usage, default_jobs());
        return 0;
    }
    if (args.size() < 2) {
        return bad_usage("grade needs the exercise's name and the folder of the files");
    }
    asked.entry = find_exercise(args[0]);
    if (asked.entry == nullptr) {
        return bad_usage("no exercise is called '" + args[0] + "'");
    }
    asked.shown_dir = args[1];
    std::error_code failed;
    asked.dir = fs::absolute(callers_path(args[1]), failed).lexically_normal().string();
    if (failed || !fs::is_directory(asked.dir, failed)) {
        std::fprintf(stderr, "%s is not a folder.\n", args[1].c_str());
        return 2;
    }
    asked.csv_path = std::string(asked.entry->name) + "-grades.csv";
    for (std::size_t n = 2; n < args.size(); ++n) {
        const std::string& arg = args[n];
        if (arg == "--no-sandbox") {
            asked.unsandboxed = true;
            continue;
        }
        const bool takes_value = arg == "--csv" || arg == "--html" || arg == "--jobs" || arg == "--repeat" ||
                                 arg == "--budget" || arg == "--threads";
        if (!takes_value) {
            return bad_usage("unknown option '" + arg + "'");
        }
        if (n + 1 >= args.size()) {
            return bad_usage(arg + " needs a value");
        }
        if (const int status = read_option(arg, args[++n], asked); status >= 0) {
            return status;
        }
    }
    return -1;
}

// The CSV and the page, each written beside its name and put in its place
// only when whole, so that an earlier CSV or page stays until the new one is there.
struct outputs {
    std::string csv_path, csv_part, html_path, page_part;
    std::FILE* csv = nullptr;
    std::FILE* page = nullptr;

    // Both closed and their parts removed: nothing written.
    void drop()
    {
        if (csv != nullptr) {
            std::fclose(csv);
            std::remove(csv_part.c_str());
        }
        if (page != nullptr) {
            std::fclose(page);
            std::remove(page_part.c_str());
        }
        csv = page = nullptr;
    }
};

// Both outputs are opened before the first check, so that a wrong path is
// told at once and not after the whole class.
bool open_outputs(const grade_request& asked, outputs& out)
{
    out.csv_path = callers_path(asked.csv_path);
    out.csv_part = out.csv_path + ".part";
    // Closed on exec ("e"): no compiler or hand-in the checks start may write into them.
    out.csv = std::fopen(out.csv_part.c_str(), "wbe");
    if (out.csv == nullptr) {
        std::fprintf(stderr, "cannot write %s.\n", out.csv_path.c_str());
        return false;
    }
    if (!asked.html_path.empty()) {
        out.html_path = callers_path(asked.html_path);
        out.page_part = out.html_path + ".part";
        out.page = std::fopen(out.page_part.c_str(), "wbe");
        if (out.page == nullptr) {
            out.drop();
            std::fprintf(stderr, "cannot write %s.\n", out.html_path.c_str());
            return false;
        }
    }
    return true;
}

// A grade's verdict without a check: a file refused before any, or a check that could not start.
graded not_checked(check_status status, const std::string& reason)
{
    graded got;
    got.result.status = status;
    got.result.reason = reason;
    return got;
}

// Every file is read once, into the grade's own copy with its headers,
// before any hand-in runs: no hand-in can change a later one. Gives back
// which were copied; the others' grades say why not.
std::vector<bool> copy_hand_ins(const grade_request& asked, const std::vector<submission>& handed_in,
                                const std::string& works, std::vector<graded>& results)
{
    std::vector<bool> ready(handed_in.size(), false);
    for (std::size_t n = 0; n < handed_in.size(); ++n) {
        const std::string work = works + "/" + std::to_string(n + 1);
        const std::string from = asked.dir + "/" + handed_in[n].path;
        std::string bytes, why;
        std::error_code failed;
        fs::create_directories(work + "/handed-in", failed);
        if (failed) {
            why = "the lab cannot write " + work + ": " + failed.message();
        } else if (read_hand_in(from, bytes, why)) {
            std::ofstream copy(work + "/handed-in/" + fs::path(from).filename().string(), std::ios::binary);
            copy.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            copy.close();
            why = !copy ? "the lab cannot write its copy in " + work
                        : copy_headers(fs::path(from).parent_path().string(), work + "/handed-in");
        }
        if (why.empty()) {
            ready[n] = true;
        } else {
            results[n] = not_checked(does_not_build, "not graded: " + why);
        }
    }
    return ready;
}

// Only a hang ends a check at this limit: the builds, and every series run
// to its budget with a run's one second of grace, several times over.
std::chrono::seconds check_limit(const check_options& chosen)
{
    const std::size_t sizes = chosen.team_sizes.empty() ? default_team_sizes().size() : chosen.team_sizes.size();
    return std::chrono::seconds(300) + std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::duration<double>(8.0 * sizes * (chosen.budget + 1)));
}

// The checks of a class under way, a few at a time, each starting when the
// machine's queue gives it a place.
struct grading {
    grading(const places& where_, const grade_request& asked_, const std::vector<submission>& handed_in_,
            const std::vector<bool>& ready_, std::vector<graded>& results_, const std::string& works_)
        : where(where_),
          asked(asked_),
          handed_in(handed_in_),
          ready(ready_),
          results(results_),
          works(works_),
          limit(check_limit(asked_.chosen)),
          queue(machine_queue(asked_.chosen.team_sizes.empty() ? default_team_sizes() : asked_.chosen.team_sizes))
    {
    }

    const places& where;
    const grade_request& asked;
    const std::vector<submission>& handed_in;
    const std::vector<bool>& ready;
    std::vector<graded>& results;
    std::string works;
    std::chrono::seconds limit;
    std::vector<running> busy;
    std::size_t next = 0, done = 0;
    queue_settings queue;
    std::optional<queue_ticket> ticket;
    bool queued = true;
    std::string queue_said;

    void said_done(std::size_t index)
    {
        ++done;
        std::printf("[%zu/%zu] %s: %s, %s\n", done, handed_in.size(), printable_name(handed_in[index].path).c_str(),
                    verdict_word(results[index].result.status), printable_name(results[index].result.reason).c_str());
        std::fflush(stdout);
    }

    // Each check takes its place in the machine's queue here, before it
    // starts, and hands it to its process: its time limit starts with it.
    // False while the machine is checking others' files.
    bool take_turn(queue_place& turn)
    {
        if (!queued) {
            return true;
        }
        std::string error;
        if (!ticket) {
            ticket.emplace(queue, error);
        }
        queue_seen seen;
        const bool usable = ticket->valid();
        auto taken = usable ? ticket->try_take(seen) : std::nullopt;
        if (!usable) {
            std::printf("The queue of checks cannot be used (%s): the checks run without waiting their turn.\n",
                        error.c_str());
            queued = false;
        } else if (!taken) {
            const std::string now = waiting_text(seen, queue.places);
            if (now != queue_said) {
                std::printf("The machine is checking others' files: %s ...\n", now.c_str());
                std::fflush(stdout);
                queue_said = now;
            }
            return false;
        } else {
            turn = std::move(*taken);
            queue_said.clear();
        }
        ticket.reset();
        return true;
    }

    void start_more()
    {
        while (busy.size() < static_cast<std::size_t>(asked.jobs) && next < handed_in.size()) {
            // A file refused before any check (a link, a FIFO, too large) takes no place.
            if (!ready[next]) {
                said_done(next++);
                continue;
            }
            queue_place turn;
            if (!take_turn(turn)) {
                break;
            }
            const std::string work = works + "/" + std::to_string(next + 1);
            const pid_t pid = start_check(where, *asked.entry, asked.chosen, asked.dir, handed_in[next], work);
            if (pid < 0) {
                results[next] = not_checked(not_decided, "the check could not be started");
                ++done;
            } else {
                busy.push_back({next, pid, clock::now(), work});
            }
            ++next;
        }
    }

    // The grade of a check still running, when it must be stopped: its
    // output grows without end, or it runs past its limit. The series it
    // had finished go on the page; the verdict is the stop's.
    std::optional<graded> stopped(const running& job)
    {
        int status = 0;
        if (resident_kib(job.pid) > memory_limit_kib) {
            stop_tree(job.pid);
            waitpid(job.pid, &status, 0);
            return stopped_check(result_path(job.work), does_not_hold,
                                 "its output grew past 2 GiB while it was checked: it prints without end");
        }
        if (clock::now() - job.started > limit) {
            stop_tree(job.pid);
            waitpid(job.pid, &status, 0);
            return stopped_check(result_path(job.work), not_decided,
                                 "not decided: the check was still running after " + std::to_string(limit.count()) +
                                     " s, 300 s more than its builds and runs may take, and was stopped");
        }
        return std::nullopt;
    }

    void collect()
    {
        // Every child that ended: a check, or what a stopped check left behind
        // (reaped here too, so that only the checks are looked up).
        std::map<pid_t, int> ended;
        for (int status = 0;;) {
            const pid_t pid = waitpid(-1, &status, WNOHANG);
            if (pid <= 0) {
                break;
            }
            ended[pid] = status;
        }
        for (auto job = busy.begin(); job != busy.end();) {
            std::optional<graded> got;
            if (const auto end = ended.find(job->pid); end != ended.end()) {
                got = finished_check(result_path(job->work), end->second);
            } else {
                got = stopped(*job);
            }
            if (!got) {
                ++job;
                continue;
            }
            results[job->index] = std::move(*got);
            said_done(job->index);
            job = busy.erase(job);
        }
    }

    // Runs every check; false when the grade was interrupted, with every check stopped.
    bool run()
    {
        // Whatever a check leaves behind when it is stopped becomes this
        // process's child, to be waited for here.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::signal(SIGINT, on_interrupt);
        std::signal(SIGTERM, on_interrupt);
        while ((next < handed_in.size() || !busy.empty()) && interrupted == 0) {
            start_more();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            collect();
        }
        if (interrupted == 0) {
            return true;
        }
        for (const auto& job : busy) {
            stop_tree(job.pid);
            waitpid(job.pid, nullptr, 0);
        }
        return false;
    }
};

// The files graded and the files left out, said before the first check.
void say_what_is_graded(const grade_request& asked, const std::vector<submission>& handed_in)
{
    const std::string name = asked.entry->name;
    std::printf("Grading %zu file%s of %s in %s, %d at a time.\n", handed_in.size(), handed_in.size() == 1 ? "" : "s",
                name.c_str(), printable_name(asked.shown_dir).c_str(), asked.jobs);
    std::string missing, skipped;
    for (const auto& folder : folders_without(asked.dir, name)) {
        missing += (missing.empty() ? "" : ", ") + printable_name(folder);
    }
    if (!missing.empty()) {
        std::printf("No %s.cpp in these folders, so not graded: %s.\n", name.c_str(), missing.c_str());
    }
    for (const auto& odd : skipped_names(asked.dir, name)) {
        skipped += (skipped.empty() ? "" : ", ") + printable_name(odd);
    }
    if (!skipped.empty()) {
        std::printf("Not plain files, so skipped and not followed: %s.\n", skipped.c_str());
    }
}

// Writes the CSV and the page and puts them in place; the command's exit status.
int write_outputs(const grade_request& asked, const std::vector<submission>& handed_in,
                  const std::vector<graded>& results, outputs& out)
{
    bool written = write_csv(out.csv, asked.entry->name, handed_in, results);
    written = std::fclose(out.csv) == 0 && written && std::rename(out.csv_part.c_str(), out.csv_path.c_str()) == 0;
    out.csv = nullptr;
    if (!written) {
        std::remove(out.csv_part.c_str());
    }
    if (out.page != nullptr) {
        bool page_written = write_html(out.page, *asked.entry, handed_in, results);
        page_written = std::fclose(out.page) == 0 && page_written &&
                       std::rename(out.page_part.c_str(), out.html_path.c_str()) == 0;
        out.page = nullptr;
        if (!page_written) {
            std::remove(out.page_part.c_str());
            std::fprintf(stderr, "cannot write %s.\n", out.html_path.c_str());
            return 2;
        }
    }
    if (!written) {
        std::fprintf(stderr, "cannot write %s.\n", out.csv_path.c_str());
        return 2;
    }
    std::map<std::string, int> counts;
    for (const auto& got : results) {
        ++counts[verdict_word(got.result.status)];
    }
    std::printf("%d hold, %d do not hold, %d do not build, %d undecided; the verdicts are in %s%s%s.\n",
                counts["holds"], counts["does-not-hold"], counts["does-not-build"], counts["undecided"],
                out.csv_path.c_str(), asked.html_path.empty() ? "" : " and ", out.html_path.c_str());
    return 0;
}

}  // namespace

std::vector<submission> submissions(const std::string& dir, const std::string& name)
{
    std::vector<submission> found;
    std::error_code failed;
    for (const auto& item : fs::directory_iterator(dir, failed)) {
        const auto path = item.path();
        const auto kind = item.symlink_status(failed).type();
        if (kind == fs::file_type::regular && path.extension() == ".cpp") {
            found.push_back({path.filename().string(), path.stem().string()});
        } else if (kind == fs::file_type::directory &&
                   fs::symlink_status(path / (name + ".cpp"), failed).type() == fs::file_type::regular) {
            found.push_back({path.filename().string() + "/" + name + ".cpp", path.filename().string()});
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return found;
}

std::vector<std::string> folders_without(const std::string& dir, const std::string& name)
{
    std::vector<std::string> missing;
    std::error_code failed;
    for (const auto& item : fs::directory_iterator(dir, failed)) {
        if (item.symlink_status(failed).type() == fs::file_type::directory &&
            !fs::exists(fs::symlink_status(item.path() / (name + ".cpp"), failed))) {
            missing.push_back(item.path().filename().string());
        }
    }
    std::sort(missing.begin(), missing.end());
    return missing;
}

std::vector<std::string> skipped_names(const std::string& dir, const std::string& name)
{
    std::vector<std::string> skipped;
    std::error_code failed;
    for (const auto& item : fs::directory_iterator(dir, failed)) {
        const auto path = item.path();
        const auto own = item.symlink_status(failed).type();
        if (own == fs::file_type::directory) {
            const auto inner = fs::symlink_status(path / (name + ".cpp"), failed).type();
            if (const char* kind = not_plain_kind(inner)) {
                skipped.push_back(path.filename().string() + "/" + name + ".cpp (" + kind + ")");
            }
        } else if (const char* kind = not_plain_kind(own);
                   kind != nullptr && (path.extension() == ".cpp" || own == fs::file_type::symlink)) {
            skipped.push_back(path.filename().string() + " (" + kind + ")");
        }
    }
    std::sort(skipped.begin(), skipped.end());
    return skipped;
}

int default_jobs()
{
    // Each check already runs teams of up to one thread per processor.
    return std::max(1, runner::own_processor_count() / 4);
}

int grade_command(const places& where, const std::vector<std::string>& args)
{
    grade_request asked;
    if (const int status = read_request(args, asked); status >= 0) {
        return status;
    }
    const std::string name = asked.entry->name;
    const auto handed_in = submissions(asked.dir, name);
    if (handed_in.empty()) {
        std::fprintf(stderr, "%s holds no file to grade: neither *.cpp nor */%s.cpp.\n",
                     printable_name(asked.shown_dir).c_str(), name.c_str());
        return 2;
    }
    // Thirty programs the teacher did not write are not run with the
    // teacher's rights unless the teacher says so.
    if (std::string why; !sandbox_available(why)) {
        if (!asked.unsandboxed) {
            std::fprintf(stderr, "%s.\n", no_sandbox_text(why).c_str());
            return 2;
        }
        std::printf("No sandbox (%s): every file builds and runs with your own rights, and can read, change or "
                    "delete what you can, and outlive the grade.\n",
                    why.c_str());
        asked.chosen.sandbox = false;
    }
    outputs out;
    if (!open_outputs(asked, out)) {
        return 2;
    }
    // A folder of this grade's own, so that two grades of one exercise at
    // once share nothing; it goes when the grade ends, with every copy of
    // the hand-ins and every build in it.
    std::error_code failed;
    fs::create_directories(where.root + "/build/grade", failed);
    std::string works_template = where.root + "/build/grade/" + name + ".XXXXXX";
    if (failed || mkdtemp(works_template.data()) == nullptr) {
        out.drop();
        std::fprintf(stderr, "cannot make a folder in %s/build/grade: %s.\n", where.root.c_str(),
                     failed ? failed.message().c_str() : std::strerror(errno));
        return 2;
    }
    const struct emptied {
        std::string path;
        ~emptied()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } works_go{works_template};
    say_what_is_graded(asked, handed_in);
    std::vector<graded> results(handed_in.size());
    const auto ready = copy_hand_ins(asked, handed_in, works_template, results);
    grading checks(where, asked, handed_in, ready, results, works_template);
    if (!checks.run()) {
        out.drop();
        std::fprintf(stderr, "Stopped: nothing was written.\n");
        return 130;
    }
    return write_outputs(asked, handed_in, results, out);
}

}  // namespace lab
