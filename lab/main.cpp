// The race lab: a learner starts an exercise, edits the racy program, and the
// lab says whether the fix holds. scripts/lab installs what it needs, builds
// this program and hands it the command line.
//
//   lab list | start NAME [--again] | check NAME [options] | hint NAME
//   lab grade NAME DIR [options] | pack --name LEARNER [--out FILE]   (grade.h, pack.h)
//
// The commands and their exit statuses are in usage.txt beside this file,
// which scripts/lab prints for --help without building anything.
#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "abridge.h"
#include "check.h"
#include "command_words.h"
#include "exercises.h"
#include "grade.h"
#include "pack.h"
#include "program_run.h"
#include "queue.h"
#include "result_json.h"
#include "sandbox.h"

namespace {

namespace fs = std::filesystem;

// The usage text, kept in one file for this program and for scripts/lab.
std::string usage()
{
    // When the file yields no text, the short line below stands in for it, so a wrong command line
    // is still answered with some usage.
    const std::string text = lab::read_file(std::string(LAB_SOURCE_TREE) + "/lab/usage.txt");
    return text.empty() ? "usage: scripts/lab list | start NAME [--again] | check NAME [options] | hint NAME\n" : text;
}

lab::places where_things_are()
{
    const char* root = std::getenv("LAB_ROOT");
    return {root != nullptr && *root != '\0' ? root : LAB_DEFAULT_ROOT, LAB_SOURCE_TREE, "", "", ""};
}

// Whatever the lab was started with beyond its standard streams (a
// terminal's or a script's open files, a pipe) is closed on exec, so that
// no compiler, sandbox or learner's program the lab starts inherits it: bwrap
// passes every open descriptor into the sandbox, where the program could
// write through it, or reopen its file through /proc/self/fd.
void close_inherited_on_exec()
{
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    // A kernel older than close_range's flag: each open descriptor in turn.
    std::error_code failed;
    for (const auto& item : fs::directory_iterator("/proc/self/fd", failed)) {
        const int fd = std::atoi(item.path().filename().c_str());
        if (fd > 2) {
            fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
        }
    }
}

// Returns the exit status as well as printing, so that a caller can refuse and leave in one step
// with return bad_usage(...).
int bad_usage(const std::string& message)
{
    std::fprintf(stderr, "%s\n\n%s", message.c_str(), usage().c_str());
    return 2;
}

// A null result covers both a missing word and a name that is not in the table. Callers pass both
// cases to unknown(), which tells them apart by the number of words.
const lab::exercise* named(const std::vector<std::string>& args, std::size_t at)
{
    if (args.size() <= at) {
        return nullptr;
    }
    return lab::find_exercise(args[at]);
}

int unknown(const std::vector<std::string>& args)
{
    std::string names;
    for (const auto& entry : lab::exercises()) {
        names += std::string(names.empty() ? "" : ", ") + entry.name;
    }
    const std::string given = args.size() > 1 ? "no exercise is called '" + args[1] + "'" : "which exercise?";
    std::fprintf(stderr, "%s; the exercises are %s.\n", given.c_str(), names.c_str());
    return 2;
}

// The state is worked out from the files at each call and is not stored: "-" with no learner's
// file, else "started" or "passed".
int list(const lab::places& where)
{
    std::printf("%-24s %-11s %-9s %s\n", "exercise", "yours", "decided", "what to fix");
    for (const auto& entry : lab::exercises()) {
        const std::string mine = where.root + "/" + where.learner_file(entry.name);
        const std::string passed = where.build_dir(entry.name) + "/passed.cpp";
        std::string state = "-";
        if (fs::exists(mine)) {
            // A pass counts only while the learner's file has the same bytes as the copy in
            // passed.cpp, so a single edit after a pass turns the exercise back to "started".
            state = fs::exists(passed) && lab::read_file(passed) == lab::read_file(mine) ? "passed" : "started";
        }
        std::printf("%-24s %-11s %-9s %s\n", entry.name, state.c_str(), lab::decider_name(entry.decided_by),
                    entry.to_fix);
    }
    std::printf("\nStart one with scripts/lab start NAME.\n");
    return 0;
}

// Copies the exercise's racy source to the learner's place. Existing edits are overwritten only
// with again set; without it the answer is status 1, apart from the 2 of a failed write.
int start(const lab::places& where, const lab::exercise& entry, bool again)
{
    const std::string file = where.learner_file(entry.name);
    const fs::path mine = where.root + "/" + file;
    if (fs::exists(mine) && !again) {
        std::fprintf(stderr,
                     "%s is already started, and your edits stay as they are; "
                     "scripts/lab start %s --again starts it over.\n",
                     file.c_str(), entry.name);
        return 1;
    }
    // Both steps report through this one error code. The copy is skipped when the folder could not
    // be made, so the message below gives the first reason and not a later one.
    std::error_code failed;
    fs::create_directories(mine.parent_path(), failed);
    if (!failed) {
        fs::copy_file(where.source + "/lab/exercises/" + entry.name + ".cpp", mine,
                      fs::copy_options::overwrite_existing, failed);
    }
    if (failed) {
        std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), failed.message().c_str());
        return 2;
    }
    // Starting over also drops the record of an earlier pass. The error is not looked at, since on
    // a first start there is usually no such file.
    fs::remove(where.build_dir(entry.name) + "/passed.cpp", failed);
    std::printf("Started %s: %s.\n"
                "Edit %s (its first lines say what it should print), then run\n"
                "    scripts/lab check %s\n"
                "and scripts/lab hint %s when you are stuck.\n",
                entry.name, entry.to_fix, file.c_str(), entry.name, entry.name);
    return 0;
}

// The directive lines (#pragma omp ...) of a source, without their indentation
// and without a num_threads clause: the exercises leave the team size to
// OMP_NUM_THREADS, so that the check can vary it, where the guarded forms fix 4.
std::vector<std::string> directives(const std::string& path)
{
    std::vector<std::string> found;
    std::istringstream in(lab::read_file(path));
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find_first_not_of(" \t");
        if (at != std::string::npos && line.compare(at, 11, "#pragma omp") == 0) {
            found.push_back(std::regex_replace(line.substr(at), std::regex(" num_threads\\([^)]*\\)"), ""));
        }
    }
    return found;
}

// Prints the hint and, where the exercise has a counterpart, the difference between the two sets
// of directives. It compares them as multisets, so moved lines do not show, but a directive used
// twice in one source and once in the other does.
int hint(const lab::places& where, const lab::exercise& entry)
{
    std::printf("%s: %s.\n\n%s", entry.name, entry.to_fix, judging::wrap(entry.hint, 78, "").c_str());
    if (entry.lesson != nullptr && fs::exists(where.source + "/" + entry.lesson)) {
        std::printf("\nThe lesson %s does it with reduction.\n", entry.lesson);
    }
    if (entry.counterpart == nullptr) {
        return 0;
    }
    const auto racy = directives(where.source + "/lab/exercises/" + entry.name + ".cpp");
    const auto guarded = directives(where.source + "/" + entry.counterpart);
    // Each set is used up as the other source's lines are matched against it. The vectors stay
    // whole, so the differences come out in source order and not sorted.
    std::multiset<std::string> left(racy.begin(), racy.end()), right(guarded.begin(), guarded.end());
    std::string added, dropped;
    for (const auto& line : guarded) {
        if (left.count(line) > 0) {
            left.erase(left.find(line));
        } else {
            added += "  + " + line + "\n";
        }
    }
    for (const auto& line : racy) {
        if (right.count(line) > 0) {
            right.erase(right.find(line));
        } else {
            dropped += "  - " + line + "\n";
        }
    }
    std::printf("\nThe collection's guarded form is %s.\n", entry.counterpart);
    if (added.empty() && dropped.empty()) {
        std::printf("Its directives are the same as the exercise's: the difference is in where the data lives.\n");
    } else {
        std::printf("Its directives, beside the exercise's (+ only there, - only in the exercise):\n%s%s",
                    added.c_str(), dropped.c_str());
    }
    return 0;
}

// The build directory of a check of a file outside the lab's tree: one per
// file, so that checks of several learners' files never share one.
std::string build_dir_for(const lab::places& where, const std::string& name, const std::string& file)
{
    // Room for the 16 hexadecimal digits and the closing zero. The padding keeps every key at
    // least 16 digits wide.
    char key[20];
    std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(file));
    return where.root + "/build/lab/files/" + name + "-" + key;
}

int check(const lab::places& found, const lab::exercise& entry, const std::vector<std::string>& args)
{
    lab::places where = found;
    lab::check_options chosen;
    std::string json_path;  // where the result goes as JSON too; empty: nowhere
    for (std::size_t n = 2; n < args.size(); ++n) {
        const std::string& arg = args[n];
        int value = 0;
        if ((arg == "--repeat" || arg == "--budget" || arg == "--threads" || arg == "--file" ||
             arg == "--build-limit" || arg == "--json") &&
            n + 1 >= args.size()) {
            return bad_usage(arg + " needs a value");
        }
        if (arg == "--repeat") {
            if (!lab::whole_number(args[++n], 1, 1000, value)) {
                return bad_usage("--repeat takes a whole number from 1 to 1000, not '" + args[n] + "'");
            }
            chosen.repeat = value;
        } else if (arg == "--budget") {
            if (!lab::whole_number(args[++n], 1, 600, value)) {
                return bad_usage("--budget takes a whole number of seconds from 1 to 600, not '" + args[n] + "'");
            }
            chosen.budget = value;
        } else if (arg == "--build-limit") {
            if (!lab::whole_number(args[++n], 1, 3600, value)) {
                return bad_usage("--build-limit takes a whole number of seconds from 1 to 3600, not '" + args[n] + "'");
            }
            chosen.build_limit = value;
        } else if (arg == "--threads") {
            if (!lab::whole_number(args[++n], 2, 256, value)) {
                return bad_usage("--threads takes a team size from 2 to 256, not '" + args[n] + "'");
            }
            chosen.team_sizes.push_back(value);
        } else if (arg == "--file") {
            where.file = lab::callers_path(args[++n]);
        } else if (arg == "--json") {
            json_path = lab::callers_path(args[++n]);
        } else {
            return bad_usage("unknown option '" + arg + "'");
        }
    }
    const std::string file = where.learner_file(entry.name);
    std::error_code failed;
    const auto kind = fs::status(where.learner_path(entry.name), failed).type();
    if (kind == fs::file_type::not_found) {
        if (where.file.empty()) {
            std::fprintf(stderr, "%s is not there: scripts/lab start %s makes it.\n", file.c_str(), entry.name);
        } else {
            std::fprintf(stderr, "%s is not there.\n", file.c_str());
        }
        return 2;
    }
    if (failed || kind != fs::file_type::regular) {
        std::fprintf(stderr, "cannot check %s: %s\n", file.c_str(),
                     failed ? failed.message().c_str() : "it is not a plain file");
        return 2;
    }
    if (!where.file.empty()) {
        const auto absolute = fs::absolute(where.file, failed);
        if (failed) {
            std::fprintf(stderr, "cannot check %s: %s\n", file.c_str(), failed.message().c_str());
            return 2;
        }
        where.build = build_dir_for(where, entry.name, absolute.lexically_normal().string());
    }
    // One's own file is checked without a sandbox where none can be made,
    // with a note; grade refuses (grade.cpp).
    if (std::string why; !lab::sandbox_available(why)) {
        chosen.no_sandbox_why = why;
        chosen.sandbox = false;
    }
    // The result so far goes there too while the check runs, marked not complete.
    chosen.progress_file = json_path;
    const auto result = lab::check_on_terminal(where, entry, chosen, stdout);
    if (std::string why; !json_path.empty() && !lab::write_result_file(json_path, result, why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    return result.status;
}

// Each command takes the places and the whole command line, its own name first.
int list_command(const lab::places& where, const std::vector<std::string>& args)
{
    return args.size() == 1 ? list(where) : bad_usage("list takes no more words");
}

int start_command(const lab::places& where, const std::vector<std::string>& args)
{
    const auto* entry = named(args, 1);
    if (entry == nullptr) {
        return unknown(args);
    }
    // Only exactly three words with --again last count as starting over. A third word of another
    // kind, or a fourth, fails both tests on the next line and ends in the usage message.
    const bool again = args.size() == 3 && args[2] == "--again";
    return args.size() == 2 || again ? start(where, *entry, again) : bad_usage("start takes only --again");
}

// Further words are not counted here, unlike in the other exercise commands: check() reads them as
// options.
int check_command(const lab::places& where, const std::vector<std::string>& args)
{
    const auto* entry = named(args, 1);
    return entry == nullptr ? unknown(args) : check(where, *entry, args);
}

int hint_command(const lab::places& where, const std::vector<std::string>& args)
{
    const auto* entry = named(args, 1);
    if (entry == nullptr) {
        return unknown(args);
    }
    return args.size() == 2 ? hint(where, *entry) : bad_usage("hint takes only the exercise's name");
}

// Passes on only the words after the command, since grade_command parses from its own first
// argument. At least one word must be there, which main() sees to before it looks up a command.
int grade_words(const lab::places& where, const std::vector<std::string>& args)
{
    return lab::grade_command(where, {args.begin() + 1, args.end()});
}

int pack_words(const lab::places& where, const std::vector<std::string>& args)
{
    return lab::pack_command(where, {args.begin() + 1, args.end()});
}

// One row of the table below: the word typed and the function that answers it. The shared
// signature is what lets main() call any of them the same way.
struct command {
    const char* name;
    int (*run)(const lab::places& where, const std::vector<std::string>& args);
};

// A new command needs a row here and a function of the same form; main() finds it by comparing
// names.
const command commands[] = {
    {"list", list_command}, {"start", start_command}, {"check", check_command},
    {"hint", hint_command}, {"grade", grade_words},   {"pack", pack_words},
};

}  // namespace

int main(int argc, char** argv)
{
    close_inherited_on_exec();
    // Inside a sandbox, in front of the learner's program (sandbox.h).
    if (argc > 1 && std::string(argv[1]) == "--in-sandbox") {
        return lab::in_sandbox_main(argc, argv);
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::printf("%s", usage().c_str());
        return args.empty() ? 2 : 0;
    }
    // Ctrl-C or a closed terminal ends the learner's running program too,
    // and takes a waiting check's ticket out of the queue.
    runner::end_children_on_signals(lab::leave_queue_on_signal);
    const auto where = where_things_are();
    for (const auto& known : commands) {
        if (args[0] == known.name) {
            try {
                return known.run(where, args);
            } catch (const fs::filesystem_error& failed) {
                // Every file the lab touches is named in the message, with the reason.
                std::fprintf(stderr, "lab: %s\n", failed.what());
                return 2;
            } catch (const std::exception& failed) {
                // What the system refused the runner (a pipe, a new process).
                std::fprintf(stderr, "lab: %s\n", failed.what());
                return 2;
            }
        }
    }
    return bad_usage("unknown command '" + args[0] + "'");
}
