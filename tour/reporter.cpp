// The reporter, which hands each piece to every output, and the console
// output, which prints the pieces it shows to the terminal.
#include "reporter.h"

#include <cstdarg>
#include <cstdio>

#include "abridge.h"
#include "on_this_system.h"
#include "program_run.h"

namespace tour {

namespace {

// The tour's own sentences are broken to fit this.
constexpr int screen_width = 78;

// Expands the format into a fixed buffer: at most 2047 bytes survive, and longer text is cut there
// without a word. The va_list is used up by the one vsnprintf call, so the caller starts and ends
// it and passes it here once.
std::string formatted(const char* format, va_list args)
{
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// Takes a fraction and gives a percentage padded to seven characters or more, so that the cells
// line up: 1.0 becomes " 100.0%", -0.25 becomes " -25.0%". The limit of 0.0005 is 0.05%, the point
// where one decimal stops rounding to zero: -0.0004 would otherwise print as -0.0%.
std::string level_text(double level)
{
    char text[32];
    // What rounds to 0.0 is shown as 0.0, not as -0.0.
    std::snprintf(text, sizeof text, "%6.1f%%", level > -0.0005 && level < 0.0005 ? 0.0 : 100 * level);
    return text;
}

// The console leaves the race chart, a program's own cycle counts (the
// table shows them beside each other) and the pictures to the page.
class console final : public report_output {
public:
    // The meter writes to stdout like every other method here, so progress lines and report text
    // keep their order.
    explicit console(progress_style style) : meter_(style, stdout) {}

    void opening(const std::string& line) override { std::printf("%s\n\n", line.c_str()); }
    void subsystem(int number, const std::string& name, const std::string& title, const std::string& teaches) override
    {
        std::printf("== %d. %s (%s/) ==\n", number, title.c_str(), name.c_str());
        std::printf("%s\n", judging::wrap("These programs show " + teaches, screen_width, "").c_str());
    }
    void program(const std::string& name, const std::string& look_for) override
    {
        std::printf("-- %s --\n", name.c_str());
        std::fputs(judging::wrap("Look for: " + look_for, screen_width, "  ").c_str(), stdout);
    }
    // The second argument, what to look for, is left unnamed because the console does not print
    // it; the reporter still hands it to every output.
    void skipped(const std::string& name, const std::string&, const std::string& missing) override
    {
        std::printf("-- %s --\n(%s: %s is missing, so the tour skips it)\n\n", name.c_str(), missing_words(),
                    missing.c_str());
    }
    void command(const std::string& line, const std::string& note) override
    {
        // With an empty note the chosen format has a single %s, and printf ignores the surplus
        // argument.
        std::printf(note.empty() ? "$ %s\n" : "$ %s    (%s)\n", line.c_str(), note.c_str());
    }
    // Standard output comes first and standard error after it, whatever order the program wrote
    // them in, since the run holds them as two separate texts. The ending is printed for every
    // run, even one that wrote nothing.
    void output(const shown_run& run) override
    {
        if (!run.empty_note.empty()) {
            std::printf("    %s\n", run.empty_note.c_str());
        }
        for (const auto& line : runner::lines(run.out)) {
            // An empty line is printed bare, without the indent, so no trailing spaces appear.
            std::printf(line.empty() ? "\n" : "    %s\n", line.c_str());
        }
        if (run.ends_without_break) {
            std::printf("    (the output ends without a line break)\n");
        }
        if (!run.err.empty()) {
            std::printf("  on standard error:\n");
            for (const auto& line : runner::lines(run.err)) {
                std::printf("    %s\n", line.c_str());
            }
        }
        std::printf("  %s\n", run.ending.c_str());
    }
    // Unwrapped text goes out exactly as given, with no indent and no line end added.
    void sentence(const std::string& text, bool wrapped) override
    {
        std::fputs(wrapped ? judging::wrap(text, screen_width, "  ").c_str() : text.c_str(), stdout);
    }
    void mark(const std::string& text) override
    {
        // The two spaces go in after the wrapping, so wrap does not count them in the width, and
        // they move only the first line. The temporary string lives until fputs returns, which
        // keeps the c_str() pointer valid.
        std::fputs(judging::wrap("!! " + text, screen_width, "     ").insert(0, "  ").c_str(), stdout);
    }
    void gloss(const glossed_lines& lines) override
    {
        std::printf("  In English (each Japanese line the first time it appears):\n");
        for (const auto& [line, english] : lines) {
            std::printf("    %s\n      = %s\n", line.c_str(), english.c_str());
        }
    }
    void levels(const std::vector<level_row>& rows) override
    {
        std::printf("  Levels, as a share of how loud each tone was mixed in (each channel projected\n"
                    "  onto the known tone; a minus sign means the tone came out inverted):\n");
        // This heading is spaced by hand to suit the row format below, so a change to either means
        // changing both. A sound name longer than 22 bytes is not cut; it pushes its row to the
        // right.
        std::printf("                             before:  left    right   after:  left    right\n");
        for (const auto& row : rows) {
            std::printf("    %-22s          %s %s          %s %s\n", row.sound.c_str(),
                        level_text(row.before_left).c_str(), level_text(row.before_right).c_str(),
                        level_text(row.after_left).c_str(), level_text(row.after_right).c_str());
        }
    }
    // Rows may hold different numbers of counts: each count is right-aligned in its own
    // 12-character column, and no heading is printed.
    void cycle_table(const std::vector<std::pair<std::string, std::vector<long long>>>& rows) override
    {
        for (const auto& [name, counts] : rows) {
            std::printf("    %-18s", name.c_str());
            for (long long count : counts) {
                std::printf(" %12lld", count);
            }
            std::printf("\n");
        }
    }
    void step(int done, int total, const std::string& note) override { meter_.step(done, total, note); }
    // On a terminal this wipes the counter line; without it the next text would carry on from the
    // end of the last count.
    void steps_done() override { meter_.finish(); }
    void blank() override { std::printf("\n"); }
    void closing(const std::string& text) override { std::printf("%s\n", text.c_str()); }

private:
    progress meter_;
};

}  // namespace

std::unique_ptr<report_output> console_output(progress_style style)
{
    // A console can be made only while report_output gives a body to each virtual method that
    // console does not override. A new pure virtual method there has to be added here too.
    return std::make_unique<console>(style);
}

reporter::reporter(const options& chosen)
{
    // The console goes in first, so it is told each piece before any page added later.
    outputs_.push_back(console_output(chosen.progress));
}

reporter::~reporter() = default;

// Takes over the page, which hears only what is reported from now on: earlier pieces are not
// replayed. It must not be null, as each() dereferences every output.
void reporter::add_page(std::unique_ptr<report_output> page)
{
    outputs_.push_back(std::move(page));
}

// Calls the outputs one after another in the order they were added and returns when the last is
// done, which is why the lambdas below can capture their arguments by reference.
template <typename call>
void reporter::each(call&& told)
{
    for (auto& output : outputs_) {
        told(*output);
    }
}

void reporter::opening(const std::string& line)
{
    each([&](report_output& to) { to.opening(line); });
}

void reporter::subsystem(int number, const std::string& name, const std::string& title, const std::string& teaches)
{
    each([&](report_output& to) { to.subsystem(number, name, title, teaches); });
}

void reporter::program(const std::string& name, const std::string& look_for)
{
    each([&](report_output& to) { to.program(name, look_for); });
}

void reporter::skipped(const std::string& name, const std::string& look_for, const std::string& missing)
{
    each([&](report_output& to) { to.skipped(name, look_for, missing); });
}

void reporter::command(const std::string& line, const std::string& note)
{
    each([&](report_output& to) { to.command(line, note); });
}

void reporter::output(const shown_run& run)
{
    each([&](report_output& to) { to.output(run); });
}

// Formats once, before the outputs are told, so that all of them get the same text. The first
// argument is a printf format: text that may hold a % has to go through "%s", as show_example
// does.
void reporter::say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = formatted(format, args);
    va_end(args);
    // One line break at the end is dropped, as the sentence is to be wrapped; "a\n\n" keeps its
    // first.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    each([&](report_output& to) { to.sentence(text, true); });
}

// Unlike say, passes the text on untouched, so the format must bring its own line breaks.
void reporter::tell(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    each([&](report_output& to) { to.sentence(text, false); });
}

void reporter::mark(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    each([&](report_output& to) { to.mark(text); });
}

void reporter::gloss(const glossed_lines& lines)
{
    each([&](report_output& to) { to.gloss(lines); });
}

void reporter::race_bars(const std::vector<race_bar>& bars)
{
    each([&](report_output& to) { to.race_bars(bars); });
}

void reporter::levels(const std::vector<level_row>& rows)
{
    each([&](report_output& to) { to.levels(rows); });
}

void reporter::cycle_counts(const std::vector<long long>& counts)
{
    each([&](report_output& to) { to.cycle_counts(counts); });
}

void reporter::cycle_table(const std::vector<std::pair<std::string, std::vector<long long>>>& rows)
{
    each([&](report_output& to) { to.cycle_table(rows); });
}

void reporter::pictures(const std::vector<picture>& shown)
{
    each([&](report_output& to) { to.pictures(shown); });
}

// The count need not reach the total: a race series stops early when its time budget is spent. The
// end is therefore told by steps_done, not by done equalling total.
void reporter::step(int done, int total, const std::string& note)
{
    each([&](report_output& to) { to.step(done, total, note); });
}

// Belongs after the last step and before the next piece of the report, as repeat_runs does it.
void reporter::steps_done()
{
    each([&](report_output& to) { to.steps_done(); });
}

void reporter::blank()
{
    each([&](report_output& to) { to.blank(); });
}

void reporter::closing(const std::string& text)
{
    each([&](report_output& to) { to.closing(text); });
}

}  // namespace tour
