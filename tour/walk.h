// Walking the collection: the steps of the tour and what they share.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gloss.h"
#include "options.h"
#include "outcome.h"
#include "program_run.h"
#include "programs.h"
#include "reporter.h"
#include "wait_policy.h"

namespace tour {

// How the runs of one race demonstration or guarded program came out.
struct series_seen {
    judging::tally counts;
    int steady = 0;  // runs whose steady part (program_entry::steady) was right, or right so far
};

struct tour_context {
    explicit tour_context(const options& given) : chosen(given), report(given) {}

    options chosen;
    reporter report;            // every line the tour shows goes through it
    int processors = 1;         // the processors the tour (and so each program) may run on
    std::string work_dir;       // where the sample files go
    bool samples_stay = false;  // work_dir stays after the tour (else it is removed at its end)
    std::map<std::string, series_seen> tallies;
    std::set<const gloss_entry*> glossed;  // the Japanese lines whose English the tour has given
    int misbehaved = 0;                    // programs that crashed, hung or ended with an unexpected status
    int skipped = 0;                       // programs not built yet
    // How the threads of the program being shown wait between regions,
    // chosen when its heading is shown from what the machine is doing then,
    // so that every run of it, and the command line shown, have the same.
    wait_policy::policy waiting = wait_policy::policy::runtime_default;
    std::vector<wait_policy::setting> wait_settings;
};

// Runs the tour that the options choose; returns the tour's exit status.
int run_tour(const options& chosen);
// The table of programs, as --list prints it.
std::string program_list();

// Shared by the steps (walk.cpp).
bool is_built(const std::string& name);
std::string shown_path(const std::string& path);
std::string command_line(const tour_context& ctx, const std::string& name, const std::vector<std::string>& args = {});
runner::run_options run_settings(const tour_context& ctx, const std::vector<std::string>& args = {});
// Shows a program's heading, and chooses how its threads wait (saying so
// when the machine is shared).
void print_header(tour_context& ctx, const program_entry& entry);
// Chooses how the program's threads wait, for its runs and its command
// line, from what the machine is doing now; says so when `say` and the
// machine is busy.
void choose_wait(tour_context& ctx, const program_entry& entry, bool say);
// The time a series of runs may take: --budget, or more on a busy machine.
double series_budget(const tour_context& ctx);
// Shows the command line of a run, with a note in brackets after it when one is given.
void print_command(tour_context& ctx, const std::string& line, const std::string& note = "");
// Shows what a run printed (abridged when long), then how it ended.
void print_output(tour_context& ctx, const runner::run_result& run, const char* empty_note = "(no output)");
// The English of each Japanese line of the run that the tour has not glossed
// before (unless --no-gloss).
void print_gloss(tour_context& ctx, const runner::run_result& run);
void report_skipped(tour_context& ctx, const program_entry& entry);
// Counts a run that did not end as expected; says so.
bool check_status(tour_context& ctx, const std::string& name, const runner::run_result& run, int expected = 0);
const char* empty_note(const program_entry& entry);

// Where the program's team size comes from, in words, and the size itself (wording.cpp).
int environment_team();
int team_size(const tour_context& ctx, const program_entry& entry);
std::string team_words(const tour_context& ctx, const program_entry& entry);

// The race demonstrations and their guarded forms (race_series.cpp).
void show_race(tour_context& ctx, const program_entry& entry);
void show_guarded(tour_context& ctx, const program_entry& entry);

// The two subsystems that need sample files (sections.cpp).
void tour_sound(tour_context& ctx);
void tour_image(tour_context& ctx);

}  // namespace tour
