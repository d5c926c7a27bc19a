#include "grade.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "command_words.h"
#include "queue.h"
#include "sandbox.h"
#include "shown_text.h"
#include "svg_writer.h"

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

int bad_usage(const std::string& message)
{
    std::fprintf(stderr, "%s\n\n%s", message.c_str(), usage);
    return 2;
}

std::string one_line(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// A check's text as the page and the CSV take it: valid UTF-8, and no control
// character but the line breaks and tabs of a report.
std::string page_text(const std::string& text)
{
    std::string kept = valid_utf8(text);
    for (char& c : kept) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f) {
            c = '?';
        }
    }
    return kept;
}

// A hand-in larger than this is not read: no exercise's fix comes near it.
constexpr std::size_t most_file_bytes = std::size_t(16) << 20;

// Reads a hand-in once, before any check runs, never through a link and
// never blocking on a FIFO; empty with `why` when it is not a plain file it
// may read.
bool read_hand_in(const std::string& path, std::string& bytes, std::string& why)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat seen {};
    if (fd < 0 || fstat(fd, &seen) != 0) {
        why = "cannot read it: " + std::string(std::strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    if (!S_ISREG(seen.st_mode) || static_cast<std::size_t>(seen.st_size) > most_file_bytes) {
        why = S_ISREG(seen.st_mode) ? "it is larger than 16 MiB" : "it is not a plain file";
        close(fd);
        return false;
    }
    bytes.clear();
    char chunk[65536];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || bytes.size() + static_cast<std::size_t>(got) > most_file_bytes) {
            why = got < 0 ? "cannot read it: " + std::string(std::strerror(errno)) : "it is larger than 16 MiB";
            close(fd);
            return false;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return true;
}

struct result {
    check_status status = not_decided;
    std::string reason;
    std::string report;  // what the check printed
};

// One check running in a child process of its own: the check sets its
// environment for the runs, and a check that crashes or must be stopped
// takes no other with it.
struct running {
    std::size_t index;
    pid_t pid;
    clock::time_point started;
    std::string work;  // its build directory, which also takes its report
};

std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        // /proc/PID/stat: pid (name) state ppid ...; the name may hold spaces.
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) {
            found.push_back(pid);
        }
    }
    closedir(proc);
    return found;
}

// Ends a check and everything it started: its compilers, and the program
// under test, which the runner starts in a process group of its own.
void stop_tree(pid_t top)
{
    std::vector<pid_t> all = {top};
    for (std::size_t n = 0; n < all.size(); ++n) {
        for (pid_t child : children_of(all[n])) {
            all.push_back(child);
        }
    }
    for (pid_t pid : all) {
        kill(pid, SIGSTOP);
    }
    for (pid_t pid : all) {
        const pid_t group = getpgid(pid);
        if (group > 1 && group != getpgrp()) {
            kill(-group, SIGKILL);
        }
        kill(pid, SIGKILL);
    }
}

long resident_kib(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int)
{
    interrupted = 1;
}

pid_t start_check(const places& where, const exercise& entry, const check_options& chosen, const std::string& dir,
                  const submission& handed_in, const std::string& work)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    setpgid(0, 0);
    // Its place in the queue came with it.
    place_handed_down();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // The check names the file's paths from DIR, as the teacher sees them.
    places here = where;
    here.root = dir;
    here.file = dir + "/" + handed_in.path;
    here.build = work;
    // The grade's copy, made before any check ran: what a hand-in did since cannot change it.
    here.copy = work + "/handed-in/" + fs::path(handed_in.path).filename().string();
    std::FILE* out = std::fopen((work + "/report.txt").c_str(), "w");
    if (out == nullptr) {
        std::_Exit(100);
    }
    const auto checked = check(here, entry, chosen, out);
    std::fclose(out);
    std::ofstream(work + "/reason.txt") << one_line(checked.reason);
    std::_Exit(static_cast<int>(checked.status));
}

result finished(const running& job, int wait_status)
{
    result got;
    got.report = page_text(read_file(job.work + "/report.txt"));
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) <= not_decided) {
        got.status = static_cast<check_status>(WEXITSTATUS(wait_status));
        got.reason = page_text(one_line(read_file(job.work + "/reason.txt")));
    } else if (WIFSIGNALED(wait_status)) {
        got.reason = "the check itself was ended by signal " + std::to_string(WTERMSIG(wait_status));
    } else {
        got.reason = "the check itself failed (status " + std::to_string(WEXITSTATUS(wait_status)) + ")";
    }
    return got;
}

bool write_csv(std::FILE* csv, const std::string& name, const std::vector<submission>& handed_in,
               const std::vector<result>& results)
{
    std::fprintf(csv, "submission,exercise,verdict,reason\r\n");
    for (std::size_t n = 0; n < handed_in.size(); ++n) {
        std::fprintf(csv, "%s,%s,%s,%s\r\n", csv_field(printable_name(handed_in[n].path)).c_str(),
                     csv_field(name).c_str(), verdict_word(results[n].status), csv_field(results[n].reason).c_str());
    }
    return std::fflush(csv) == 0 && !std::ferror(csv);
}

bool write_html(std::FILE* page, const exercise& entry, const std::vector<submission>& handed_in,
                const std::vector<result>& results)
{
    const std::string name = entry.name;
    std::map<std::string, int> counts;
    for (const auto& got : results) {
        ++counts[verdict_word(got.status)];
    }
    std::fprintf(page,
                 "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                 "<title>Grades: %s</title>\n<style>\n"
                 "body { font-family: sans-serif; margin: 1em auto; max-width: 70em; padding: 0 1em; }\n"
                 "table { border-collapse: collapse; }\n"
                 "th, td { border: 1px solid #999; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }\n"
                 "pre { background: #f4f4f4; padding: 0.5em; white-space: pre-wrap; overflow-wrap: anywhere; }\n"
                 ".holds { background: #d8f0d8; } .does-not-hold { background: #f8d8d8; }\n"
                 ".does-not-build { background: #f0e0c0; } .undecided { background: #e0e0f0; }\n"
                 "section { break-inside: avoid-page; }\n"
                 "</style>\n</head>\n<body>\n<h1>Grades: %s</h1>\n<p>Right when %s.</p>\n<p>",
                 svg::escaped(name).c_str(), svg::escaped(name).c_str(), svg::escaped(entry.judged_by).c_str());
    for (const char* word : {"holds", "does-not-hold", "does-not-build", "undecided"}) {
        std::fprintf(page, "<span class=\"%s\">%s: %d</span> ", word, word, counts[word]);
    }
    std::fprintf(page, "</p>\n<table>\n<tr><th>learner</th><th>file</th><th>verdict</th><th>reason</th></tr>\n");
    for (std::size_t n = 0; n < handed_in.size(); ++n) {
        const char* word = verdict_word(results[n].status);
        std::fprintf(page,
                     "<tr><td>%s</td><td><a href=\"#file-%zu\">%s</a></td><td class=\"%s\">%s</td>"
                     "<td>%s</td></tr>\n",
                     svg::escaped(printable_name(handed_in[n].learner)).c_str(), n + 1,
                     svg::escaped(printable_name(handed_in[n].path)).c_str(), word, word,
                     svg::escaped(results[n].reason).c_str());
    }
    std::fprintf(page, "</table>\n");
    for (std::size_t n = 0; n < handed_in.size(); ++n) {
        const char* word = verdict_word(results[n].status);
        std::fprintf(page,
                     "<section id=\"file-%zu\">\n<h2>%s</h2>\n<p>Verdict: <span class=\"%s\">%s</span>: %s</p>\n"
                     "<pre>%s</pre>\n</section>\n",
                     n + 1, svg::escaped(printable_name(handed_in[n].path)).c_str(), word, word,
                     svg::escaped(results[n].reason).c_str(), svg::escaped(results[n].report).c_str());
    }
    std::fprintf(page, "</body>\n</html>\n");
    return std::fflush(page) == 0 && !std::ferror(page);
}

}  // namespace

namespace {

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

std::string csv_field(const std::string& given)
{
    // A cell that a spreadsheet would take for a formula is defused as
    // spreadsheets expect: a leading apostrophe.
    const std::string text =
        !given.empty() && std::string("=+-@\t\r").find(given.front()) != std::string::npos ? "'" + given : given;
    const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                       (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

const char* verdict_word(check_status status)
{
    switch (status) {
    case holds: return "holds";
    case does_not_hold: return "does-not-hold";
    case does_not_build: return "does-not-build";
    case not_decided: break;
    }
    return "undecided";
}

int default_jobs()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::max(1, processors / 4);
}

int grade_command(const places& where, const std::vector<std::string>& args)
{
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s  (here --jobs is %d by default)\n", usage, default_jobs());
        return 0;
    }
    if (args.size() < 2) {
        return bad_usage("grade needs the exercise's name and the folder of the files");
    }
    const exercise* entry = find_exercise(args[0]);
    if (entry == nullptr) {
        return bad_usage("no exercise is called '" + args[0] + "'");
    }
    const std::string name = entry->name;
    std::error_code failed;
    const std::string dir = fs::absolute(callers_path(args[1]), failed).lexically_normal().string();
    if (failed || !fs::is_directory(dir, failed)) {
        std::fprintf(stderr, "%s is not a folder.\n", args[1].c_str());
        return 2;
    }
    std::string csv_path = name + "-grades.csv", html_path;
    int jobs = default_jobs();
    check_options chosen;
    bool unsandboxed = false;
    for (std::size_t n = 2; n < args.size(); ++n) {
        const std::string& arg = args[n];
        int value = 0;
        if (arg == "--no-sandbox") {
            unsandboxed = true;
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
        const std::string& given = args[++n];
        if (arg == "--csv") {
            csv_path = given;
        } else if (arg == "--html") {
            html_path = given;
        } else if (arg == "--jobs") {
            if (!whole_number(given, 1, 256, value)) {
                return bad_usage("--jobs takes a whole number from 1 to 256, not '" + given + "'");
            }
            jobs = value;
        } else if (arg == "--repeat") {
            if (!whole_number(given, 1, 1000, value)) {
                return bad_usage("--repeat takes a whole number from 1 to 1000, not '" + given + "'");
            }
            chosen.repeat = value;
        } else if (arg == "--budget") {
            if (!whole_number(given, 1, 600, value)) {
                return bad_usage("--budget takes a whole number of seconds from 1 to 600, not '" + given + "'");
            }
            chosen.budget = value;
        } else {
            if (!whole_number(given, 2, 256, value)) {
                return bad_usage("--threads takes a team size from 2 to 256, not '" + given + "'");
            }
            chosen.team_sizes.push_back(value);
        }
    }
    const auto handed_in = submissions(dir, name);
    if (handed_in.empty()) {
        std::fprintf(stderr, "%s holds no file to grade: neither *.cpp nor */%s.cpp.\n",
                     printable_name(args[1]).c_str(), name.c_str());
        return 2;
    }
    // Thirty programs the teacher did not write are not run with the
    // teacher's rights unless the teacher says so.
    if (std::string why; !sandbox_available(why)) {
        if (!unsandboxed) {
            std::fprintf(stderr, "%s.\n", no_sandbox_text(why).c_str());
            return 2;
        }
        std::printf("No sandbox (%s): every file builds and runs with your own rights, and can read, change or "
                    "delete what you can, and outlive the grade.\n",
                    why.c_str());
        chosen.sandbox = false;
    }
    // Both outputs are opened before the first check, so that a wrong path
    // is told at once and not after the whole class; each is written beside
    // its name and put in its place only when whole, so that an earlier
    // CSV or page stays until the new one is there.
    csv_path = callers_path(csv_path);
    const std::string csv_part = csv_path + ".part";
    std::FILE* csv = std::fopen(csv_part.c_str(), "wb");
    if (csv == nullptr) {
        std::fprintf(stderr, "cannot write %s.\n", csv_path.c_str());
        return 2;
    }
    std::FILE* page = nullptr;
    std::string page_part;
    if (!html_path.empty()) {
        html_path = callers_path(html_path);
        page_part = html_path + ".part";
        page = std::fopen(page_part.c_str(), "wb");
        if (page == nullptr) {
            std::fclose(csv);
            std::remove(csv_part.c_str());
            std::fprintf(stderr, "cannot write %s.\n", html_path.c_str());
            return 2;
        }
    }

    // A folder of this grade's own, so that two grades of one exercise at
    // once share nothing; it goes when the grade ends, with every copy of
    // the hand-ins and every build in it.
    fs::create_directories(where.root + "/build/grade", failed);
    std::string works_template = where.root + "/build/grade/" + name + ".XXXXXX";
    if (failed || mkdtemp(works_template.data()) == nullptr) {
        std::fclose(csv);
        std::remove(csv_part.c_str());
        if (page != nullptr) {
            std::fclose(page);
            std::remove(page_part.c_str());
        }
        std::fprintf(stderr, "cannot make a folder in %s/build/grade: %s.\n", where.root.c_str(),
                     failed ? failed.message().c_str() : std::strerror(errno));
        return 2;
    }
    const std::string works = works_template;
    const struct emptied {
        std::string path;
        ~emptied()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } works_go{works};
    const std::size_t sizes = chosen.team_sizes.empty() ? default_team_sizes().size() : chosen.team_sizes.size();
    // Only a hang ends a check at this limit: the builds, and every series run
    // to its budget with a run's one second of grace, several times over.
    const auto limit =
        std::chrono::seconds(300) + std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::duration<double>(8.0 * sizes * (chosen.budget + 1)));
    std::printf("Grading %zu file%s of %s in %s, %d at a time.\n", handed_in.size(), handed_in.size() == 1 ? "" : "s",
                name.c_str(), printable_name(args[1]).c_str(), jobs);
    std::string missing, skipped;
    for (const auto& folder : folders_without(dir, name)) {
        missing += (missing.empty() ? "" : ", ") + printable_name(folder);
    }
    if (!missing.empty()) {
        std::printf("No %s.cpp in these folders, so not graded: %s.\n", name.c_str(), missing.c_str());
    }
    for (const auto& odd : skipped_names(dir, name)) {
        skipped += (skipped.empty() ? "" : ", ") + printable_name(odd);
    }
    if (!skipped.empty()) {
        std::printf("Not plain files, so skipped and not followed: %s.\n", skipped.c_str());
    }
    std::vector<result> results(handed_in.size());
    // Every file is read once, into the grade's own copy with its headers,
    // before any hand-in runs: no hand-in can change a later one.
    std::vector<bool> ready(handed_in.size(), false);
    for (std::size_t n = 0; n < handed_in.size(); ++n) {
        const std::string work = works + "/" + std::to_string(n + 1);
        const std::string from = dir + "/" + handed_in[n].path;
        std::string bytes, why;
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
            results[n] = {does_not_build, "not graded: " + why, ""};
        }
    }

    // Whatever a check leaves behind when it is stopped becomes this
    // process's child, to be waited for here.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    std::vector<running> busy;
    std::size_t next = 0, done = 0;
    // Each check takes its place in the machine's queue here, before it
    // starts, and hands it to its process: its time limit starts with it.
    const queue_settings queue = machine_queue(chosen.team_sizes.empty() ? default_team_sizes() : chosen.team_sizes);
    std::optional<queue_ticket> ticket;
    bool queued = true;
    std::string queue_said;
    while ((next < handed_in.size() || !busy.empty()) && interrupted == 0) {
        while (busy.size() < static_cast<std::size_t>(jobs) && next < handed_in.size()) {
            // A file refused before any check (a link, a FIFO, too large) takes no place.
            if (!ready[next]) {
                ++done;
                std::printf("[%zu/%zu] %s: %s, %s\n", done, handed_in.size(),
                            printable_name(handed_in[next].path).c_str(), verdict_word(results[next].status),
                            printable_name(results[next].reason).c_str());
                ++next;
                continue;
            }
            queue_place turn;
            if (queued) {
                std::string error;
                if (!ticket) {
                    ticket.emplace(queue, error);
                }
                queue_seen seen;
                const bool usable = ticket->valid();
                auto taken = usable ? ticket->try_take(seen) : std::nullopt;
                if (!usable) {
                    std::printf("The queue of checks cannot be used (%s): the checks run without waiting their "
                                "turn.\n",
                                error.c_str());
                    queued = false;
                } else if (!taken) {
                    const std::string now = waiting_text(seen, queue.places);
                    if (now != queue_said) {
                        std::printf("The machine is checking others' files: %s ...\n", now.c_str());
                        std::fflush(stdout);
                        queue_said = now;
                    }
                    break;
                } else {
                    turn = std::move(*taken);
                    queue_said.clear();
                }
                ticket.reset();
            }
            const std::string work = works + "/" + std::to_string(next + 1);
            const pid_t pid = start_check(where, *entry, chosen, dir, handed_in[next], work);
            if (pid < 0) {
                results[next] = {not_decided, "the check could not be started", ""};
                ++done;
            } else {
                busy.push_back({next, pid, clock::now(), work});
            }
            ++next;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
            int status = 0;
            std::optional<result> got;
            if (const auto end = ended.find(job->pid); end != ended.end()) {
                got = finished(*job, end->second);
            } else if (resident_kib(job->pid) > memory_limit_kib) {
                stop_tree(job->pid);
                waitpid(job->pid, &status, 0);
                got = result{does_not_hold, "its output grew past 2 GiB while it was checked: it prints without end",
                             read_file(job->work + "/report.txt")};
            } else if (clock::now() - job->started > limit) {
                stop_tree(job->pid);
                waitpid(job->pid, &status, 0);
                got = result{not_decided,
                             "not decided: the check was still running after " + std::to_string(limit.count()) +
                                 " s, 300 s more than its builds and runs may take, and was stopped",
                             read_file(job->work + "/report.txt")};
            }
            if (!got) {
                ++job;
                continue;
            }
            results[job->index] = *got;
            ++done;
            std::printf("[%zu/%zu] %s: %s, %s\n", done, handed_in.size(),
                        printable_name(handed_in[job->index].path).c_str(), verdict_word(got->status),
                        printable_name(got->reason).c_str());
            std::fflush(stdout);
            job = busy.erase(job);
        }
    }
    if (interrupted != 0) {
        for (const auto& job : busy) {
            stop_tree(job.pid);
            waitpid(job.pid, nullptr, 0);
        }
        std::fclose(csv);
        std::remove(csv_part.c_str());
        if (page != nullptr) {
            std::fclose(page);
            std::remove(page_part.c_str());
        }
        std::fprintf(stderr, "Stopped: nothing was written.\n");
        return 130;
    }

    bool written = write_csv(csv, name, handed_in, results);
    written = std::fclose(csv) == 0 && written && std::rename(csv_part.c_str(), csv_path.c_str()) == 0;
    if (!written) {
        std::remove(csv_part.c_str());
    }
    if (page != nullptr) {
        bool page_written = write_html(page, *entry, handed_in, results);
        page_written = std::fclose(page) == 0 && page_written && std::rename(page_part.c_str(), html_path.c_str()) == 0;
        if (!page_written) {
            std::remove(page_part.c_str());
            std::fprintf(stderr, "cannot write %s.\n", html_path.c_str());
            return 2;
        }
    }
    if (!written) {
        std::fprintf(stderr, "cannot write %s.\n", csv_path.c_str());
        return 2;
    }
    std::map<std::string, int> counts;
    for (const auto& got : results) {
        ++counts[verdict_word(got.status)];
    }
    std::printf("%d hold, %d do not hold, %d do not build, %d undecided; the verdicts are in %s%s%s.\n",
                counts["holds"], counts["does-not-hold"], counts["does-not-build"], counts["undecided"],
                csv_path.c_str(), page != nullptr ? " and " : "", page != nullptr ? html_path.c_str() : "");
    return 0;
}

}  // namespace lab
