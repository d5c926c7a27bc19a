// What the stages of a check share (check.cpp, check_build.cpp,
// check_series.cpp, check_details.cpp): the two builds, where a check's files
// are, and what the runs of the series came to. No other file includes it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "outcome.h"
#include "program_run.h"
#include "run_watch.h"
#include "sandbox.h"

namespace lab {

struct build {
    const char* label;                 // in the table
    const char* file;                  // the program's name in the exercise's build directory
    bool detector;                     // built with the race detector
    std::vector<std::string> command;  // the compiler and its flags; the sources and -o follow
};

const std::vector<build>& builds();

void replace_all(std::string& text, const std::string& from, const std::string& to);

bool ends_with(const std::string& text, const std::string& end);

// printf's words added to `text`.
void appendf(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A failure of the lab's own files: said with the path and the reason.
struct file_failure {
    std::string message;
};

std::optional<file_failure> write_bytes(const std::string& path, const std::string& bytes);

// Where a check's builds and runs find their files: the check's sandbox
// folder on the host, and the same files as the builds and runs see them,
// inside the sandbox or, without one, where they are.
struct layout {
    box host;
    bool sandboxed = true;

    std::string copy(const std::string& name) const
    {
        return (sandboxed ? std::string(inside_src) : host.src()) + "/" + name + ".cpp";
    }
    std::string program(const char* file) const
    {
        return (sandboxed ? std::string(inside_bin) : host.bin()) + "/" + file;
    }
    std::string team() const { return sandboxed ? inside_team : host.team(); }
};

// Empties the files a sandbox writes, before each build or run: a file
// missing would keep bwrap from binding it.
bool reset_box_files(const layout& at);

// Builds both programs side by side from the copy of the learner's file;
// true when both built. Each failure's message is kept in `failures` with
// the paths as the learner knows them, and the first error in `reason`.
// Each compiler has standard input closed and a time limit.
bool build_both(const places& where, const std::string& name, const layout& at, const check_options& chosen,
                std::string& reason, std::vector<build_failure>& failures);

// How the runs of one build at one team size came out, in the shared
// words, with what only the lab counts beside them.
struct cell {
    judging::tally runs;
    int reports = 0;          // runs with a detector report
    int serial = 0;           // runs that ended with no region of more than one thread
    int interleaved = 0;      // wrong runs whose lines only interleave (loop_pair_3_interleaved)
    int endless = 0;          // runs stopped while printing without end (printed_without_end)
    int detector_failed = 0;  // runs that the detector itself ended or could not go on with: not decided
    int limited = 0;          // runs stopped at a limit of the sandbox: broken
    int hung = 0;             // runs whose threads all slept, with no CPU time gained: broken
    int killed = 0;           // broken runs a signal ended
    int other_status = 0;     // broken runs that ended with a status other than 0
    int no_result = 0;        // broken runs that ended with 0 and without their result

    int count(judging::outcome result) const { return runs.count(result); }
    cell& operator+=(const cell& more)
    {
        runs += more.runs;
        reports += more.reports;
        serial += more.serial;
        interleaved += more.interleaved;
        endless += more.endless;
        detector_failed += more.detector_failed;
        limited += more.limited;
        hung += more.hung;
        killed += more.killed;
        other_status += more.other_status;
        no_result += more.no_result;
        return *this;
    }
};

struct sample {
    std::string where;  // "g++, libgomp, 4 threads"
    runner::run_result run;
    int team = 0;  // the team it was judged with
};

// The first run that went wrong and the first the detector reported on, of all series.
struct samples {
    std::optional<sample> wrong, report;
    // The first run that hung, where its threads slept, and the program they slept in.
    std::optional<sample> hang;
    run_watch hang_watch;
    std::string hang_program;  // as the runs see it: in the sandbox, its path there
    // The first run that printed without end: where it ran, and how much of
    // its output there was when it was stopped.
    std::string endless_where;
    std::size_t endless_bytes = 0;
    std::string detector_failure;  // the detector's first line, the first time it failed
    std::string limit_reason;      // the first run stopped at a limit of the sandbox: which, and where
    std::string sandbox_failure;   // bwrap's first line, when the sandbox could not start a run
};

// Runs one build at one team size until the asked number of runs is reached
// or its time budget is spent, judging every run. `schedule` is the
// OMP_SCHEDULE of one of the exercise's extra series; none for the usual ones.
cell run_series(const exercise& entry, const build& made, const layout& at, int size, const check_options& chosen,
                samples& kept, const char* schedule = nullptr);

// The words shown after the table, each added to `said`. The detector's
// first report gives back its first line of the learner's file as
// "file:line", or what the report was; a run that hung gives back the
// one-line reason, which names a deadlock on a lock or a critical section
// when the line it waits at is one.
std::string describe_report(const places& where, const std::string& name, const std::string& copy,
                            const std::string& checked, const sample& first, std::string& said);
std::string describe_hang(const places& where, const std::string& name, const layout& at, const std::string& copy,
                          const std::string& checked, const samples& kept, std::string& said);
void describe_wrong_run(const exercise& entry, const sample& shown, std::string& said);

// The first line of a wrong output that makes it wrong: the fewest whole
// lines from its start that the exercise's judges already read as wrong;
// -1 when no start of it reads wrong (the output only stops short).
int first_wrong_line(const exercise& entry, const std::string& out, int team);
// Line `index` of an output (from 0), shortened, with its English when it is Japanese.
std::string line_text(const std::string& out, int index);
// The last line a run printed, for the one-line reason, with its English
// when it is one of the programs' Japanese lines.
std::string last_line(const std::string& out);

}  // namespace lab
