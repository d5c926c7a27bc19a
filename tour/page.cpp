#include "page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "gloss.h"
#include "on_this_system.h"

namespace tour {

namespace {

// Large type and strong contrast, for a projector at the back of a room;
// code and output scroll sideways instead of wrapping, so that a line of a
// program stays one line.
const char* const style_sheet = R"(
:root { --ink: #111; --paper: #fff; --dim: #444; --rule: #bbb; --code: #f3f3f3;
        --right: #1b7a2e; --race: #b3261e; --broken: #555; --mark: #fff2a8; --shared: #ffd8d8; --routine: #d8e8ff; }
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
        case page_program::item::type::note: html += "<p class=\"note\">" + html_escaped(item.text) + "</p>\n"; break;
        }
    }
    if (!shown.race.empty()) {
        html += "<p class=\"note\">Runs that raced and runs that came out right (" + html_escaped(shown.race_threads) +
                "):</p>\n" + race_svg(shown.race);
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

page* filled_page = nullptr;

}  // namespace

page* page_in_making()
{
    return filled_page;
}

void make_page(page* filled)
{
    filled_page = filled;
}

page_subsystem& page::add_subsystem(int number, const std::string& name, const std::string& title,
                                    const std::string& teaches)
{
    subsystems_.push_back({number, name, title, teaches, {}, {}});
    return subsystems_.back();
}

page_program& page::add_program(const std::string& name, const std::string& look_for)
{
    if (subsystems_.empty()) {
        add_subsystem(0, "", "", "");
    }
    auto& programs = subsystems_.back().programs;
    programs.push_back({});
    programs.back().name = name;
    programs.back().look_for = look_for;
    return programs.back();
}

page_program* page::current()
{
    if (subsystems_.empty() || subsystems_.back().programs.empty()) {
        return nullptr;
    }
    return &subsystems_.back().programs.back();
}

void page::note(const std::string& sentence)
{
    if (page_program* shown = current()) {
        shown->shown.push_back({page_program::item::type::note, sentence, "", ""});
    } else if (!subsystems_.empty()) {
        subsystems_.back().notes.push_back(sentence);
    }
}

std::string page::html() const
{
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>A tour of the collection</title>\n<style>" +
                       std::string(style_sheet) + "</style>\n</head>\n<body>\n";
    html += "<header>\n<h1>A tour of the collection</h1>\n<p class=\"machine\">" + html_escaped(machine_) + "</p>\n";
    if (!command_.empty()) {
        html += "<p class=\"machine\">Made by <code>" + html_escaped(command_) + "</code></p>\n";
    }
    html += "</header>\n<nav aria-label=\"contents\">\n<h2>Contents</h2>\n<ol>\n";
    for (const auto& subsystem : subsystems_) {
        html += "<li><a href=\"#sub-" + anchor(subsystem.name) + "\">" + html_escaped(subsystem.title) + "</a>\n<ul>\n";
        for (const auto& shown : subsystem.programs) {
            html += "<li><a href=\"#" + anchor(shown.name) + "\">" + html_escaped(shown.name) + "</a></li>\n";
        }
        html += "</ul></li>\n";
    }
    html += "</ol>\n</nav>\n<main>\n";
    for (const auto& subsystem : subsystems_) {
        html += "<section class=\"subsystem\" id=\"sub-" + anchor(subsystem.name) + "\">\n<h2>" +
                std::to_string(subsystem.number) + ". " + html_escaped(subsystem.title) + " (" +
                html_escaped(subsystem.name) + "/)</h2>\n<p>These programs show " + html_escaped(subsystem.teaches) +
                "</p>\n";
        for (const auto& sentence : subsystem.notes) {
            html += "<p class=\"note\">" + html_escaped(sentence) + "</p>\n";
        }
        for (const auto& shown : subsystem.programs) {
            html += program_html(shown);
        }
        html += "</section>\n";
    }
    html += "</main>\n";
    if (!closing_.empty()) {
        html += "<footer><p class=\"note\">" + html_escaped(closing_) + "</p></footer>\n";
    }
    return html + "</body>\n</html>\n";
}

bool page::write(const std::string& path, std::string& error) const
{
    std::ofstream out(std::filesystem::path(std::u8string(path.begin(), path.end())),
                      std::ios::binary | std::ios::trunc);
    const std::string text = html();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool read_program_source(const std::string& name, std::string& source_name, std::string& text)
{
    std::ifstream list(source_list());
    std::string line;
    while (std::getline(list, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos || line.compare(0, space, name) != 0 || space != name.size()) {
            continue;
        }
        source_name = line.substr(space + 1);
        std::ifstream source(source_top() / source_name, std::ios::binary);
        std::ostringstream read;
        read << source.rdbuf();
        text = read.str();
        return source.good() || source.eof();
    }
    return false;
}

std::string machine_line(int processors)
{
    std::string model = "an unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.starts_with("model name")) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                model = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            break;
        }
    }
    char when[64];
    const std::time_t now = std::time(nullptr);
    // The tour makes its page on one thread, so the shared result of gmtime is safe here.
    const std::tm utc = *std::gmtime(&now);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &utc);
#if defined(__clang__)
    const std::string compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    const std::string compiler = "g++ " __VERSION__;
#else
    const std::string compiler = "an unknown compiler";
#endif
    return model + "; " + std::to_string(processors) + (processors == 1 ? " processor" : " processors") +
           " available; built with " + compiler + "; " + when;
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

std::string race_svg(const std::vector<page_runs>& runs)
{
    const int label_width = 300, bar_width = 420, row = 44, height = row * static_cast<int>(runs.size()) + 34;
    std::string svg = "<svg role=\"img\" width=\"" + std::to_string(label_width + bar_width + 20) + "\" height=\"" +
                      std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(label_width + bar_width + 20) +
                      " " + std::to_string(height) +
                      "\">\n<title>runs that raced and runs that came out right</title>\n";
    int y = 4;
    for (const auto& counts : runs) {
        const double scale = counts.runs > 0 ? static_cast<double>(bar_width) / counts.runs : 0;
        svg += "<text x=\"0\" y=\"" + std::to_string(y + 24) + "\" font-size=\"18\">" + html_escaped(counts.program) +
               "</text>\n";
        double x = label_width;
        const struct {
            int count;
            const char* colour;
        } parts[] = {{counts.right, "#1b7a2e"}, {counts.races, "#b3261e"}, {counts.broken, "#555"}};
        for (const auto& part : parts) {
            if (part.count > 0) {
                char rect[200];
                std::snprintf(rect, sizeof rect,
                              "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"32\" fill=\"%s\"/>\n", x, y,
                              part.count * scale, part.colour);
                svg += rect;
                x += part.count * scale;
            }
        }
        std::string words = std::to_string(counts.right) + " right";
        words += ", " + std::to_string(counts.races) + " raced";
        if (counts.broken > 0) {
            words += ", " + std::to_string(counts.broken) + " broken";
        }
        words += " of " + std::to_string(counts.runs);
        svg += "<text x=\"" + std::to_string(label_width + 8) + "\" y=\"" + std::to_string(y + 23) +
               "\" font-size=\"17\" fill=\"#fff\" stroke=\"#000\" stroke-width=\"3\" paint-order=\"stroke\">" + words +
               "</text>\n";
        y += row;
    }
    svg += "<text x=\"" + std::to_string(label_width) + "\" y=\"" + std::to_string(y + 20) +
           "\" font-size=\"16\"><tspan fill=\"#1b7a2e\">&#9632; right</tspan>  <tspan fill=\"#b3261e\">&#9632; "
           "raced</tspan>  <tspan fill=\"#555\">&#9632; ended abnormally</tspan></text>\n";
    return svg + "</svg>\n";
}

std::string levels_svg(const std::vector<page_level>& levels)
{
    // Each tone gets four bars from a zero line: a level of 1 reaches full
    // height, up for the tone as mixed in and down for the tone inverted.
    const int bar = 44, gap = 22, group_gap = 50, half = 80, top = 34;
    const int group_width = 4 * (bar + gap) + group_gap;
    const int width = 20 + group_width * static_cast<int>(levels.size());
    const int height = top + 2 * half + 76;
    std::string svg = "<svg role=\"img\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                      "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                      "\">\n<title>each tone's level in each channel</title>\n";
    const int zero = top + half;
    svg += "<line x1=\"10\" x2=\"" + std::to_string(width - 10) + "\" y1=\"" + std::to_string(zero) + "\" y2=\"" +
           std::to_string(zero) + "\" stroke=\"#111\" stroke-width=\"2\"/>\n";
    int x = 20;
    for (const auto& row : levels) {
        svg +=
            "<text x=\"" + std::to_string(x) + "\" y=\"22\" font-size=\"18\">" + html_escaped(row.sound) + "</text>\n";
        const struct {
            double level;
            const char* when;
            const char* channel;
            const char* colour;
        } bars[] = {{row.before_left, "before", "left", "#888"},
                    {row.before_right, "before", "right", "#888"},
                    {row.after_left, "after", "left", "#0645ad"},
                    {row.after_right, "after", "right", "#0645ad"}};
        for (const auto& one : bars) {
            const double level = std::clamp(one.level, -1.2, 1.2);
            const int length = static_cast<int>(std::lround(std::fabs(level) * half));
            const int y = level >= 0 ? zero - length : zero;
            svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                   std::to_string(bar) + "\" height=\"" + std::to_string(std::max(length, 1)) + "\" fill=\"" +
                   one.colour + "\"/>\n";
            const int middle = x + bar / 2;
            int line = top + 2 * half + 20;
            for (const std::string& label : {std::string(one.when), std::string(one.channel), percent(one.level)}) {
                svg += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(line) +
                       "\" font-size=\"14\" text-anchor=\"middle\">" + html_escaped(label) + "</text>\n";
                line += 18;
            }
            x += bar + gap;
        }
        x += group_gap;
    }
    return svg + "</svg>\n";
}

}  // namespace tour
