// A budgeted series: one program run up to N times within a time budget,
// each run judged as it ends. The runs go through the runner; a run still
// going when the budget is spent is stopped there and judged by what it had
// printed (right so far, raced or not decided), so a slow machine makes a
// series shorter, never its verdict false.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "outcome.h"
#include "program_run.h"

namespace judging {

struct series_plan {
    std::string program;           // by name, as runner::run_program takes it
    runner::run_options settings;  // each run's timeout is what is left of the budget
    int repeat = 1;
    std::chrono::milliseconds budget{60'000};
    // Every run gets at least this long, even when the budget is nearly spent.
    std::chrono::milliseconds least_run{1000};
};

// What the caller made of one run: its outcome and the team it ran with.
struct run_reading {
    outcome result;
    int team;  // 0: not known
};

struct series_hooks {
    // Called before each run (numbered from 1); may be empty.
    std::function<void(int number)> before;
    // Judges a run; the cut last line of a stopped run is already gone. It may
    // change the run (a status that the caller's tools put in place of the program's).
    std::function<run_reading(runner::run_result& run)> read;
    // Called after each run is counted (a progress line); may be empty.
    std::function<void(int number, const runner::run_result& run, outcome result)> after;
};

tally run_series(const series_plan& plan, const series_hooks& hooks);

// The plain series: every run judged by `judged` with the one team size it runs with.
tally run_series(const series_plan& plan, judge judged, int team);

}  // namespace judging
