// The tour as one page: what the walk saw, kept program by program, and
// written out as a single self-contained HTML file (styles and pictures
// inline, nothing fetched from anywhere) for a teacher to project or hand out.
#pragma once

#include <string>
#include <vector>

namespace tour {

// How the runs of one program of a race demonstration came out.
struct page_runs {
    std::string program;
    int runs = 0;
    int right = 0;
    int races = 0;
    int broken = 0;
};

// One row of the sound section's table: a tone's level in each channel,
// before and after the conversion (1: as loud as it was mixed in).
struct page_level {
    std::string sound;
    double before_left = 0, before_right = 0, after_left = 0, after_right = 0;
};

// A picture shown inline, as the bytes of a file the browser reads itself.
struct page_picture {
    std::string caption;
    std::string mime;  // e.g. "image/bmp"
    std::string bytes;
};

struct page_program {
    std::string name;
    std::string look_for;
    std::string source_name;  // the source file, relative to the top of the tree
    std::string source;       // its text; empty when it could not be read
    // What the console showed of it, in its order.
    struct item {
        enum class type { command, output, note } what;
        std::string text;    // the exact command line, the output (abridged when long), or a sentence
        std::string errors;  // an output's standard error, abridged likewise
        std::string ending;  // an output's "[status 0]", "[killed by signal 9]", ...
    };
    std::vector<item> shown;
    std::vector<page_runs> race;  // the demonstration and its guarded form
    std::string race_threads;     // the thread count the race runs used, in words
    std::vector<page_level> levels;
    std::vector<page_picture> pictures;
    std::vector<long long> cycles;  // cycle counts the program printed
    bool skipped = false;           // not built yet
};

struct page_subsystem {
    int number = 0;
    std::string name;
    std::string title;
    std::string teaches;
    std::vector<std::string> notes;  // what the tour says before the programs
    std::vector<page_program> programs;
};

class page {
public:
    // What tells a page from another machine's: the processor, its count, the compiler, the date.
    void set_machine(const std::string& machine) { machine_ = machine; }
    void set_command(const std::string& command) { command_ = command; }

    page_subsystem& add_subsystem(int number, const std::string& name, const std::string& title,
                                  const std::string& teaches);
    page_program& add_program(const std::string& name, const std::string& look_for);
    // The program that the walk is showing now; nullptr before the first.
    page_program* current();
    // The subsystem that the walk is in now; add_subsystem must have come first.
    page_subsystem& current_subsystem() { return subsystems_.back(); }
    void note(const std::string& sentence);
    void finish(const std::string& closing) { closing_ = closing; }

    std::string html() const;
    // Writes the page; on failure says why.
    bool write(const std::string& path, std::string& error) const;

private:
    std::string machine_;
    std::string command_;
    std::string closing_;
    std::vector<page_subsystem> subsystems_;
};

// The page that the running tour fills, or nullptr when no page was asked
// for. The walk's printing steps record into it what they show, so that the
// console and the page never tell different stories.
page* page_in_making();
void make_page(page* filled);

// Finds the source file of a program in the list the build writes
// (name, then the path below the top of the tree) and reads it; false when
// either cannot be read, as for a tour moved away from its tree.
bool read_program_source(const std::string& name, std::string& source_name, std::string& text);

// The machine the page was made on, in one line: processor model, processors
// available, compiler, date and time (UTC).
std::string machine_line(int processors);

// Pieces of the page, for the tests.
std::string html_escaped(const std::string& text);
std::string base64(const std::string& bytes);
// The source with the lines that matter marked: OpenMP directives and
// routines, the shared accesses a lesson is about, the SIMD intrinsics.
std::string marked_source(const std::string& source);
// Bars of right and racy runs, one a program.
std::string race_svg(const std::vector<page_runs>& runs);
// Bars of each tone's level in each channel, before and after.
std::string levels_svg(const std::vector<page_level>& levels);

}  // namespace tour
