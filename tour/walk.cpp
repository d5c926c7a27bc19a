#include "walk.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "abridge.h"
#include "on_this_system.h"
#include "page.h"
#include "scratch_dir.h"

namespace tour {

using namespace judging;

namespace {

// Long outputs (the race checks print 300000 lines) keep this much of each
// end; up to whole_lines come whole, so that the schedule plans and both
// parts of loop_bound_edit can be read in full.
constexpr int head_lines = 14;
constexpr int tail_lines = 10;
constexpr int whole_lines = 45;
// The tour's own sentences are broken to fit this.
constexpr int screen_width = 78;

// The team size that OMP_NUM_THREADS asks for, or 0 when it is unset or unreadable.
int environment_team()
{
    const char* value = std::getenv("OMP_NUM_THREADS");
    return value != nullptr ? std::atoi(value) : 0;
}

std::string shown_path(const std::string& path)
{
    // Lexically, so that a link is shown as the learner would type it.
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    const auto relative = std::filesystem::path(std::u8string(path.begin(), path.end())).lexically_relative(here);
    if (error || relative.empty() || relative.string().starts_with("..")) {
        return path;
    }
    return relative.string();
}

std::string formatted(const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// Prints one of the tour's own sentences, broken to fit the screen.
__attribute__((format(printf, 1, 2))) void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string sentence = formatted(format, args);
    va_end(args);
    if (!sentence.empty() && sentence.back() == '\n') {
        sentence.pop_back();
    }
    std::fputs(wrap(sentence, screen_width, "  ").c_str(), stdout);
    if (page* html = page_in_making()) {
        html->note(sentence);
    }
}

const char* verdict_word(verdict judged)
{
    switch (judged) {
    case verdict::right: return "right result";
    case verdict::race: return "race showed";
    case verdict::broken: return "ended abnormally";
    }
    return "";
}

// Runs one program again and again, judging every run, until the asked
// number of runs is reached or the time budget is spent. A run still going
// when the budget is spent is stopped there (the guarded race checks take
// seconds for their 100000 trials on two processors) and judged by what it
// had printed until then.
tally repeat_runs(tour_context& ctx, const program_entry& entry)
{
    using namespace std::chrono;
    tally counts;
    const int team = team_size(ctx, entry);
    const auto start = steady_clock::now();
    const auto budget = duration_cast<milliseconds>(duration<double>(ctx.chosen.budget));
    for (int run = 1; run <= ctx.chosen.repeat; ++run) {
        auto settings = run_settings(ctx);
        const auto left = budget - duration_cast<milliseconds>(steady_clock::now() - start);
        settings.timeout = std::max(left, milliseconds(1000));
        auto result = runner::run_program(entry.name, settings);
        if (result.timed_out) {
            // The last line was cut in the middle when the run was stopped: leave it out.
            const auto last_break = result.out.find_last_of('\n');
            result.out.erase(last_break == std::string::npos ? 0 : last_break + 1);
        }
        if (result.timed_out) {
            ++counts.cut_short;
        }
        const verdict judged = judge_run(result, entry.judged, team);
        ++counts.runs;
        if (entry.steady != nullptr && judge_run(result, entry.steady, team) == verdict::right) {
            ++counts.steady;
        }
        if (judged == verdict::right) {
            ++(result.timed_out ? counts.right_so_far : counts.right);
        } else if (judged == verdict::race) {
            ++counts.races;
        } else if (++counts.broken == 1) {
            counts.first_broken = result;
        }
        // Keep the first run that raced, so that the learner sees the race itself;
        // until one does, the latest run, but not one cut short over a whole one.
        if (judged == verdict::race ? counts.races == 1
                                    : counts.races == 0 && (run == 1 || !result.timed_out || counts.sample.timed_out)) {
            counts.sample = result;
        }
        std::string note = verdict_word(judged);
        if (result.timed_out) {
            note = (judged == verdict::right ? "right so far" : note) + " (stopped at the time limit)";
        }
        ctx.meter.step(run, ctx.chosen.repeat, note);
        if (run < ctx.chosen.repeat && steady_clock::now() - start >= budget) {
            counts.stopped_early = true;
            break;
        }
    }
    ctx.meter.finish();
    if (counts.broken > 0) {
        ++ctx.misbehaved;
    }
    return counts;
}

std::string runs_text(int count)
{
    return std::to_string(count) + (count == 1 ? " run" : " runs");
}

// "right in 3 of 3 runs"; a run stopped at the time limit was right only so far.
std::string right_words(const tally& counts)
{
    const std::string of = " of " + runs_text(counts.runs);
    if (counts.right_so_far == 0) {
        return "right in " + std::to_string(counts.right) + of;
    }
    const std::string so_far = "right so far in " + std::to_string(counts.right_so_far);
    if (counts.right == 0) {
        return so_far + of + " (stopped at the time limit)";
    }
    return "right in " + std::to_string(counts.right) + of + ", and " + so_far + " more (stopped at the time limit)";
}

// The same for a race demonstration whose race did not show.
std::string unraced_words(const tally& counts)
{
    if (counts.right_so_far > 0) {
        return right_words(counts);
    }
    if (counts.runs == 1) {
        return "the one run gave the right result";
    }
    return (counts.right == counts.runs ? "all " : std::to_string(counts.right) + " of ") + runs_text(counts.runs) +
           " gave the right result";
}

std::string capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

void print_budget_note(const tour_context& ctx, const tally& counts)
{
    if (counts.cut_short > 0) {
        say("(%s stopped at the time limit and judged by what %s printed until then)",
            counts.cut_short == 1 ? "one run was" : (std::to_string(counts.cut_short) + " runs were").c_str(),
            counts.cut_short == 1 ? "it had" : "they had");
    }
    if (counts.stopped_early) {
        say("(stopped after %s of %d: the %.0f-second budget was spent; --budget raises it)",
            runs_text(counts.runs).c_str(), ctx.chosen.repeat, ctx.chosen.budget);
    }
    if (counts.broken > 0) {
        const auto& run = counts.first_broken;
        const ending ended = how_it_ended(run);
        const std::string how = ended == ending::killed || ended == ending::time_limit
                                    ? "was killed by signal " + std::to_string(run.signal)
                                    : "ended with status " + std::to_string(run.status);
        say("!! %s did not end as it should: the first %s.", runs_text(counts.broken).c_str(), how.c_str());
    }
}

// Keeps the counts for the page's bars: the demonstration and, when it ran, its guarded form.
void record_race(const tour_context& ctx, const program_entry& entry, const tally& counts,
                 const program_entry* partner = nullptr, const tally* guarded = nullptr)
{
    page* html = page_in_making();
    if (html == nullptr || html->current() == nullptr) {
        return;
    }
    auto& shown = *html->current();
    shown.race.push_back({entry.name, counts.runs, counts.right, counts.races, counts.broken});
    if (partner != nullptr && guarded != nullptr) {
        shown.race.push_back({partner->name, guarded->runs, guarded->right, guarded->races, guarded->broken});
    }
    shown.race_threads = team_words(ctx, entry);
}

const char* empty_note(const program_entry& entry)
{
    return entry.output == output_kind::nothing ? "(no output, as it should be)" : "(no output)";
}

void show_race(tour_context& ctx, const program_entry& entry)
{
    print_header(entry);
    print_command(command_line(ctx, entry.name), "up to " + runs_text(ctx.chosen.repeat));
    const tally counts = repeat_runs(ctx, entry);
    ctx.tallies[entry.name] = counts;
    const std::string threads = team_words(ctx, entry);
    if (counts.races > 0) {
        const int right_runs = counts.right + counts.right_so_far;
        std::string right;
        if (entry.right_means != nullptr) {
            right = (right_runs == 0 ? std::string("no run") : runs_text(right_runs)) + " had " + entry.right_means;
        } else {
            right = right_runs == 0 ? "the right result never came out"
                                    : "the right result came out in " + std::to_string(right_runs);
        }
        if (counts.right_so_far > 0) {
            right += " (" + std::to_string(counts.right_so_far) + " of them stopped at the time limit)";
        }
        say("The race showed in %d of %s; %s. (%s)\n", counts.races, runs_text(counts.runs).c_str(), right.c_str(),
            threads.c_str());
        if (entry.steady != nullptr) {
            say("%s in %d of %s.\n", capitalised(entry.steady_means).c_str(), counts.steady,
                runs_text(counts.runs).c_str());
        }
        print_budget_note(ctx, counts);
        say("A race looks like this: %s. One run where it showed:\n", entry.race_sign);
    } else {
        say("The race did not show on this machine: %s. (%s)\n", unraced_words(counts).c_str(), threads.c_str());
        if (team_size(ctx, entry) == 1) {
            say("With one thread there is nobody to race with: try --threads 4.\n");
        } else {
            say("It is still there: try more runs (--repeat 100) or more threads (--threads %d).\n",
                2 * team_size(ctx, entry));
        }
        print_budget_note(ctx, counts);
        say("A race would look like this: %s. One of the runs:\n", entry.race_sign);
    }
    print_output(counts.sample, empty_note(entry));
    print_gloss(ctx, counts.sample);

    if (entry.partner == nullptr) {
        record_race(ctx, entry, counts);
        std::printf("\n");
        return;
    }
    const program_entry* partner = find_program(entry.partner);
    if (!is_built(partner->name)) {
        record_race(ctx, entry, counts);
        std::printf("Its guarded form, %s, is not built yet.\n\n", partner->name);
        return;
    }
    std::printf("Beside it, the guarded form %s:\n", partner->name);
    print_command(command_line(ctx, partner->name), "up to " + runs_text(ctx.chosen.repeat));
    const tally guarded = repeat_runs(ctx, *partner);
    ctx.tallies[partner->name] = guarded;
    record_race(ctx, entry, counts, partner, &guarded);
    say("%s: %s. (%s)\n", partner->name, right_words(guarded).c_str(), team_words(ctx, *partner).c_str());
    print_budget_note(ctx, guarded);
    std::printf("\n");
}

void show_guarded(tour_context& ctx, const program_entry& entry)
{
    print_header(entry);
    const auto known = ctx.tallies.find(entry.name);
    if (known != ctx.tallies.end()) {
        // Already run beside its race demonstration: show what those runs gave.
        const tally& counts = known->second;
        const char* beside = "its race demonstration";
        for (const auto& other : programs()) {
            if (other.partner != nullptr && other.partner == std::string(entry.name)) {
                beside = other.name;
                break;
            }
        }
        print_command(command_line(ctx, entry.name));
        say("(run above, beside %s: %s)", beside, right_words(counts).c_str());
        print_output(counts.sample, empty_note(entry));
        print_gloss(ctx, counts.sample);
        std::printf("\n");
        return;
    }
    print_command(command_line(ctx, entry.name), "up to " + runs_text(ctx.chosen.repeat));
    const tally counts = repeat_runs(ctx, entry);
    ctx.tallies[entry.name] = counts;
    say("%s. (%s)\n", capitalised(right_words(counts)).c_str(), team_words(ctx, entry).c_str());
    print_budget_note(ctx, counts);
    print_output(counts.sample, empty_note(entry));
    print_gloss(ctx, counts.sample);
    std::printf("\n");
}

void show_once(tour_context& ctx, const program_entry& entry)
{
    print_header(entry);
    print_command(command_line(ctx, entry.name));
    const auto result = runner::run_program(entry.name, run_settings(ctx));
    print_output(result, empty_note(entry));
    print_gloss(ctx, result);
    check_status(ctx, entry.name, result);
    std::printf("\n");
}

// A program whose lesson is one setting of the environment: run with it, then
// once without it, so that the two outputs stand one under the other.
void show_with_setting(tour_context& ctx, const program_entry& entry)
{
    print_header(entry);
    const std::string setting = entry.setting;
    const std::string name = setting.substr(0, setting.find('='));
    auto with = run_settings(ctx);
    with.env[name] = setting.substr(name.size() + 1);
    std::printf("$ %s\n", with_setting(name, with.env[name], command_line(ctx, entry.name)).c_str());
    const auto result = runner::run_program(entry.name, with);
    print_output(result, empty_note(entry));
    print_gloss(ctx, result);
    check_status(ctx, entry.name, result);

    auto without = run_settings(ctx);
    without.unset_env.push_back(name);
    say("The same without %s:", name.c_str());
    // Shown as it would be typed, also when the tour's own environment sets it.
    std::printf("$ %s\n", without_setting(name, command_line(ctx, entry.name)).c_str());
    const auto plain = runner::run_program(entry.name, without);
    print_output(plain, empty_note(entry));
    print_gloss(ctx, plain);
    check_status(ctx, entry.name, plain);
    std::printf("\n");
}

bool chosen_program(const options& chosen, const program_entry& entry)
{
    return (chosen.subsystem.empty() || chosen.subsystem == entry.subsystem) &&
           (chosen.program.empty() || chosen.program == entry.name);
}

}  // namespace

void tell(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    std::fputs(text.c_str(), stdout);
    if (page* html = page_in_making()) {
        html->note(text);
    }
}

bool is_built(const std::string& name)
{
    return runner::program_built(name);
}

std::string command_line(const tour_context& ctx, const std::string& name, const std::vector<std::string>& args)
{
    std::string line = command_word(shown_path(runner::program_path(name)));
    for (const auto& arg : args) {
        line += " " + command_word(shown_path(arg));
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
    settings.timeout = std::chrono::seconds(60);
    return settings;
}

int team_size(const tour_context& ctx, const program_entry& entry)
{
    if (entry.team > 0) {
        return entry.team;
    }
    if (ctx.chosen.threads > 0) {
        return ctx.chosen.threads;
    }
    const int asked = environment_team();
    return asked > 0 ? asked : ctx.processors;
}

std::string team_words(const tour_context& ctx, const program_entry& entry)
{
    const int team = team_size(ctx, entry);
    std::string words = std::to_string(team) + (team == 1 ? " thread" : " threads");
    if (entry.team > 0) {
        words += ", fixed by num_threads(" + std::to_string(entry.team) + ") in the program";
    } else if (ctx.chosen.threads > 0) {
        words += ", from --threads";
    } else if (environment_team() > 0) {
        words += ", from OMP_NUM_THREADS";
    } else {
        words += ", the runtime's default of one per processor";
    }
    words += "; " + std::to_string(ctx.processors) + (ctx.processors == 1 ? " processor" : " processors");
    return words;
}

void print_header(const program_entry& entry)
{
    if (page* html = page_in_making()) {
        auto& shown = html->add_program(entry.name, entry.look_for);
        read_program_source(entry.name, shown.source_name, shown.source);
    }
    std::printf("-- %s --\n", entry.name);
    std::fputs(wrap(std::string("Look for: ") + entry.look_for, screen_width, "  ").c_str(), stdout);
}

void print_command(const std::string& line, const std::string& note)
{
    std::printf(note.empty() ? "$ %s\n" : "$ %s    (%s)\n", line.c_str(), note.c_str());
    if (page* html = page_in_making(); html != nullptr && html->current() != nullptr) {
        html->current()->shown.push_back({page_program::item::type::command, line, "", ""});
    }
}

void print_output(const runner::run_result& run, const char* empty_note)
{
    if (run.out.empty() && run.err.empty()) {
        std::printf("    %s\n", empty_note);
    }
    const std::string shown = abridge(run.out, whole_lines, head_lines, tail_lines);
    for (const auto& line : runner::lines(shown)) {
        std::printf(line.empty() ? "\n" : "    %s\n", line.c_str());
    }
    if (!run.out.empty() && run.out.back() != '\n') {
        std::printf("    (the output ends without a line break)\n");
    }
    const std::string errors = abridge(run.err, whole_lines, head_lines, tail_lines);
    if (!run.err.empty()) {
        std::printf("  on standard error:\n");
        for (const auto& line : runner::lines(errors)) {
            std::printf("    %s\n", line.c_str());
        }
    }
    char ended[96];
    switch (how_it_ended(run)) {
    case ending::time_limit:
        std::snprintf(ended, sizeof ended, "[stopped at the time limit, still running, after %d lines]",
                      line_count(run.out));
        break;
    case ending::killed: std::snprintf(ended, sizeof ended, "[killed by signal %d]", run.signal); break;
    case ending::expected_status:
    case ending::other_status:
        // A program's -1 arrives as 255.
        std::snprintf(ended, sizeof ended, "[status %d]", run.status == 255 ? -1 : run.status);
        break;
    }
    std::printf("  %s\n", ended);
    if (page* html = page_in_making(); html != nullptr && html->current() != nullptr) {
        html->current()->shown.push_back({page_program::item::type::output,
                                          run.out.empty() && run.err.empty() ? std::string(empty_note) : shown, errors,
                                          ended});
    }
}

void print_gloss(tour_context& ctx, const runner::run_result& run)
{
    if (!ctx.chosen.gloss) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> fresh;  // the line as printed, its English
    for (const std::string* stream : {&run.out, &run.err}) {
        for (const auto& line : runner::lines(*stream)) {
            if (!has_japanese(line)) {
                continue;
            }
            const gloss_entry* entry = gloss_of(line);
            if (entry != nullptr && ctx.glossed.insert(entry).second) {
                fresh.emplace_back(line, english_of(line));
            }
        }
    }
    if (fresh.empty()) {
        return;
    }
    std::printf("  In English (each Japanese line the first time it appears):\n");
    for (const auto& [line, english] : fresh) {
        std::printf("    %s\n      = %s\n", line.c_str(), english.c_str());
    }
}

void report_skipped(tour_context& ctx, const program_entry& entry)
{
    std::printf("-- %s --\n(%s: %s is missing, so the tour skips it)\n\n", entry.name, missing_words(),
                shown_path(runner::program_path(entry.name)).c_str());
    if (page* html = page_in_making()) {
        html->add_program(entry.name, entry.look_for).skipped = true;
    }
    ++ctx.skipped;
}

bool check_status(tour_context& ctx, const std::string& name, const runner::run_result& run, int expected)
{
    if (how_it_ended(run, expected) == ending::expected_status) {
        return true;
    }
    std::printf("  !! %s should have ended with status %d.\n", name.c_str(), expected);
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
                              is_built(entry.name) ? "" : "(not built yet)");
                text += line;
            }
        }
    }
    return text;
}

namespace {

// How the page was made, as a command line that makes it again.
std::string page_command(const options& chosen)
{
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
    char rest[64];
    std::snprintf(rest, sizeof rest, " --repeat %d --budget %.0f", chosen.repeat, chosen.budget);
    return line + rest;
}

int walk(tour_context& ctx);

}  // namespace

int run_tour(const options& chosen)
{
    tour_context ctx(chosen);
    page html;
    if (!chosen.html.empty()) {
        html.set_command(page_command(chosen));
        make_page(&html);
    }
    const int status = walk(ctx);
    make_page(nullptr);
    if (chosen.html.empty()) {
        return status;
    }
    std::string error;
    if (!html.write(chosen.html, error)) {
        std::fprintf(stderr, "tour: %s\n", error.c_str());
        return 1;
    }
    std::printf("The page is in %s.\n", shown_path(chosen.html).c_str());
    return status;
}

namespace {

int walk(tour_context& ctx)
{
    const options& chosen = ctx.chosen;
    ctx.processors = runner::own_processor_count();
    // Removed, with the sample files in it, whichever way the tour ends.
    prepare_scratch_place();
    const support::scratch_dir work_dir("tour");
    if (!work_dir.made()) {
        std::fprintf(stderr, "tour: cannot make a directory for the sample files\n");
        return 1;
    }
    ctx.work_dir = spelled_folder(work_dir.path());
    if (page* html = page_in_making()) {
        html->set_machine(machine_line(ctx.processors));
    }

    std::printf("A tour of the collection: %d %s available", ctx.processors,
                ctx.processors == 1 ? "processor" : "processors");
    if (chosen.threads > 0) {
        std::printf(", every program run with OMP_NUM_THREADS=%d", chosen.threads);
    } else if (environment_team() > 0) {
        std::printf(", OMP_NUM_THREADS=%d from the environment", environment_team());
    }
    std::printf(".\n\n");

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
        std::printf("== %d. %s (%s/) ==\n", number, subsystem.title, subsystem.name);
        if (page* html = page_in_making()) {
            html->add_subsystem(number, subsystem.name, subsystem.title, subsystem.teaches);
        }
        std::printf("%s\n", wrap(std::string("These programs show ") + subsystem.teaches, screen_width, "").c_str());
        // A subsystem that has not landed at all takes one line, not one per program.
        int missing = 0, chosen_count = 0;
        for (const auto& entry : programs()) {
            if (entry.subsystem == std::string(subsystem.name) && chosen_program(chosen, entry)) {
                ++chosen_count;
                missing += is_built(entry.name) ? 0 : 1;
            }
        }
        if (missing == chosen_count && chosen_count > 1) {
            std::printf("(none of its %d programs is %s, so the tour skips them)\n\n", chosen_count, present_words());
            if (page* html = page_in_making()) {
                html->note("None of its " + std::to_string(chosen_count) + " programs is " + present_words() +
                           ", so the tour skipped them.");
            }
            ctx.skipped += missing;
            continue;
        }
        if (subsystem.name == std::string("sound")) {
            tour_sound(ctx);
            continue;
        }
        if (subsystem.name == std::string("image")) {
            tour_image(ctx);
            continue;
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
                show_once(ctx, entry);
            }
        }
    }

    if (ctx.skipped > 0) {
        report_missing(ctx.skipped);
    }
    page* html = page_in_making();
    if (ctx.misbehaved > 0) {
        std::printf("%d %s not end as expected: see the lines marked above.\n", ctx.misbehaved,
                    ctx.misbehaved == 1 ? "program did" : "programs did");
        if (html != nullptr) {
            html->finish(std::to_string(ctx.misbehaved) + (ctx.misbehaved == 1 ? " program" : " programs") +
                         " did not end as expected: see the marked sections.");
        }
        return 1;
    }
    std::printf("The tour is over.\n");
    if (html != nullptr) {
        html->finish("The tour is over: every program it ran ended as expected.");
    }
    return 0;
}

}  // namespace

}  // namespace tour
