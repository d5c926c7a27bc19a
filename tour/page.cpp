// The page as the reporter's second output, and the file it is written to.
#include "page.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "on_this_system.h"
#include "program_run.h"
#include "programs.h"
#include "sources.h"
#if defined(TOUR_TIMELINES)
#include "timeline.h"
#endif

namespace tour {

namespace {

// The page leaves out the glosses (it glosses every line of its outputs
// itself), the table of cycle counts (each program's stand in its section),
// the progress of a series and the blank lines.
class page_filler final : public report_output {
public:
    // The page is held by reference and must outlive this object; the timeline build is copied.
    page_filler(page& filled, const timeline_build& timelines) : page_(filled), timelines_(timelines) {}

    void opening(const std::string& line) override { page_.opening = line; }
    void subsystem(int number, const std::string& name, const std::string& title, const std::string& teaches) override
    {
        page_.subsystems.push_back({number, name, title, teaches, {}, {}});
        in_program_ = false;
    }
    void program(const std::string& name, const std::string& look_for) override
    {
        auto& shown = add_program(name, look_for);
        read_program_source(name, shown.source_name, shown.source);
        shown.openmp = built_with_openmp(name);
        const program_entry* entry = find_program(name);
        if (entry != nullptr && entry->lab != nullptr) {
            shown.lab = entry->lab;
        }
        shown.wants_timeline = entry != nullptr && wants_timeline(*entry, shown);
        if (shown.wants_timeline && !timelines_.programs.empty()) {
            shown.timeline = timeline_of(timelines_, name, shown.timeline_note);
        }
    }
    void skipped(const std::string& name, const std::string& look_for, const std::string&) override
    {
        add_program(name, look_for).skipped = true;
    }
    void command(const std::string& line, const std::string&) override
    {
        add_item({page_program::item::type::command, line, "", ""});
    }
    void output(const shown_run& run) override
    {
        add_item(
            {page_program::item::type::output, run.empty_note.empty() ? run.out : run.empty_note, run.err, run.ending});
    }
    void sentence(const std::string& text, bool) override
    {
        std::string trimmed = text;
        while (!trimmed.empty() && trimmed.back() == '\n') {
            trimmed.pop_back();
        }
        if (!trimmed.empty()) {
            add_item({page_program::item::type::note, trimmed, "", ""});
        }
    }
    void mark(const std::string& text) override
    {
        const std::string anchor = "mark-" + std::to_string(page_.marks.size() + 1);
        std::string where = "the tour";
        if (page_program* shown = current()) {
            where = shown->name;
        } else if (!page_.subsystems.empty()) {
            where = page_.subsystems.back().title;
        }
        page_.marks.push_back({anchor, where});
        add_item({page_program::item::type::mark, text, "", anchor});
    }
    void race_bars(const std::vector<race_bar>& bars) override
    {
        if (page_program* shown = current()) {
            shown->race = bars;
        }
    }
    void levels(const std::vector<level_row>& rows) override
    {
        if (page_program* shown = current()) {
            shown->levels = rows;
        }
    }
    void cycle_counts(const std::vector<long long>& counts) override
    {
        if (page_program* shown = current()) {
            shown->cycles = counts;
        }
    }
    void pictures(const std::vector<picture>& shown) override
    {
        if (page_program* program = current()) {
            program->pictures.insert(program->pictures.end(), shown.begin(), shown.end());
        }
    }
    void closing(const std::string& text) override { page_.closing = text; }

private:
    // The OpenMP programs of the lessons get a timeline of one run of their
    // own (the sound and image programs are run on sample files by their
    // sections, and have their own pictures). A program whose source has no
    // parallel region is not one: it starts its threads by hand, or none, or
    // is only vectorised (simd).
    static bool wants_timeline(const program_entry& entry, const page_program& shown)
    {
        static const char* const lessons[] = {"begin", "reference", "sync", "unparallel", "modern"};
        // Compared as std::string, so that the letters decide and not the addresses of two
        // literals.
        const bool lesson = std::any_of(std::begin(lessons), std::end(lessons),
                                        [&](const char* name) { return entry.subsystem == std::string(name); });
        if (!lesson || !shown.openmp) {
            return false;
        }
        const auto words = openmp_words(shown.source);
        // One entry has to be exactly "parallel"; a longer word that contains it does not count.
        return std::find(words.begin(), words.end(), "parallel") != words.end();
    }

    page_program& add_program(const std::string& name, const std::string& look_for)
    {
        // A program before any subsystem gets a nameless one, since back() on an empty vector is
        // undefined.
        if (page_.subsystems.empty()) {
            page_.subsystems.push_back({});
        }
        auto& programs = page_.subsystems.back().programs;
        programs.push_back({});
        programs.back().name = name;
        programs.back().look_for = look_for;
        in_program_ = true;
        return programs.back();
    }
    // The program that items and drawings belong to, or null outside one. The pointer is for use
    // at once: adding a program or subsystem may move what it points to.
    page_program* current()
    {
        if (!in_program_ || page_.subsystems.empty() || page_.subsystems.back().programs.empty()) {
            return nullptr;
        }
        return &page_.subsystems.back().programs.back();
    }
    void add_item(page_program::item item)
    {
        // Three places in turn: the current program, else the notes of the newest subsystem, else
        // the notes of a nameless subsystem made for it.
        if (page_program* shown = current()) {
            shown->shown.push_back(std::move(item));
        } else if (!page_.subsystems.empty()) {
            page_.subsystems.back().notes.push_back(std::move(item));
        } else {
            page_.subsystems.push_back({});
            page_.subsystems.back().notes.push_back(std::move(item));
        }
    }

    page& page_;
    timeline_build timelines_;
    bool in_program_ = false;  // a new subsystem starts outside any program
};

}  // namespace

std::unique_ptr<report_output> page_output(page& filled, const timeline_build& timelines)
{
    return std::make_unique<page_filler>(filled, timelines);
}

#if defined(TOUR_TIMELINES)
namespace {

// How to get timelines onto the page, for a page that has none.
const char* const how_to_get_timelines =
    "This page has no timelines of the threads: they need the programs built with clang (libomp). "
    "scripts/tour --html FILE makes that build (build/timeline) when clang is installed, "
    "or give tour --timelines build/timeline after scripts/timeline has made it.";

}  // namespace
#endif

bool find_timeline_build(const std::string& folder, timeline_build& found, std::string& line, std::string& error)
{
    namespace fs = std::filesystem;
#if defined(TOUR_TIMELINES)
    if (!folder.empty()) {
        const fs::path top = fs::absolute(folder);
        found.programs = (top / "bin").string();
        found.tool = (top / "timeline" / "libtimeline_tool.so").string();
        found.bounds = (top / "timeline" / "libtimeline_bounds.so").string();
        std::error_code failed;
        if (!fs::exists(found.tool, failed) || !fs::is_directory(found.programs, failed)) {
            error = "--timelines " + folder + ": no timeline tool in " + (top / "timeline").string() +
                    " (scripts/timeline makes a clang build that has one, in build/timeline)";
            found = {};
            return false;
        }
        if (!fs::exists(found.bounds, failed)) {
            found.bounds.clear();
        }
        line = "The timelines are of runs of the clang build in " + folder + ".";
        return true;
    }
    const timeline::tool_paths own = timeline::built_tool();
    std::error_code failed;
    if (!own.tool.empty() && fs::exists(own.tool, failed)) {
        found.programs = fs::path(runner::program_path("tour")).parent_path().string();
        found.tool = own.tool;
        found.bounds = own.bounds;
        line = "The timelines are of runs of this build's programs (built with clang).";
        return true;
    }
    found = {};
    line = how_to_get_timelines;
    return true;
#else
    if (!folder.empty()) {
        error = "--timelines " + folder +
                ": this build of the tour draws no timelines (the timeline's tool is not "
                "built for it)";
        return false;
    }
    found = {};
    line = no_timelines_line();
    return true;
#endif
}

std::string timeline_of(const timeline_build& build, const std::string& program, std::string& note)
{
#if defined(TOUR_TIMELINES)
    timeline::run_options options;
    options.program = (std::filesystem::path(build.programs) / program).string();
    options.threads = build.threads;
    // A few regions say what the program does to its team, and keep the picture small.
    options.region_limit = 4;
    options.timeout = std::chrono::seconds(build.seconds);
    options.tool = {build.tool, build.bounds};
    const timeline::run_result run = timeline::run(options);
    if (!run.recorded) {
        note = "No timeline: " + run.error +
               (run.timed_out ? " (after " + std::to_string(build.seconds) + " s under the timeline's tool)" : "") +
               ".";
        return "";
    }
    // A counter taken by every thread a thousand times waits at its lock a
    // thousand times: the first waits of each thread in each region tell it.
    timeline::record drawn = run.rec;
    constexpr int mutex_waits = 24;
    std::map<std::pair<int, int>, int> seen;
    bool thinned = false;
    std::erase_if(drawn.waits, [&](const timeline::wait& one) {
        if (one.kind != timeline::wait_kind::critical && one.kind != timeline::wait_kind::lock) {
            return false;
        }
        const bool beyond = ++seen[{one.region, one.thread}] > mutex_waits;
        thinned = thinned || beyond;
        return beyond;
    });
    if (thinned) {
        note = "Drawn: the first " + std::to_string(mutex_waits) +
               " waits at a lock or critical section of each thread in each region.";
    }
    // What this run printed stands in the picture, under the threads it drew.
    std::string picture = timeline::svg(drawn, program + ": one run's threads", run.out);
    // Inline in HTML an svg element needs no namespace, and the page names no address.
    const std::string space = " xmlns=\"http://www.w3.org/2000/svg\"";
    if (const auto at = picture.find(space); at != std::string::npos) {
        picture.erase(at, space.size());
    }
    // Bounded, so that a program of many events cannot swell the page.
    constexpr std::size_t largest = 600 * 1024;
    if (picture.size() > largest) {
        note = "No timeline: one run of it makes a picture too large for the page (scripts/timeline " + program +
               " --svg FILE draws it).";
        return "";
    }
    return picture;
#else
    (void)build;
    (void)program;
    note.clear();
    return "";
#endif
}

// scratch_ is set only between a good prepare and the end of commit, so a tour that stops in
// between takes its unfinished file with it. The error code keeps remove from throwing out of a
// destructor.
page_file::~page_file()
{
    if (!scratch_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(utf8_path(scratch_), ignored);
    }
}

// Claims a new scratch file beside the target, to be filled by commit. Being in the same folder
// lets commit rename it into place, and a folder that cannot be written in is found now. The
// members change only on success.
bool page_file::prepare(const std::string& path, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code failed;
    if (fs::is_directory(utf8_path(path), failed)) {
        error = "cannot write the page to " + path + ": it is a folder";
        return false;
    }
    const fs::path target = utf8_path(path);
    // A bare "page.html" has no parent path, so the current folder is named outright.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A name that is taken (a page of a killed tour with the same process id,
    // or anything planted there) is never opened: the next one is tried.
    const std::u8string stem =
        (folder / (u8"." + target.filename().u8string() + u8".tour-" + utf8_path(std::to_string(::getpid())).u8string()))
            .u8string();
    std::string scratch;
    bool made = false;
    for (int n = 0; n < 100 && !made; ++n) {
        // For out/page.html and process 1234 the names tried are out/.page.html.tour-1234, then
        // the same with "-1" up to "-99".
        scratch = std::string(stem.begin(), stem.end()) + (n == 0 ? "" : "-" + std::to_string(n));
        // Cleared, so that a failure that sets no errno is not taken for an old EEXIST; the
        // message below then falls back to EACCES.
        errno = 0;
        made = create_new_file(utf8_path(scratch));
        // Only a taken name is worth another try; a missing folder or a lack of rights would fail
        // for all of them.
        if (!made && errno != EEXIST) {
            break;
        }
    }
    if (!made) {
        const auto where = folder.u8string();
        error = "cannot write the page to " + path + ": " + std::strerror(errno != 0 ? errno : EACCES) +
                " (a new file in " + std::string(where.begin(), where.end()) + ")";
        return false;
    }
    path_ = path;
    scratch_ = scratch;
    return true;
}

// Needs a prepare that succeeded. The text is written whole to the scratch file, which is then
// renamed over the target, so a failed write leaves an earlier page as it was.
bool page_file::commit(const std::string& text, std::string& error)
{
    // Binary, so that line ends reach the file as they are in the text.
    std::ofstream out(utf8_path(scratch_), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the test: the last of the text may leave the buffer only here, and a full disk
    // would show only then.
    out.close();
    if (!out) {
        error = "cannot write the page to " + scratch_;
    } else if (std::error_code failed; std::filesystem::rename(utf8_path(scratch_), utf8_path(path_), failed), failed) {
        error = "cannot put the page in place of " + path_ + ": " + failed.message();
    } else {
        // The scratch name is gone after the rename; clearing it leaves the destructor nothing to
        // remove.
        scratch_.clear();
        return true;
    }
    // Reached after a failed write and a failed rename alike. With scratch_ cleared, another
    // commit needs a new prepare first.
    std::error_code ignored;
    std::filesystem::remove(utf8_path(scratch_), ignored);
    scratch_.clear();
    return false;
}

// Says what the page was made on: processor, number of processors, compiler and time in UTC,
// parted by semicolons.
std::string machine_line(int processors)
{
    std::string model = "an unknown processor";
    // Where this file does not exist the loop reads nothing and the model stays unknown; that is
    // no error.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.starts_with("model name")) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                // Takes what follows the colon and its spaces: "model name : X" gives "X". The
                // first such line is enough, as the file has one for each processor.
                model = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            break;
        }
    }
    char when[64];
    const std::time_t now = std::time(nullptr);
    // The tour makes its page on one thread, so the shared result of gmtime is safe here.
    const std::tm utc = *std::gmtime(&now);
    // The text has 20 characters and its closing null, well within the 64.
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &utc);
#if defined(__clang__)
    // clang defines __GNUC__ too, so it has to be asked for first.
    const std::string compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    const std::string compiler = "g++ " __VERSION__;
#else
    const std::string compiler = "an unknown compiler";
#endif
    return model + "; " + std::to_string(processors) + (processors == 1 ? " processor" : " processors") +
           " available; built with " + compiler + "; " + when;
}

}  // namespace tour
