// The page's HTML: its styles, its sections and the pieces they are made of.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <utility>

#include "gloss.h"
#include "on_this_system.h"
#include "page.h"
#include "programs.h"
#include "svg_writer.h"

namespace tour {

namespace {

// Large type and strong contrast, for a projector at the back of a room;
// code and output scroll sideways instead of wrapping, so that a line of a
// program stays one line. On a narrow screen the English of a line goes
// under it and an output's lines wrap at their spaces. On paper, a handout:
// every subsystem starts a sheet, the programs follow one another, a
// program's start (heading, source, first command) is never cut from what
// follows it, a long output breaks between its lines, nothing scrolls and
// nothing is cut.
const char* const style_sheet = R"(
:root { --ink: #111; --paper: #fff; --dim: #444; --rule: #bbb; --code: #f3f3f3;
        --right: #1b7a2e; --so-far: #7bb662; --race: #b3261e; --broken: #555; --undecided: #bbb; --mark: #fff2a8; --shared: #ffd8d8; --routine: #d8e8ff; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 76rem; padding: 1rem 1.25rem 4rem; color: var(--ink); background: var(--paper);
       font: 1.25rem/1.5 "DejaVu Sans", "Noto Sans", "Segoe UI", Arial, sans-serif; overflow-wrap: break-word; }
h1 { font-size: 2.2rem; margin: .5rem 0; }
h2 { font-size: 1.8rem; margin: 2.5rem 0 .5rem; border-bottom: 3px solid var(--ink); }
h3 { font-size: 1.5rem; margin: 2rem 0 .25rem; }
h3 a.self { color: var(--dim); text-decoration: none; margin-left: .4rem; font-size: 1.1rem; }
a { color: #0645ad; }
.machine { color: var(--dim); font-size: 1.05rem; }
nav ol { padding-left: 1.5rem; } nav li { margin: .35rem 0; }
nav ul { display: flex; flex-wrap: wrap; gap: .1rem 1rem; padding-left: 0; list-style: none; font-size: 1.05rem; }
section.program { border-top: 1px solid var(--rule); }
.look { font-size: 1.3rem; }
.note { margin: .4rem 0; }
.mark { margin: .4rem 0; padding: .2rem .5rem; border-left: 6px solid var(--race); background: #fde8e6; font-weight: bold; }
pre, .output { font: 1.05rem/1.35 "DejaVu Sans Mono", "Noto Sans Mono", Consolas, monospace; }
pre { background: var(--code); padding: .6rem .8rem; margin: .4rem 0; overflow-x: auto; white-space: pre; }
pre.command { background: #222; color: #fff; }
details > summary { cursor: pointer; font-weight: bold; margin: .5rem 0; }
.source .directive { background: var(--mark); font-weight: bold; display: inline-block; min-width: 100%; }
.source .shared { background: var(--shared); display: inline-block; min-width: 100%; }
.source .routine { background: var(--routine); display: inline-block; min-width: 100%; }
.legend span { padding: 0 .4rem; margin-right: .6rem; }
.legend .directive { background: var(--mark); font-weight: bold; }
.legend .shared { background: var(--shared); }
.legend .routine { background: var(--routine); }
.scroll { overflow-x: auto; background: var(--code); margin: .4rem 0; }
table.output { border-collapse: collapse; white-space: pre; }
table.output td { padding: 0 .8rem; vertical-align: top; }
table.output td.gloss { color: var(--dim); font-family: "DejaVu Sans", Arial, sans-serif; border-left: 3px solid var(--rule); }
.stream { font-weight: bold; margin: .5rem 0 0; }
.ending { color: var(--dim); }
table.levels { border-collapse: collapse; margin: .5rem 0; }
table.levels th, table.levels td { border: 1px solid var(--rule); padding: .2rem .7rem; text-align: right; }
table.levels th:first-child, table.levels td:first-child { text-align: left; }
figure { margin: .8rem 0; display: inline-block; vertical-align: top; margin-right: 1.5rem; }
figure img { image-rendering: pixelated; width: 256px; max-width: 100%; border: 1px solid var(--rule); }
figcaption { font-size: 1rem; color: var(--dim); max-width: 18rem; }
svg { max-width: 100%; height: auto; }
svg text { font-family: "DejaVu Sans", Arial, sans-serif; }
table.output td.gloss a, table.glossary a { color: inherit; }
.next { margin: .6rem 0; padding: .3rem .8rem; border-left: 6px solid #0645ad; background: #eef3fb; }
.next ul { margin: .2rem 0; padding-left: 1.2rem; }
.source a.word { color: inherit; text-decoration: underline dotted; }
figure.timeline { display: block; margin-right: 0; }
figure.timeline figcaption { max-width: none; }
table.glossary { border-collapse: collapse; margin: .5rem 0; }
table.glossary th, table.glossary td { border: 1px solid var(--rule); padding: .2rem .6rem; text-align: left; vertical-align: top; }
table.glossary :target, table.glossary tr:target td { background: var(--mark); }
@media (max-width: 40rem) {
  body { font-size: 1.05rem; padding: .5rem; } h1 { font-size: 1.6rem; } h2 { font-size: 1.35rem; }
  table.output { white-space: pre-wrap; width: 100%; }
  table.output tr { display: block; padding: .15rem 0; }
  table.output td { display: block; padding: 0 .5rem; }
  table.output td:empty { display: none; }
  table.output td.gloss { margin-left: 1.2rem; padding-left: .4rem; }
  table.levels, table.glossary { font-size: .95rem; }
  figure.timeline { overflow-x: auto; } figure.timeline svg { max-width: none; }
  table.levels th, table.levels td, table.glossary td { padding: .15rem .35rem; }
}
@media print {
  @page { size: A4; margin: 12mm; }
  :root { --code: #f6f6f6; font-size: 9pt; }
  body { max-width: none; padding: 0; font-size: 1rem; line-height: 1.3; }
  h1 { font-size: 18pt; } h2 { font-size: 14pt; margin-top: 0; } h3 { font-size: 12pt; margin: 1rem 0 .2rem; }
  .look { font-size: 1rem; }
  nav, h3 a.self, details > summary::marker { display: none; }
  a { color: inherit; text-decoration: none; }
  section.subsystem { break-before: page; }
  main > section.subsystem:first-child { break-before: auto; }
  h2, h3 { break-after: avoid; }
  /* A start taller than a sheet starts one, and breaks in its source. */
  div.start { break-inside: avoid; }
  pre.source { orphans: 10; widows: 3; }
  pre, table.levels, figure, svg, .next, .mark { break-inside: avoid; }
  pre.source { break-inside: auto; }
  table.output tr { break-inside: avoid; }
  pre, pre.source, .scroll, table.output { overflow: visible; white-space: pre-wrap; }
  pre, .output { font-size: 7.5pt; line-height: 1.25; }
  pre { padding: .3rem .5rem; margin: .25rem 0; }
  pre.command { background: none; color: var(--ink); border: 1px solid var(--ink); }
  .source .directive, .source .shared, .source .routine { display: inline; }
  svg { max-width: 100%; height: auto; }
  table.glossary { break-inside: auto; } table.glossary tr { break-inside: avoid; }
}
)";

// Keeps ASCII letters, digits, underscores and hyphens (in the default locale) and turns each
// other byte into a hyphen, so the id has as many bytes as the name: "a.b" gives "a-b". Names that
// differ just in replaced bytes get the same id. Links and their targets both go through here, so
// a change of the rule reaches both ends at once.
std::string anchor(const std::string& name)
{
    std::string id;
    for (char c : name) {
        // The cast matters because isalnum is undefined for a negative char, which a byte of UTF-8
        // text can be.
        id += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ? c : '-';
    }
    return id;
}

// The anchor of a Japanese line's row in the glossary.
std::string gloss_anchor(const gloss_entry* entry)
{
    // The row number is the entry's position found by pointer subtraction, counted from 1, so the
    // first entry gives "ja-1". The pointer must therefore point into glossary()'s own storage;
    // null or the address of a copy would make the subtraction meaningless.
    return "ja-" + std::to_string(entry - glossary().data() + 1);
}

// The output as a table: each line beside its English meaning, when it has
// one, linked to the line's row in the glossary.
std::string output_table(const std::string& output)
{
    std::string rows;
    for (const auto& line : split_lines(output)) {
        // A line without Japanese isn't looked up at all; null then stands both for that and for a
        // line the glossary doesn't have.
        const gloss_entry* entry = has_japanese(line) ? gloss_of(line) : nullptr;
        // English stays empty when there is no entry, so a non-empty string below also proves that
        // the entry can be used for the link.
        const std::string english = entry != nullptr ? english_of(line) : std::string();
        rows += "<tr><td>" + html_escaped(line) + "</td>";
        // A line without English still gets a second cell, which keeps two columns in each row;
        // the narrow-screen styles hide such an empty cell.
        rows += english.empty() ? "<td></td>"
                                : "<td class=\"gloss\"><a href=\"#" + gloss_anchor(entry) + "\">" +
                                      html_escaped(english) + "</a></td>";
        rows += "</tr>\n";
    }
    return "<div class=\"scroll\"><table class=\"output\">\n" + rows + "</table></div>\n";
}

// Every Japanese line the page shows (in the glossary's order) and every
// OpenMP word its sources and command lines use.
struct glossary_seen {
    // Holds addresses of glossary() elements, so a line seen many times counts once. The set sorts
    // by address; glossary_html takes the order of its rows from glossary() instead.
    std::set<const gloss_entry*> lines;
    // Filled at the end of glossary_of, once the words of the whole page are known and can be put
    // in order.
    std::vector<std::string> words;
};

// Adds what one item contributes: an output gives its Japanese lines, a command its environment
// settings, and notes and marks give nothing. Words gather in a set of their own because the
// vector in `seen` gets its order and its freedom from duplicates later.
void collect_glossary(const page_program::item& item, glossary_seen& seen, std::set<std::string>& words)
{
    if (item.what == page_program::item::type::output) {
        // Both streams are searched, since program_html shows both as output tables with links;
        // pointers avoid copying the texts into the list.
        for (const std::string* stream : {&item.text, &item.errors}) {
            for (const auto& line : split_lines(*stream)) {
                // The same lookup as in output_table, so that a line linked there finds its row in
                // the glossary.
                if (const gloss_entry* entry = has_japanese(line) ? gloss_of(line) : nullptr) {
                    seen.lines.insert(entry);
                }
            }
        }
    } else if (item.what == page_program::item::type::command) {
        // A plain substring search: a command line with OMP_NUM_THREADS=4 in it adds the word
        // OMP_NUM_THREADS, whatever its value.
        for (const char* setting : {"OMP_NUM_THREADS", "OMP_CANCELLATION"}) {
            if (item.text.find(setting) != std::string::npos) {
                words.insert(setting);
            }
        }
    }
}

// Walks the notes and programs of each subsystem in one pass and gathers into shared sets, so a
// line or word used by several programs ends up with one row.
glossary_seen glossary_of(const std::vector<page_subsystem>& subsystems)
{
    glossary_seen seen;
    std::set<std::string> words;
    for (const auto& subsystem : subsystems) {
        for (const auto& item : subsystem.notes) {
            collect_glossary(item, seen, words);
        }
        for (const auto& shown : subsystem.programs) {
            for (const auto& item : shown.shown) {
                collect_glossary(item, seen, words);
            }
            for (const auto& word : openmp_words(shown.source)) {
                words.insert(word);
            }
        }
    }
    // Ordering has to wait until the walk is over, because a later program may add a word that
    // belongs before those already found.
    seen.words = in_glossary_order(words);
    return seen;
}

// Returns an empty string when there is nothing to explain, which page::html also takes as the
// sign to leave the glossary out of the contents.
std::string glossary_html(const glossary_seen& seen)
{
    if (seen.lines.empty() && seen.words.empty()) {
        return "";
    }
    std::string html = "<section class=\"glossary\" id=\"glossary\">\n<h2>Glossary</h2>\n"
                       "<p>Every Japanese line on this page and every OpenMP word its programs use.</p>\n"
                       "<div class=\"scroll\"><table class=\"glossary\">\n"
                       "<tr><th>as printed or written</th><th>in English</th></tr>\n";
    // The loop must go by reference: the set holds the addresses of these very elements, and the
    // address of a copy would match none of them.
    for (const auto& entry : glossary()) {
        if (seen.lines.count(&entry) > 0) {
            html += "<tr id=\"" + gloss_anchor(&entry) + "\"><td lang=\"ja\">" + html_escaped(entry.japanese) +
                    "</td><td>" + html_escaped(entry.english) + "</td></tr>\n";
        }
    }
    // The words arrive in their final order. The prefix keeps their ids apart from those of the
    // Japanese lines: "atomic" would become "word-atomic", beside "ja-1".
    for (const auto& word : seen.words) {
        html += "<tr id=\"word-" + word + "\"><td><code>" + html_escaped(word) + "</code></td><td>" +
                html_escaped(openmp_word_meaning(word)) + "</td></tr>\n";
    }
    return html + "</table></div>\n</section>\n";
}

// Takes a fraction, not a percentage: 0.25 gives "25.0 %".
std::string percent(double level)
{
    char text[32];
    // A level smaller than 0.0005 either way would round to zero at one decimal, and a negative
    // one would print as "-0.0 %"; -0.0003 is therefore replaced by 0.0 first.
    std::snprintf(text, sizeof text, "%.1f %%", std::fabs(level) < 0.0005 ? 0.0 : 100 * level);
    return text;
}

// A sentence of the tour, or a mark with the anchor the closing links to.
std::string item_html(const page_program::item& item)
{
    // A mark carries its anchor in `ending`, the field that holds the exit status for an output.
    // It must be the same string as the anchor in the page's `marks`, or the closing's link leads
    // nowhere.
    if (item.what == page_program::item::type::mark) {
        return "<p class=\"mark\" id=\"" + item.ending + "\">!! " + html_escaped(item.text) + "</p>\n";
    }
    return "<p class=\"note\">" + html_escaped(item.text) + "</p>\n";
}

// One exercise of the race lab, with its commands where this build has the
// lab; the Windows build has none, and says where it runs.
std::string exercise_item(const std::string& exercise, const std::string& lead)
{
    // The exercise's name is escaped once here and reused for each command and path below. The
    // lead goes in as it is, so callers pass plain words or finished HTML.
    const std::string name = html_escaped(exercise);
    if (!has_race_lab) {
        return "<li>" + lead + " the race lab's exercise <code>" + name +
               "</code>; the race lab is not part of the Windows build (it needs clang's race detector): it runs "
               "with the collection on Linux.</li>\n";
    }
    return "<li>" + lead + " the race lab: <code>scripts/lab start " + name + "</code> copies it to <code>lab/" + name +
           "/" + name + ".cpp</code>; edit it, then <code>scripts/lab check " + name +
           "</code> says whether the mend holds (<code>scripts/lab hint " + name + "</code> for a hint).</li>\n";
}

// What to try next: a race demonstration's own exercise, then making its race
// show more often and comparing it with its guarded form; for another program,
// the exercise whose race is about the construct it shows.
std::string next_steps(const page_program& shown, const std::set<std::string>& sections)
{
    // A program that the lookup doesn't find is treated as one that isn't a race, and gets just
    // the exercise item.
    const program_entry* entry = find_program(shown.name);
    // True implies that the entry exists; the later uses of its team and partner rest on that.
    const bool race = entry != nullptr && entry->how == kind::race;
    std::string items;
    // When the lab's exercise has the program's own name, the reader mends this very race;
    // otherwise the exercise is a different program about the same construct. One of the two is
    // written in each case, so the list is not empty.
    items += shown.lab == shown.name ? exercise_item(shown.lab, "Mend it yourself in")
                                     : exercise_item(shown.lab, "A race about what it shows, to mend yourself in");
    if (race) {
        // A team fixed by num_threads(n) is not changed by --threads.
        const std::string threads = entry->team > 0 ? "" : " --threads 8";
        items += "<li>Make the race show more often: <code>" + std::string(tour_command) + " --program " +
                 html_escaped(shown.name) + " --repeat 100" + threads + "</code>.</li>\n";
    }
    // The partner is tested before it becomes a string, because building a std::string from a null
    // pointer is undefined.
    if (race && entry->partner != nullptr) {
        const std::string partner = html_escaped(entry->partner);
        // Linked where the page has its section; on a page of one program, how to see it.
        items +=
            "<li>Set its source beside that of its guarded form, " +
            (sections.count(entry->partner) > 0 ? "<a href=\"#" + anchor(entry->partner) + "\">" + partner + "</a>"
                                                : "<code>" + partner + "</code> (<code>" + std::string(tour_command) +
                                                      " --program " + partner + " --html FILE</code> shows it)") +
            ": what does that one do differently?</li>\n";
    }
    return "<div class=\"next\"><p><strong>What to try next</strong></p><ul>\n" + items + "</ul></div>\n";
}

// `lead` is the subsystem's heading and words before its first program,
// which go in that program's start so that no sheet ends with them alone.
std::string program_html(const page_program& shown, const std::set<std::string>& sections, const std::string& lead)
{
    const std::string id = anchor(shown.name);
    // Its start (heading, what to look for, the source, the first command)
    // stays together on paper; what follows may break across sheets.
    std::string html = "<section class=\"program\" id=\"" + id + "\">\n<div class=\"start\">\n" + lead + "<h3>" +
                       html_escaped(shown.name) + "<a class=\"self\" href=\"#" + id +
                       "\" aria-label=\"link to this program\">#</a></h3>\n";
    // This early return has to close both the start's div and the section itself. The lead is
    // already in the HTML by now, so the subsystem's heading survives even when its first program
    // was skipped.
    if (shown.skipped) {
        return html + "<p class=\"note\">Not built yet, so the tour skipped it.</p>\n</div>\n</section>\n";
    }
    html += "<p class=\"look\"><strong>Look for:</strong> " + html_escaped(shown.look_for) + "</p>\n";
    if (!shown.source.empty()) {
        html += "<details open><summary>Source: " + html_escaped(shown.source_name) + "</summary>\n";
        // The result is finished HTML, with spans and links in it, and so goes into the page
        // without further escaping. It is made before the legend, which is derived from it.
        const std::string marked = marked_source(shown.source, shown.openmp, true);
        std::string legend;
        // The deduced pairs hold const char* for both members, which lets literals of different
        // lengths share one list.
        for (const auto& [mark, words] :
             {std::pair{"directive",
                        shown.openmp ? "OpenMP directive" : "OpenMP directive (ignored: built without OpenMP)"},
              std::pair{"shared", "unsynchronised shared access"},
              std::pair{"routine", "runtime routine or SIMD intrinsic"}}) {
            // The legend explains just the colours that occur in this source. The search is for
            // the exact opening tag, so marked_source must write its spans in this form; another
            // attribute in the tag would drop the entry from the legend.
            if (marked.find(std::string("<span class=\"") + mark + "\">") != std::string::npos) {
                legend += std::string("<span class=\"") + mark + "\">" + words + "</span>";
            }
        }
        if (!legend.empty()) {
            html += "<p class=\"legend\">Marked: " + legend + "</p>\n";
        }
        html += "<pre class=\"source\">" + marked + "</pre></details>\n";
    }
    // Tells whether the start's div has been closed, which must happen exactly once. With a
    // command first it closes after that command; with an output or a note first it closes before
    // that item; with no items it closes after the loop.
    bool started = false;
    for (const auto& item : shown.shown) {
        // Anything but a command ends the start here, so a long output is not forced to stay on
        // one sheet with the source.
        if (!started && item.what != page_program::item::type::command) {
            html += "</div>\n";
            started = true;
        }
        switch (item.what) {
        case page_program::item::type::command:
            html += "<pre class=\"command\">$ " + html_escaped(item.text) + "</pre>\n";
            // The first command is still inside the start; a later one finds the div closed and
            // adds none.
            if (!started) {
                html += "</div>\n";
                started = true;
            }
            break;
        case page_program::item::type::output:
            html += output_table(item.text);
            // The table for standard output is written even when that output is empty, while
            // standard error gets its heading and table just when there is some.
            if (!item.errors.empty()) {
                html += "<p class=\"stream\">On standard error:</p>\n" + output_table(item.errors);
            }
            html += "<p class=\"ending\">" + html_escaped(item.ending) + "</p>\n";
            break;
        case page_program::item::type::note:
        case page_program::item::type::mark: html += item_html(item); break;
        }
    }
    // Reached with the div still open when nothing was shown; without this the tags would not
    // balance and the rest of the page would nest inside it.
    if (!started) {
        html += "</div>\n";
    }
    if (!shown.race.empty()) {
        html +=
            "<p class=\"note\">How the runs came out, each bar with the team it ran with:</p>\n" + race_svg(shown.race);
    }
    // A note about the timeline has two places: in the caption when there is a drawing, or as a
    // paragraph of its own when there is none. The drawing is inline SVG and is inserted
    // unescaped.
    if (!shown.timeline.empty()) {
        html += "<figure class=\"timeline\">" + shown.timeline +
                "<figcaption>One more run, drawn: a row per thread, first in the order things happened, then each "
                "region to one scale of real time with its duration; each chunk of a loop with its iterations, "
                "grey where a thread waited at a barrier, red at a critical section, and what that run "
                "printed below." +
                (shown.timeline_note.empty() ? "" : " " + html_escaped(shown.timeline_note)) +
                "</figcaption></figure>\n";
    } else if (!shown.timeline_note.empty()) {
        html += "<p class=\"note\">" + html_escaped(shown.timeline_note) + "</p>\n";
    }
    // The steps are built around an exercise, so next_steps relies on `lab` not being empty; a
    // race without one gets no list here.
    if (!shown.lab.empty()) {
        html += next_steps(shown, sections);
    }
    if (!shown.levels.empty()) {
        html += "<table class=\"levels\"><tr><th>tone</th><th>before: left</th><th>before: right</th>"
                "<th>after: left</th><th>after: right</th></tr>\n";
        for (const auto& row : shown.levels) {
            html += "<tr><td>" + html_escaped(row.sound) + "</td><td>" + percent(row.before_left) + "</td><td>" +
                    percent(row.before_right) + "</td><td>" + percent(row.after_left) + "</td><td>" +
                    percent(row.after_right) + "</td></tr>\n";
        }
        // Table and chart are made from the same rows: the table gives exact figures, the chart
        // lets them be compared by eye.
        html += "</table>\n" + levels_svg(shown.levels);
    }
    for (const auto& picture : shown.pictures) {
        // The picture travels inside the page as a data URI, base64 making its raw bytes fit in an
        // attribute. The caption serves twice, as the alternative text and as the visible line.
        html += "<figure><img alt=\"" + html_escaped(picture.caption) + "\" src=\"data:" + picture.mime + ";base64," +
                base64(picture.bytes) + "\"><figcaption>" + html_escaped(picture.caption) + "</figcaption></figure>\n";
    }
    if (!shown.cycles.empty()) {
        std::string counts;
        for (long long count : shown.cycles) {
            // The separator goes before each count but the first, so 120 and 98 give "120, 98".
            counts += (counts.empty() ? "" : ", ") + std::to_string(count);
        }
        html += "<p class=\"note\">Cycle counts printed: " + counts + " (they change from run to run).</p>\n";
    }
    return html + "</section>\n";
}

}  // namespace

// Builds the whole page as one string and changes nothing in the page. Two things are gathered
// before any output: the glossary, since the contents must know whether there is one, and the set
// of program names, since links depend on it. Optional parts are left out when their text is
// empty.
std::string page::html() const
{
    // Made first but placed last, after the subsystems. In this function the name hides the
    // function glossary().
    const std::string glossary = glossary_html(glossary_of(subsystems));
    // Must be complete before the first program_html call: a race's guarded partner may stand
    // later on the page, and would otherwise be shown as a command instead of a link. Skipped
    // programs count too, as they also have a section.
    std::set<std::string> sections;  // the programs that have a section here
    bool wants_timelines = false;
    for (const auto& subsystem : subsystems) {
        for (const auto& shown : subsystem.programs) {
            sections.insert(shown.name);
            wants_timelines = wants_timelines || shown.wants_timeline;
        }
    }
    // A page of one program, to project, is named by it.
    const std::string title = sections.size() == 1 ? html_escaped(*sections.begin()) + ": a tour of the collection"
                                                   : "A tour of the collection";
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>" +
                       title + "</title>\n<style>" + std::string(style_sheet) + "</style>\n</head>\n<body>\n";
    html += "<header>\n<h1>A tour of the collection</h1>\n<p class=\"machine\">" + html_escaped(machine) + "</p>\n";
    if (!command.empty()) {
        html += "<p class=\"machine\">Made by <code>" + html_escaped(command) + "</code></p>\n";
    }
    if (!opening.empty()) {
        html += "<p>" + html_escaped(opening) + "</p>\n";
    }
    // Where the timelines come from, or how to get them, when a program here has one or would.
    if (!timelines.empty() && wants_timelines) {
        html += "<p class=\"machine\">" + html_escaped(timelines) + "</p>\n";
    }
    html += "</header>\n<nav aria-label=\"contents\">\n<h2>Contents</h2>\n<ol>\n";
    for (const auto& subsystem : subsystems) {
        // The prefix keeps a subsystem's id apart from that of a program with the same name:
        // "simd" would give "sub-simd" for the one and "simd" for the other.
        html += "<li><a href=\"#sub-" + anchor(subsystem.name) + "\">" + html_escaped(subsystem.title) + "</a>\n<ul>\n";
        for (const auto& shown : subsystem.programs) {
            html += "<li><a href=\"#" + anchor(shown.name) + "\">" + html_escaped(shown.name) + "</a></li>\n";
        }
        html += "</ul></li>\n";
    }
    if (!glossary.empty()) {
        html += "<li><a href=\"#glossary\">Glossary</a></li>\n";
    }
    html += "</ol>\n</nav>\n<main>\n";
    for (const auto& subsystem : subsystems) {
        html += "<section class=\"subsystem\" id=\"sub-" + anchor(subsystem.name) + "\">\n";
        // Collected apart from the page's text, because the heading and notes belong inside the
        // first program's start and not before its section.
        std::string lead = "<h2>" + std::to_string(subsystem.number) + ". " + html_escaped(subsystem.title) + " (" +
                           html_escaped(subsystem.name) + "/)</h2>\n<p>These programs show " +
                           html_escaped(subsystem.teaches) + "</p>\n";
        for (const auto& item : subsystem.notes) {
            lead += item_html(item);
        }
        for (const auto& shown : subsystem.programs) {
            html += program_html(shown, sections, lead);
            // Clearing it keeps the heading from being repeated in the second and later programs.
            lead.clear();
        }
        // Writes the heading and notes of a subsystem that has no programs; after at least one
        // program the lead is empty and this adds nothing.
        html += lead;
        html += "</section>\n";
    }
    html += glossary + "</main>\n";
    // Either a closing text or a mark is enough for a footer, so the links to the marks appear
    // even when there is no closing sentence.
    if (!closing.empty() || !marks.empty()) {
        html += "<footer><p class=\"note\">" + html_escaped(closing) + "</p>\n";
        if (!marks.empty()) {
            html += "<p class=\"note\">The lines marked !! on this page:</p>\n<ul>\n";
            for (const auto& mark : marks) {
                // Several marks in one program show the same words but lead to their own anchors.
                html += "<li><a href=\"#" + mark.anchor + "\">" + html_escaped(mark.where) + "</a></li>\n";
            }
            html += "</ul>\n";
        }
        html += "</footer>\n";
    }
    return html + "</body>\n</html>\n";
}

// A final line break adds no empty line, while empty lines within the text are kept: "a\n\nb\n"
// gives "a", "" and "b". An empty text gives no lines, and a carriage return stays at the end of
// its line.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Shares the SVG writer's escaping, so the page and its drawings follow one rule. Text should pass
// through once, where it enters the HTML; a second pass would make the escapes themselves visible.
std::string html_escaped(const std::string& text)
{
    return svg::escaped(text);
}

// Takes three bytes at a time as a 24-bit number and writes it as four digits of six bits; a short
// last group is filled up with "=". The two bytes "Ma" give "TWE=", and empty input gives an empty
// text.
std::string base64(const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // The exact final length, with the group count rounded up: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        // Each byte goes through unsigned char, because a negative char would be sign-extended and
        // its high bits would spill into the other digits.
        unsigned value = static_cast<unsigned char>(bytes[at]) << 16;
        // The checks on `left` keep the reads inside the string; bytes that are not there count as
        // zero bits.
        if (left > 1)
            value |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (left > 2)
            value |= static_cast<unsigned char>(bytes[at + 2]);
        text += digits[(value >> 18) & 63];
        text += digits[(value >> 12) & 63];
        // One byte left over gives two digits and "==", two bytes give three digits and a single
        // "=".
        text += left > 1 ? digits[(value >> 6) & 63] : '=';
        text += left > 2 ? digits[value & 63] : '=';
    }
    return text;
}

}  // namespace tour
