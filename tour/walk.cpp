// The walk itself: each subsystem in turn, each program shown by its kind
// (run once, with a setting, as a race series, or by its section), and what
// every step shares: the command lines shown, the outputs abridged and
// glossed, the statuses checked, and the tour's start and end.
#include "walk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "abridge.h"
#include "interrupt.h"
#include "on_this_system.h"
#include "page.h"
#include "scratch_dir.h"

namespace tour {

using judging::ending;
using judging::how_it_ended;

namespace {

// Long outputs (the race checks print 300000 lines) keep this much of each
// end; up to whole_lines come whole, so that the schedule plans and both
// parts of loop_bound_edit can be read in full.
constexpr int head_lines = 14;
constexpr int tail_lines = 10;
// Must stay above head_lines + tail_lines, which is 24, or a cut would have nothing to leave out.
// At 46 lines, the first length past the limit, 22 are dropped.
constexpr int whole_lines = 45;

// The usual order of a run: the command is printed before the program starts, so that it is
// visible while the program works, and the status check comes last, so that its mark stands below
// the output it is about.
void show_once(tour_context& ctx, const program_entry& entry)
{
    print_header(ctx, entry);
    print_command(ctx, command_line(ctx, entry.name));
    const auto result = runner::run_program(entry.name, run_settings(ctx));
    print_output(ctx, result, empty_note(entry));
    print_gloss(ctx, result);
    check_status(ctx, entry.name, result);
    ctx.report.blank();
}

// A program whose lesson is one setting of the environment: run with it, then
// once without it, so that the two outputs stand one under the other.
void show_with_setting(tour_context& ctx, const program_entry& entry)
{
    print_header(ctx, entry);
    const std::string setting = entry.setting;
    // The split is at the first '=', so "A=b=c" sets A to "b=c". An entry of this kind must have a
    // '=' in its setting: without one, the substr for the value starts past the end and throws.
    const std::string name = setting.substr(0, setting.find('='));
    auto with = run_settings(ctx);
    with.env[name] = setting.substr(name.size() + 1);
    print_command(ctx, with_setting(name, with.env[name], command_line(ctx, entry.name)));
    const auto result = runner::run_program(entry.name, with);
    print_output(ctx, result, empty_note(entry));
    print_gloss(ctx, result);
    check_status(ctx, entry.name, result);

    auto without = run_settings(ctx);
    // Leaving the variable out of env would not be enough, since the tour's own environment may
    // hold it; it has to be removed for this run.
    without.unset_env.push_back(name);
    ctx.report.say("The same without %s:", name.c_str());
    // Shown as it would be typed, also when the tour's own environment sets it.
    print_command(ctx, without_setting(name, command_line(ctx, entry.name)));
    const auto plain = runner::run_program(entry.name, without);
    print_output(ctx, plain, empty_note(entry));
    print_gloss(ctx, plain);
    check_status(ctx, entry.name, plain);
    ctx.report.blank();
}

// An empty option matches everything, and when both are given both must match.
bool chosen_program(const options& chosen, const program_entry& entry)
{
    return (chosen.subsystem.empty() || chosen.subsystem == entry.subsystem) &&
           (chosen.program.empty() || chosen.program == entry.name);
}

// How the page was made, as a command line that makes it again.
std::string page_command(const options& chosen)
{
    // Options left at their empty or zero value are omitted, while repeat and budget are always
    // written. The budget is rounded to a whole number.
    std::string line = "tour --html " + chosen.html;
    if (!chosen.subsystem.empty()) {
        line += " --subsystem " + chosen.subsystem;
    }
    if (!chosen.program.empty()) {
        line += " --program " + chosen.program;
    }
    if (chosen.threads > 0) {
        line += " --threads " + std::to_string(chosen.threads);
    }
    if (!chosen.timelines.empty()) {
        line += " --timelines " + chosen.timelines;
    }
    char rest[64];
    std::snprintf(rest, sizeof rest, " --repeat %d --budget %.0f", chosen.repeat, chosen.budget);
    return line + rest;
}

// The option comes before the environment, as it does in run_settings, so the line names the team
// size that the programs really get.
std::string opening_line(const tour_context& ctx)
{
    std::string line =
        "A tour of the collection: " + judging::counted(ctx.processors, "processor", "processors") + " available";
    if (ctx.chosen.threads > 0) {
        line += ", every program run with OMP_NUM_THREADS=" + std::to_string(ctx.chosen.threads);
    } else if (environment_team() > 0) {
        line += ", OMP_NUM_THREADS=" + std::to_string(environment_team()) + " from the environment";
    }
    return line + ".";
}

// Counts first and runs afterwards, because the one-line notice for a subsystem with nothing built
// has to be chosen before any program is reported.
void walk_subsystem(tour_context& ctx, int number, const subsystem_entry& subsystem)
{
    const options& chosen = ctx.chosen;
    ctx.report.subsystem(number, subsystem.name, subsystem.title, subsystem.teaches);
    // A subsystem that has not landed at all takes one line, not one per program.
    int missing = 0, chosen_count = 0;
    for (const auto& entry : programs()) {
        if (entry.subsystem == std::string(subsystem.name) && chosen_program(chosen, entry)) {
            ++chosen_count;
            missing += is_built(entry.name) ? 0 : 1;
        }
    }
    // With 5 chosen programs and all 5 missing, one line is printed and skipped grows by 5. A
    // single missing program falls through and gets its own notice, and so does a part that is
    // only partly built.
    if (missing == chosen_count && chosen_count > 1) {
        ctx.report.tell("(none of its %d programs is %s, so the tour skips them)\n", chosen_count, present_words());
        ctx.report.blank();
        ctx.skipped += missing;
        return;
    }
    // The sound and image parts make their sample file once and share it among their programs, so
    // they run as a whole instead of through the loop below. They apply the program option
    // themselves in section_programs.
    if (subsystem.name == std::string("sound")) {
        tour_sound(ctx);
        return;
    }
    if (subsystem.name == std::string("image")) {
        tour_image(ctx);
        return;
    }
    for (const auto& entry : programs()) {
        if (entry.subsystem != std::string(subsystem.name) || !chosen_program(chosen, entry)) {
            continue;
        }
        if (!is_built(entry.name)) {
            report_skipped(ctx, entry);
        } else if (entry.how == kind::race) {
            show_race(ctx, entry);
        } else if (entry.how == kind::guarded) {
            show_guarded(ctx, entry);
        } else if (entry.how == kind::setting) {
            show_with_setting(ctx, entry);
        } else {
            // Every kind without a branch of its own ends up here as a single plain run.
            show_once(ctx, entry);
        }
    }
}

int walk(tour_context& ctx)
{
    const options& chosen = ctx.chosen;
    ctx.report.opening(opening_line(ctx));
    // Numbered as in the full tour, whatever part of it runs.
    int number = 0;
    for (const auto& subsystem : subsystems()) {
        ++number;
        if (!chosen.subsystem.empty() && chosen.subsystem != subsystem.name) {
            continue;
        }
        const program_entry* single = chosen.program.empty() ? nullptr : find_program(chosen.program);
        if (single != nullptr && single->subsystem != std::string(subsystem.name)) {
            continue;
        }
        walk_subsystem(ctx, number, subsystem);
    }
    if (ctx.skipped > 0) {
        ctx.report.tell("%s", missing_report(ctx.skipped).c_str());
    }
    // A tour that found none of the programs it was asked for showed nothing
    // of what it is for: a failure, not a tour that went well.
    bool any_built = false;
    for (const auto& entry : programs()) {
        any_built = any_built || (chosen_program(chosen, entry) && is_built(entry.name));
    }
    if (!any_built && ctx.skipped > 0) {
        ctx.report.closing("No program was run: none of those asked for is " + std::string(present_words()) + ".");
        return 1;
    }
    if (ctx.misbehaved > 0) {
        ctx.report.closing(judging::counted(ctx.misbehaved, "program", "programs") +
                           " did not end as expected: " + "see the lines marked !! above.");
        return 1;
    }
    ctx.report.closing("The tour is over.");
    return 0;
}

// The paths a signal must not leave behind: the sample files the tour and
// the converters write in its scratch folder, then the folder.
void remove_scratch_on_signal(const std::string& folder)
{
    for (const char* sample : {"sample.wav", "sample.bmp"}) {
        remove_on_signal(folder + "/" + sample);
    }
    // Covers all the sound converters, chosen or not, because this runs before the walk. The names
    // must match the output paths that tour_sound builds, or a signal would leave those files
    // behind.
    for (const auto& entry : programs()) {
        if (entry.how == kind::sound) {
            remove_on_signal(folder + "/" + entry.name + ".wav");
        }
    }
    remove_on_signal(folder, true);
}

// Whether the tour's sections will write sample files at all.
bool needs_samples(const options& chosen)
{
    for (const auto& entry : programs()) {
        if ((entry.how == kind::sound || entry.how == kind::image) && chosen_program(chosen, entry)) {
            return true;
        }
    }
    return false;
}

// A folder that the sample files go to and stay in, so that every command
// line the tour shows can be typed again after it: "tour-files" beside the
// programs, else in the user's documents. Each folder that cannot be written
// is named, with why. Empty when none can.
std::filesystem::path kept_folder()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> places = {utf8_path(runner::program_path("tour")).parent_path() / "tour-files"};
    if (const fs::path documents = documents_folder(); !documents.empty()) {
        places.push_back(documents / "parallel-lessons-tour-files");
    }
    for (const auto& place : places) {
        std::error_code error;
        fs::create_directories(place, error);
        // A probe of this process's own name (one left by an earlier tour of
        // the same number goes first).
        const fs::path probe = place / ("writable-" + std::to_string(getpid()));
        std::error_code ignored;
        fs::remove(probe, ignored);
        if (!error && create_new_file(probe)) {
            fs::remove(probe, error);
            return place;
        }
        const std::u8string shown = place.u8string();
        std::printf("(The tour cannot write its sample files into %s: %s.)\n",
                    std::string(shown.begin(), shown.end()).c_str(),
                    error ? error.message().c_str() : std::strerror(errno));
    }
    return {};
}

}  // namespace

int run_tour(const options& chosen)
{
    // The page's folder is asked before anything runs, so that a page that
    // cannot be written costs no tour.
    page_file file;
    timeline_build timelines;
    std::string timelines_line;
    if (!chosen.html.empty()) {
        std::string error;
        if (!find_timeline_build(chosen.timelines, timelines, timelines_line, error) ||
            !file.prepare(chosen.html, error)) {
            std::fprintf(stderr, "tour: %s\n", error.c_str());
            return 2;
        }
        remove_on_signal(file.scratch_path());
    }
    // Every program sits in one folder: the longest name says whether the
    // system can start them all from there.
    const program_entry* longest = &programs().front();
    for (const auto& entry : programs()) {
        longest = std::string(entry.name).size() > std::string(longest->name).size() ? &entry : longest;
    }
    if (const std::string why = too_long_to_start(runner::program_path(longest->name)); !why.empty()) {
        std::fprintf(stderr, "tour: %s\n", why.c_str());
        return 1;
    }
    tour_context ctx(chosen);
    ctx.processors = runner::own_processor_count();
    page filled;
    if (!chosen.html.empty()) {
        filled.command = page_command(chosen);
        filled.machine = machine_line(ctx.processors);
        filled.timelines = timelines_line;
        timelines.threads = chosen.threads;
        ctx.report.add_page(page_output(filled, timelines));
    }
    int status = 0;
    if (!needs_samples(chosen)) {
        status = walk(ctx);
    } else if (const auto kept = kept_folder(); !kept.empty()) {
        ctx.work_dir = spelled_folder(kept);
        ctx.samples_stay = true;
        status = walk(ctx);
    } else {
        // Removed, with the sample files in it, whichever way the tour ends.
        prepare_scratch_place();
        auto work_dir = std::make_unique<support::scratch_dir>("tour");
        while (!work_dir->made()) {
            std::error_code error;
            const auto temp = std::filesystem::temp_directory_path(error).u8string();
            if (!next_scratch_place()) {
                std::fprintf(stderr, "tour: cannot make a folder for the sample files in %s either\n",
                             std::string(temp.begin(), temp.end()).c_str());
                return 1;
            }
            work_dir = std::make_unique<support::scratch_dir>("tour");
        }
        ctx.work_dir = spelled_folder(work_dir->path());
        remove_scratch_on_signal(ctx.work_dir);
        status = walk(ctx);
    }
    if (chosen.html.empty()) {
        forget_removals();
        return status;
    }
    std::string error;
    const bool written = file.commit(filled.html(), error);
    forget_removals();
    if (!written) {
        std::fprintf(stderr, "tour: %s\n", error.c_str());
        return 1;
    }
    ctx.report.tell("The page is in %s.\n", shown_path(chosen.html).c_str());
    return status;
}

bool is_built(const std::string& name)
{
    return runner::program_built(name);
}

std::string shown_path(const std::string& path)
{
    // Lexically, so that a link is shown as the learner would type it.
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    // The u8string makes the path read as UTF-8 on every system. From /work, "/work/out/a.wav" is
    // shown as "out/a.wav", while "/tmp/a.wav" would become "../tmp/a.wav" and is returned
    // unchanged. A path that is already relative gives an empty result here and is returned as it
    // came.
    const auto relative = std::filesystem::path(std::u8string(path.begin(), path.end())).lexically_relative(here);
    if (error || relative.empty() || relative.string().starts_with("..")) {
        return path;
    }
    return relative.string();
}

std::string command_line(const tour_context& ctx, const std::string& name, const std::vector<std::string>& args)
{
    std::string line = command_word(shown_path(runner::program_path(name)));
    for (const auto& arg : args) {
        line += " " + command_word(shown_path(arg));
    }
    for (const auto& wait : ctx.wait_settings) {
        line = with_setting(wait.name, wait.value, line);
    }
    return ctx.chosen.threads > 0 ? with_setting("OMP_NUM_THREADS", std::to_string(ctx.chosen.threads), line) : line;
}

runner::run_options run_settings(const tour_context& ctx, const std::vector<std::string>& args)
{
    runner::run_options settings;
    settings.args = args;
    if (ctx.chosen.threads > 0) {
        settings.env["OMP_NUM_THREADS"] = std::to_string(ctx.chosen.threads);
    }
    for (const auto& wait : ctx.wait_settings) {
        settings.env[wait.name] = wait.value;
    }
    settings.timeout = std::chrono::seconds(60);
    return settings;
}

const char* empty_note(const program_entry& entry)
{
    return entry.output == output_kind::nothing ? "(no output, as it should be)" : "(no output)";
}

namespace {

// The lessons whose figures are times: the runtime's wait is part of what
// they measure, so they run as they are, busy machine or not.
bool timing_lesson(const std::string& name)
{
    for (const char* timed : {"wtime_scaling", "lock_counter", "false_sharing", "schedule_balance"}) {
        if (name == timed) {
            return true;
        }
    }
    return false;
}

// On a busy machine a series may take this long, so that a run of 100000
// regions can end by itself even with passive waits.
constexpr double busy_budget = 30;

}  // namespace

void print_header(tour_context& ctx, const program_entry& entry)
{
    ctx.report.program(entry.name, entry.look_for);
    choose_wait(ctx, entry, true);
}

void choose_wait(tour_context& ctx, const program_entry& entry, bool say)
{
    ctx.waiting = wait_policy::policy::runtime_default;
    ctx.wait_settings.clear();
    // A setting of the tour's own environment is the learner's, and the
    // runs inherit it; a program without OpenMP has no threads to wait.
    if (wait_policy::set_by_environment() || !built_with_openmp(entry.name) || timing_lesson(entry.name)) {
        return;
    }
    const auto found = wait_policy::this_machine(ctx.processors);
    ctx.waiting = wait_policy::choose(found, team_size(ctx, entry));
    ctx.wait_settings = wait_policy::settings_of(ctx.waiting);
    if (ctx.waiting == wait_policy::policy::runtime_default || !say) {
        return;
    }
    std::string settings;
    for (const auto& wait : ctx.wait_settings) {
        settings += (settings.empty() ? "" : " ") + wait.name + "=" + wait.value;
    }
    const bool series = entry.how == kind::race || entry.how == kind::guarded;
    char more[96] = "";
    if (series && series_budget(ctx) > ctx.chosen.budget) {
        std::snprintf(more, sizeof more, ", and each series of runs may take up to %.0f s", series_budget(ctx));
    }
    ctx.report.say("The machine is busy (%s): its %s sleep at once between regions in place of spinning (%s)%s.",
                   wait_policy::load_words(found, "the tour").c_str(),
                   judging::counted(team_size(ctx, entry), "thread", "threads").c_str(), settings.c_str(), more);
}

double series_budget(const tour_context& ctx)
{
    return ctx.waiting == wait_policy::policy::passive ? std::max(ctx.chosen.budget, busy_budget) : ctx.chosen.budget;
}

void print_command(tour_context& ctx, const std::string& line, const std::string& note)
{
    ctx.report.command(line, note);
}

void print_output(tour_context& ctx, const runner::run_result& run, const char* empty_note)
{
    shown_run shown;
    shown.out = judging::abridge(run.out, whole_lines, head_lines, tail_lines);
    shown.err = judging::abridge(run.err, whole_lines, head_lines, tail_lines);
    // The note stands for complete silence, so a program that writes only to its error stream does
    // not get it.
    shown.empty_note = run.out.empty() && run.err.empty() ? empty_note : "";
    shown.ends_without_break = !run.out.empty() && run.out.back() != '\n';
    char ended[96];
    // Both status cases print the same text, so it does not matter here which status was expected;
    // check_status judges that separately.
    switch (how_it_ended(run)) {
    case ending::time_limit:
        std::snprintf(ended, sizeof ended, "[stopped at the time limit, still running, after %d lines]",
                      judging::line_count(run.out));
        break;
    case ending::killed: std::snprintf(ended, sizeof ended, "[killed by signal %d]", run.signal); break;
    case ending::expected_status:
    case ending::other_status:
        // A program's -1 arrives as 255.
        std::snprintf(ended, sizeof ended, "[status %d]", run.status == 255 ? -1 : run.status);
        break;
    }
    shown.ending = ended;
    ctx.report.output(shown);
}

void print_gloss(tour_context& ctx, const runner::run_result& run)
{
    if (!ctx.chosen.gloss) {
        return;
    }
    glossed_lines fresh;
    for (const std::string* stream : {&run.out, &run.err}) {
        for (const auto& line : runner::lines(*stream)) {
            if (!has_japanese(line)) {
                continue;
            }
            const gloss_entry* entry = gloss_of(line);
            // insert succeeds only the first time, so each gloss appears once in the whole tour,
            // beside the first line that needs it. Lines without a gloss entry are passed over.
            if (entry != nullptr && ctx.glossed.insert(entry).second) {
                fresh.emplace_back(line, english_of(line));
            }
        }
    }
    if (!fresh.empty()) {
        ctx.report.gloss(fresh);
    }
}

// Also counts the program. walk_subsystem adds to the counter itself when it prints one line for a
// whole subsystem, so a program must not go through both.
void report_skipped(tour_context& ctx, const program_entry& entry)
{
    ctx.report.skipped(entry.name, entry.look_for, shown_path(runner::program_path(entry.name)));
    ++ctx.skipped;
}

// A time limit or a signal fails the check as well as a wrong status. Each failed call adds one to
// misbehaved, so a program that is run twice can count twice.
bool check_status(tour_context& ctx, const std::string& name, const runner::run_result& run, int expected)
{
    if (how_it_ended(run, expected) == ending::expected_status) {
        return true;
    }
    ctx.report.mark("%s should have ended with status %d.", name.c_str(), expected);
    ++ctx.misbehaved;
    return false;
}

std::string program_list()
{
    std::string text;
    for (const auto& subsystem : subsystems()) {
        text += std::string(subsystem.name) + "/  " + subsystem.title + "\n";
        for (const auto& entry : programs()) {
            if (entry.subsystem == std::string(subsystem.name)) {
                char line[160];
                std::snprintf(line, sizeof line, "  %-26s %-7s %s\n", entry.name, output_word(entry.output),
                              is_built(entry.name) ? "" : ("(" + std::string(missing_words()) + ")").c_str());
                text += line;
            }
        }
    }
    return text;
}

}  // namespace tour
