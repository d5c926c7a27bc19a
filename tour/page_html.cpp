// The page's HTML: its styles, its sections and the pieces they are made of.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

#include "gloss.h"
#include "page.h"

namespace tour {

namespace {

// Large type and strong contrast, for a projector at the back of a room;
// code and output scroll sideways instead of wrapping, so that a line of a
// program stays one line.
const char* const style_sheet = R"(
:root { --ink: #111; --paper: #fff; --dim: #444; --rule: #bbb; --code: #f3f3f3;
        --right: #1b7a2e; --so-far: #7bb662; --race: #b3261e; --broken: #555; --undecided: #bbb; --mark: #fff2a8; --shared: #ffd8d8; --routine: #d8e8ff; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 76rem; padding: 1rem 1.25rem 4rem; color: var(--ink); background: var(--paper);
       font: 1.25rem/1.5 "DejaVu Sans", "Noto Sans", "Segoe UI", Arial, sans-serif; overflow-wrap: anywhere; }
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
@media (max-width: 40rem) { body { font-size: 1.05rem; padding: .5rem; } h1 { font-size: 1.6rem; } h2 { font-size: 1.35rem; } }
)";

std::string anchor(const std::string& name)
{
    std::string id;
    for (char c : name) {
        id += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ? c : '-';
    }
    return id;
}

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

// The output as a table: each line beside its English meaning, when it has one.
std::string output_table(const std::string& output)
{
    std::string rows;
    for (const auto& line : split_lines(output)) {
        const std::string english = has_japanese(line) ? english_of(line) : std::string();
        rows += "<tr><td>" + html_escaped(line) + "</td>";
        rows += english.empty() ? "<td></td>" : "<td class=\"gloss\">" + html_escaped(english) + "</td>";
        rows += "</tr>\n";
    }
    return "<div class=\"scroll\"><table class=\"output\">\n" + rows + "</table></div>\n";
}

std::string percent(double level)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", std::fabs(level) < 0.0005 ? 0.0 : 100 * level);
    return text;
}

// A sentence of the tour, or a mark with the anchor the closing links to.
std::string item_html(const page_program::item& item)
{
    if (item.what == page_program::item::type::mark) {
        return "<p class=\"mark\" id=\"" + item.ending + "\">!! " + html_escaped(item.text) + "</p>\n";
    }
    return "<p class=\"note\">" + html_escaped(item.text) + "</p>\n";
}

std::string program_html(const page_program& shown)
{
    const std::string id = anchor(shown.name);
    std::string html = "<section class=\"program\" id=\"" + id + "\">\n<h3>" + html_escaped(shown.name) +
                       "<a class=\"self\" href=\"#" + id + "\" aria-label=\"link to this program\">#</a></h3>\n";
    if (shown.skipped) {
        return html + "<p class=\"note\">Not built yet, so the tour skipped it.</p>\n</section>\n";
    }
    html += "<p class=\"look\"><strong>Look for:</strong> " + html_escaped(shown.look_for) + "</p>\n";
    if (!shown.source.empty()) {
        html += "<details open><summary>Source: " + html_escaped(shown.source_name) + "</summary>\n";
        const std::string marked = marked_source(shown.source);
        std::string legend;
        for (const auto& [mark, words] :
             {std::pair{"directive", "OpenMP directive"}, std::pair{"shared", "unsynchronised shared access"},
              std::pair{"routine", "runtime routine or SIMD intrinsic"}}) {
            if (marked.find(std::string("<span class=\"") + mark + "\">") != std::string::npos) {
                legend += std::string("<span class=\"") + mark + "\">" + words + "</span>";
            }
        }
        if (!legend.empty()) {
            html += "<p class=\"legend\">Marked: " + legend + "</p>\n";
        }
        html += "<pre class=\"source\">" + marked + "</pre></details>\n";
    }
    for (const auto& item : shown.shown) {
        switch (item.what) {
        case page_program::item::type::command:
            html += "<pre class=\"command\">$ " + html_escaped(item.text) + "</pre>\n";
            break;
        case page_program::item::type::output:
            html += output_table(item.text);
            if (!item.errors.empty()) {
                html += "<p class=\"stream\">On standard error:</p>\n" + output_table(item.errors);
            }
            html += "<p class=\"ending\">" + html_escaped(item.ending) + "</p>\n";
            break;
        case page_program::item::type::note:
        case page_program::item::type::mark: html += item_html(item); break;
        }
    }
    if (!shown.race.empty()) {
        html +=
            "<p class=\"note\">How the runs came out, each bar with the team it ran with:</p>\n" + race_svg(shown.race);
    }
    if (!shown.levels.empty()) {
        html += "<table class=\"levels\"><tr><th>tone</th><th>before: left</th><th>before: right</th>"
                "<th>after: left</th><th>after: right</th></tr>\n";
        for (const auto& row : shown.levels) {
            html += "<tr><td>" + html_escaped(row.sound) + "</td><td>" + percent(row.before_left) + "</td><td>" +
                    percent(row.before_right) + "</td><td>" + percent(row.after_left) + "</td><td>" +
                    percent(row.after_right) + "</td></tr>\n";
        }
        html += "</table>\n" + levels_svg(shown.levels);
    }
    for (const auto& picture : shown.pictures) {
        html += "<figure><img alt=\"" + html_escaped(picture.caption) + "\" src=\"data:" + picture.mime + ";base64," +
                base64(picture.bytes) + "\"><figcaption>" + html_escaped(picture.caption) + "</figcaption></figure>\n";
    }
    if (!shown.cycles.empty()) {
        std::string counts;
        for (long long count : shown.cycles) {
            counts += (counts.empty() ? "" : ", ") + std::to_string(count);
        }
        html += "<p class=\"note\">Cycle counts printed: " + counts + " (they change from run to run).</p>\n";
    }
    return html + "</section>\n";
}

}  // namespace

std::string page::html() const
{
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>A tour of the collection</title>\n<style>" +
                       std::string(style_sheet) + "</style>\n</head>\n<body>\n";
    html += "<header>\n<h1>A tour of the collection</h1>\n<p class=\"machine\">" + html_escaped(machine) + "</p>\n";
    if (!command.empty()) {
        html += "<p class=\"machine\">Made by <code>" + html_escaped(command) + "</code></p>\n";
    }
    if (!opening.empty()) {
        html += "<p>" + html_escaped(opening) + "</p>\n";
    }
    html += "</header>\n<nav aria-label=\"contents\">\n<h2>Contents</h2>\n<ol>\n";
    for (const auto& subsystem : subsystems) {
        html += "<li><a href=\"#sub-" + anchor(subsystem.name) + "\">" + html_escaped(subsystem.title) + "</a>\n<ul>\n";
        for (const auto& shown : subsystem.programs) {
            html += "<li><a href=\"#" + anchor(shown.name) + "\">" + html_escaped(shown.name) + "</a></li>\n";
        }
        html += "</ul></li>\n";
    }
    html += "</ol>\n</nav>\n<main>\n";
    for (const auto& subsystem : subsystems) {
        html += "<section class=\"subsystem\" id=\"sub-" + anchor(subsystem.name) + "\">\n<h2>" +
                std::to_string(subsystem.number) + ". " + html_escaped(subsystem.title) + " (" +
                html_escaped(subsystem.name) + "/)</h2>\n<p>These programs show " + html_escaped(subsystem.teaches) +
                "</p>\n";
        for (const auto& item : subsystem.notes) {
            html += item_html(item);
        }
        for (const auto& shown : subsystem.programs) {
            html += program_html(shown);
        }
        html += "</section>\n";
    }
    html += "</main>\n";
    if (!closing.empty() || !marks.empty()) {
        html += "<footer><p class=\"note\">" + html_escaped(closing) + "</p>\n";
        if (!marks.empty()) {
            html += "<p class=\"note\">The lines marked !! on this page:</p>\n<ul>\n";
            for (const auto& mark : marks) {
                html += "<li><a href=\"#" + mark.anchor + "\">" + html_escaped(mark.where) + "</a></li>\n";
            }
            html += "</ul>\n";
        }
        html += "</footer>\n";
    }
    return html + "</body>\n</html>\n";
}

std::string html_escaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string base64(const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        unsigned value = static_cast<unsigned char>(bytes[at]) << 16;
        if (left > 1)
            value |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (left > 2)
            value |= static_cast<unsigned char>(bytes[at + 2]);
        text += digits[(value >> 18) & 63];
        text += digits[(value >> 12) & 63];
        text += left > 1 ? digits[(value >> 6) & 63] : '=';
        text += left > 2 ? digits[value & 63] : '=';
    }
    return text;
}

std::string marked_source(const std::string& source)
{
    std::string marked;
    for (const auto& line : split_lines(source)) {
        const auto first = line.find_first_not_of(" \t");
        const bool directive = first != std::string::npos && line.compare(first, 11, "#pragma omp") == 0;
        // The racy accesses are relaxed atomic loads and stores; the routines
        // and intrinsics are what the other lessons are about.
        const bool shared = !directive && line.find("atomic_ref") != std::string::npos;
        // omp_get_thread_num() only labels a line; the other routines are lessons.
        const bool routine =
            !directive && !shared &&
            ((line.find("omp_") != std::string::npos && line.find("omp_") != line.find("omp_get_thread_num")) ||
             line.find("_mm_") != std::string::npos);
        const std::string text = html_escaped(line);
        marked += directive ? "<span class=\"directive\">" + text + "</span>"
                  : shared  ? "<span class=\"shared\">" + text + "</span>"
                  : routine ? "<span class=\"routine\">" + text + "</span>"
                            : text;
        marked += "\n";
    }
    return marked;
}

}  // namespace tour
