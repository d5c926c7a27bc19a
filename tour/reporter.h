// Everything the tour shows goes through its one reporter, once. The reporter
// hands each piece to its outputs: the console always, and the page when one
// was asked for. The walk never asks which outputs there are, so the console
// and the page cannot tell different stories.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "options.h"
#include "progress.h"

namespace tour {

// What a run printed, ready to show: abridged when long, with how it ended.
struct shown_run {
    std::string out;         // abridged
    std::string err;         // abridged
    std::string ending;      // "[status 0]", "[killed by signal 9]", ...
    std::string empty_note;  // when it printed nothing on either stream, what to say instead; else ""
    bool ends_without_break = false;
};

// One bar of the race chart: a series of runs of one program, counted by outcome.
struct race_bar {
    std::string program;
    int runs = 0;
    int right = 0;
    int right_so_far = 0;
    int raced = 0;
    int broken = 0;
    int not_decided = 0;
    std::string team;  // the team the bar's runs ran with, in words ("4 threads")
};

// One row of the sound section's table: a tone's level in each channel,
// before and after the conversion (1: as loud as it was mixed in).
struct level_row {
    std::string sound;
    double before_left = 0, before_right = 0, after_left = 0, after_right = 0;
};

// A picture shown on the page, as the bytes of a file the browser reads itself.
struct picture {
    std::string caption;
    std::string mime;  // e.g. "image/bmp"
    std::string bytes;
};

using glossed_lines = std::vector<std::pair<std::string, std::string>>;  // a line as printed, its English

// One output of the reporter. Each takes what it can show and leaves the
// rest: every piece does nothing unless an output overrides it, so that an
// output (or a test's double) writes only the pieces it shows.
class report_output {
public:
    virtual ~report_output() = default;
    virtual void opening(const std::string& /*line*/) {}
    virtual void subsystem(int /*number*/, const std::string& /*name*/, const std::string& /*title*/,
                           const std::string& /*teaches*/)
    {
    }
    virtual void program(const std::string& /*name*/, const std::string& /*look_for*/) {}
    virtual void skipped(const std::string& /*name*/, const std::string& /*look_for*/, const std::string& /*missing*/)
    {
    }
    virtual void command(const std::string& /*line*/, const std::string& /*note*/) {}
    virtual void output(const shown_run& /*run*/) {}
    // One of the tour's sentences; `wrapped`: broken to the screen's width on the console.
    virtual void sentence(const std::string& /*text*/, bool /*wrapped*/) {}
    // Something that did not go as it should ("!! ..."): marked where it stands.
    virtual void mark(const std::string& /*text*/) {}
    virtual void gloss(const glossed_lines& /*lines*/) {}
    virtual void race_bars(const std::vector<race_bar>& /*bars*/) {}
    virtual void levels(const std::vector<level_row>& /*rows*/) {}
    virtual void cycle_counts(const std::vector<long long>& /*counts*/) {}  // of this program
    virtual void cycle_table(
        const std::vector<std::pair<std::string, std::vector<long long>>>& /*rows*/)  // beside each other
    {
    }
    virtual void pictures(const std::vector<picture>& /*shown*/) {}
    virtual void step(int /*done*/, int /*total*/, const std::string& /*note*/) {}  // progress of a series
    virtual void steps_done() {}
    virtual void blank() {}
    virtual void closing(const std::string& /*text*/) {}
};

class reporter {
public:
    explicit reporter(const options& chosen);
    ~reporter();
    reporter(const reporter&) = delete;
    reporter& operator=(const reporter&) = delete;

    // Adds the page as a second output; the page command and machine line head it.
    void add_page(std::unique_ptr<report_output> page);

    void opening(const std::string& line);
    void subsystem(int number, const std::string& name, const std::string& title, const std::string& teaches);
    void program(const std::string& name, const std::string& look_for);
    void skipped(const std::string& name, const std::string& look_for, const std::string& missing);
    void command(const std::string& line, const std::string& note = "");
    void output(const shown_run& run);
    // The tour's own sentences: `say` breaks one to the screen, `tell` keeps its lines.
    __attribute__((format(printf, 2, 3))) void say(const char* format, ...);
    __attribute__((format(printf, 2, 3))) void tell(const char* format, ...);
    __attribute__((format(printf, 2, 3))) void mark(const char* format, ...);
    void gloss(const glossed_lines& lines);
    void race_bars(const std::vector<race_bar>& bars);
    void levels(const std::vector<level_row>& rows);
    void cycle_counts(const std::vector<long long>& counts);
    void cycle_table(const std::vector<std::pair<std::string, std::vector<long long>>>& rows);
    void pictures(const std::vector<picture>& shown);
    void step(int done, int total, const std::string& note);
    void steps_done();
    void blank();
    void closing(const std::string& text);

private:
    template <typename call>
    void each(call&& told);
    std::vector<std::unique_ptr<report_output>> outputs_;
};

// The console output, as the reporter makes it; for the tests.
std::unique_ptr<report_output> console_output(progress_style style);

}  // namespace tour
