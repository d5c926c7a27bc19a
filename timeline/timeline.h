// A timeline of one run of an OpenMP program: which thread ran which chunk of
// each work-shared loop, where each thread waited, the tasks it ran and the
// time it spent outside the team, region by region. The record comes from the
// timeline's OMPT tool (tool/), which the program's runtime loads; the program
// itself is run unchanged. run() starts a program under the tool and reads the
// record back; svg() and text() draw it.
//
// The tool works with libomp only (a program built with clang): libgomp has
// no tools interface, and a record of a libgomp program is empty.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace timeline {

enum class wait_kind { barrier, critical, lock, taskwait };
const char* wait_word(wait_kind kind);  // "barrier", "critical", "lock", "taskwait"

// Times are nanoseconds of the monotonic clock from the first drawn region's start.
struct region {
    int index = 0;  // 0, 1, ... in the order the regions start
    int team = 0;
    int64_t begin = 0, end = 0;
    // The share of the team's time spent waiting at its end: the sum of each
    // thread's last barrier wait in the region (the region's closing barrier)
    // over team * (end - begin). 0 for a team of one.
    double imbalance = 0;
};

struct loop {
    int index = 0;  // 0, 1, ... in the order the loops start
    int region = 0;
    int64_t count = 0;        // its iterations, as the runtime counted them
    bool known = false;       // whether the bounds of its chunks were seen
    bool dispatched = false;  // chunks handed out one by one (dynamic, guided) rather than dealt (static)
    int64_t line = 0;         // its source line, 0 when not known
    std::string schedule;     // "static", "static, 1", "dynamic, 4", "guided", ...; empty when not known
    bool stopped = false;     // a thread left it before its end (cancel, or exit inside it)
};

struct chunk {
    int loop = 0;
    int thread = 0;
    int64_t first = 0, last = 0;  // iterations, counted from 0
    int64_t begin = 0, end = 0;
    bool timed = false;  // its own times; otherwise its share of the thread's time in a static loop
    // Its thread left the loop early (cancelled, or exit inside it): the
    // chunk is what was assigned, and which of its iterations ran is not seen.
    bool stopped = false;
};

struct wait {
    wait_kind kind = wait_kind::barrier;
    int region = 0;
    int thread = 0;
    int64_t begin = 0, end = 0;
    bool closing =
        false;  // the runtime sent no end for it (the last region's closing barrier): ended by the region's end
};

// A stretch of one thread's row that is neither a chunk nor a wait.
struct span {
    enum kind_t { idle, single, sections, task, loop_without_bounds } kind = idle;
    int region = 0;
    int thread = 0;
    int64_t begin = 0, end = 0;
    int number = 0;                 // the task's number (task), the loop's (loop_without_bounds)
    int64_t first = -1, last = -1;  // a taskloop's task: the iterations it ran, counted from 0
    bool splits = false;            // a taskloop's task that only split the loop into more tasks
};

// A task as it was made: by which thread, when, inside which task (0: none).
struct task_made {
    int number = 0;
    int region = 0;
    int thread = 0;
    int64_t at = 0;
    int parent = 0;
    int64_t first = -1, last = -1;  // a taskloop's task: its iterations
    bool splits = false;
};

struct record {
    std::vector<region> regions;  // those drawn
    std::vector<loop> loops;
    std::vector<chunk> chunks;
    std::vector<wait> waits;
    std::vector<span> spans;
    std::vector<task_made> tasks;  // every task made in a drawn region, once each
    int threads = 0;               // rows: the largest team
    int64_t regions_run = 0;       // in the whole run; only the first region_limit are drawn
    int64_t region_limit = 0;
    bool bounds = false;  // the bounds shim was there
    int64_t dropped = 0;  // events the tool could not keep
};

// Reads the tool's record file (its text); a record that is not one leaves
// `error` set.
record parse(const std::string& text, std::string& error);

// Where the tool's two libraries are.
struct tool_paths {
    std::string tool;    // loaded by the runtime through OMP_TOOL_LIBRARIES
    std::string bounds;  // preloaded, for the iterations of each chunk
};

// The libraries of this build, when it built them (a clang build); empty otherwise.
tool_paths built_tool();

struct run_options {
    std::string program;  // a path, or the name of a program of this build
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // more of the program's environment (OMP_CANCELLATION=true, ...)
    int threads = 0;                         // OMP_NUM_THREADS; 0: as the environment has it
    int region_limit = 16;
    std::chrono::milliseconds timeout{60'000};
    tool_paths tool = built_tool();
};

struct run_result {
    bool recorded = false;  // the tool wrote a whole record
    std::string error;      // why not, when it did not
    int status = -1;        // the program's exit status
    bool timed_out = false;
    std::string out, err;  // what the program printed
    record rec;
};

// Runs the program once under the tool and reads its record.
run_result run(const run_options& options);

// For a command: SIGINT, SIGTERM or SIGHUP end the program being run (the
// runner's handling) and remove the scratch folder of its record.
void end_cleanly_on_signals();

// The most regions a run may draw (--regions): each is kept whole by the tool.
constexpr int most_regions = 4096;

// The timeline as one SVG picture (a standalone document, also fit to be put
// inline in a page), in two views: a row per thread in the order of events,
// where every chunk is a <g> with data-loop, data-thread, data-first and
// data-last, every wait one with data-wait and data-thread (data-short under
// a microsecond, data-closing when the region's end ended it), idle stretches
// with data-idle, tasks with data-task (a taskloop's with data-first and
// data-last too), regions with data-region and data-imbalance; then every
// region to one scale of real time. `printed`, what the program printed in
// the same run, stands under them. `title` heads it; every part has its legend.
std::string svg(const record& rec, const std::string& title, const std::string& printed = "");

// The width and height an svg() picture gives itself.
std::pair<int, int> svg_size(const std::string& picture);

// The same as text: a heading line, one line per thread, then a line per
// loop (its source line and schedule) and per region (its duration and imbalance).
std::string text(const record& rec, const std::string& title);

// The same events as Chrome trace-event JSON (a track per thread, ts and dur
// in microseconds, chunk ranges as args, task making as flows), for Perfetto's
// viewer or Chromium's.
std::string trace(const record& rec, const std::string& title);
// Several runs in one trace, a process (pid 1, 2, ...) each.
std::string trace(const std::vector<record>& runs, const std::vector<std::string>& titles);

}  // namespace timeline
