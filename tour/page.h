// The tour as one page: what the walk showed, kept program by program, and
// written out as a single self-contained HTML file (styles and pictures
// inline, nothing fetched from anywhere) for a teacher to project or hand out.
// The page is one of the reporter's outputs: it sees exactly what the console sees.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "reporter.h"

namespace tour {

struct page_program {
    std::string name;
    std::string look_for;
    std::string source_name;  // the source file, relative to the top of the tree
    std::string source;       // its text; empty when it could not be read
    // What the console showed of it, in its order.
    struct item {
        enum class type { command, output, note, mark } what;
        std::string text;    // the exact command line, the output (abridged when long), or a sentence
        std::string errors;  // an output's standard error, abridged likewise
        std::string ending;  // an output's "[status 0]", "[killed by signal 9]", ...; a mark's anchor
    };
    std::vector<item> shown;
    std::vector<race_bar> race;  // the demonstration and its guarded form
    std::vector<level_row> levels;
    std::vector<picture> pictures;
    std::vector<long long> cycles;  // cycle counts the program printed
    bool skipped = false;           // not built yet
    bool openmp = true;             // built with OpenMP support (chain_plain and mode_banner_serial are not)
    std::string lab;                // its exercise in the race lab (its facts' "lab"), or empty
    bool wants_timeline = false;    // an OpenMP lesson, whose threads a timeline shows
    std::string timeline;           // an inline SVG of one run's threads, or empty
    std::string timeline_note;      // why it has none, when it should have one
};

struct page_subsystem {
    int number = 0;
    std::string name;
    std::string title;
    std::string teaches;
    std::vector<page_program::item> notes;  // what the tour says before the programs
    std::vector<page_program> programs;
};

// Where a mark stands, for the closing's links to it.
struct page_mark {
    std::string anchor;
    std::string where;  // the program, or the subsystem's title
};

struct page {
    std::string command;    // the tour's command line that makes the page again
    std::string machine;    // processor, its count, the compiler, the date
    std::string timelines;  // where the timelines come from, or how to get them, in one line
    std::string opening;
    std::string closing;
    std::vector<page_subsystem> subsystems;
    std::vector<page_mark> marks;

    std::string html() const;
};

// Where the page's timelines come from: a build of the programs with clang
// (libomp), whose runtime loads the timeline's tool. The tour itself may be
// built by g++; its own programs then have no tool interface to draw from.
struct timeline_build {
    std::string programs;  // the folder of its programs; empty: no timelines
    std::string tool;      // the OMPT tool its runtime loads
    std::string bounds;    // the shim that sees each chunk's iterations
    int threads = 0;       // the team each run gets; 0: as the environment has it
    int seconds = 60;      // a run still going then is stopped, and has no timeline (as the tour's own runs)
};

// The timelines' build for the page: `folder` (--timelines) when given, else
// this build when it has the tool (a clang build). Leaves `line` saying where
// they come from, or in one line how to get them; false, with `error` set,
// when the folder given holds no timeline tool.
bool find_timeline_build(const std::string& folder, timeline_build& found, std::string& line, std::string& error);

// One run of `program` under the tool, drawn as an inline SVG; empty, with
// `note` set, when it could not be drawn.
std::string timeline_of(const timeline_build& build, const std::string& program, std::string& note);

// The reporter's output that fills `filled` as the walk goes; with a build to
// draw from, each OpenMP program of the lessons gets a timeline.
std::unique_ptr<report_output> page_output(page& filled, const timeline_build& timelines = {});

// The page's file: a new file beside it is made before the tour starts (so
// that a folder that takes no file is found at once) and renamed over it at
// the end, so that an earlier page is never lost to a failure halfway.
class page_file {
public:
    ~page_file();
    // Makes the new file beside `path`; on failure says why.
    bool prepare(const std::string& path, std::string& error);
    // Writes the page into it and renames it into place; on failure removes it and says why.
    bool commit(const std::string& text, std::string& error);
    // The new file's path, kept as it is until commit, for a cleanup on a signal.
    const char* scratch_path() const { return scratch_.c_str(); }

private:
    std::string path_;
    std::string scratch_;
};

// The machine the page was made on, in one line: processor model, processors
// available, compiler, date and time (UTC).
std::string machine_line(int processors);

// Pieces of the page, for the tests.
std::string html_escaped(const std::string& text);
// The lines of a text, without their line breaks.
std::vector<std::string> split_lines(const std::string& text);
std::string base64(const std::string& bytes);
// The source with the lines that matter marked: OpenMP directives and
// routines, the shared accesses a lesson is about, the SIMD intrinsics.
// Comments are never marked; a line that calls a function whose body makes
// an unsynchronised access is marked as well as the function. A program built
// without OpenMP (`openmp` false) runs on one thread: nothing in it is shared
// unsynchronised. With `links`, the OpenMP words of a marked line link to the
// page's glossary.
std::string marked_source(const std::string& source, bool openmp = true, bool links = false);
// The OpenMP words the source uses in its code (directives, clauses, routines),
// each once, in the glossary's order.
std::vector<std::string> openmp_words(const std::string& source);
// Those of `used` that the glossary has, in its order.
std::vector<std::string> in_glossary_order(const std::set<std::string>& used);
// What an OpenMP word means, in one sentence; empty for a word the glossary lacks.
std::string openmp_word_meaning(const std::string& word);
// Whether the program was built with OpenMP support.
bool built_with_openmp(const std::string& name);
// Bars of the runs of each series, by outcome, each with its team.
std::string race_svg(const std::vector<race_bar>& bars);
// Bars of each tone's level in each channel, before and after.
std::string levels_svg(const std::vector<level_row>& levels);

}  // namespace tour
