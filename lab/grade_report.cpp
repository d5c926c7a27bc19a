// A grade's reporters (grade_report.h): each file's verdict as a row of the
// CSV and as a section of the page, from its check's result.
#include "grade_report.h"

#include <algorithm>
#include <map>

#include "check_text.h"
#include "shown_text.h"
#include "svg_writer.h"

namespace lab {

namespace {

// Each break becomes one space, so the length stays the same and a "\r\n" pair leaves two spaces.
std::string one_line(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// A check's text as the page and the CSV take it: valid UTF-8, and no control
// character but the line breaks and tabs of a report.
std::string page_text(const std::string& text)
{
    // UTF-8 is made valid first; the loop then changes only single bytes below 0x20 or equal to
    // 0x7f, which are never part of a multibyte character, so the text stays valid.
    std::string kept = valid_utf8(text);
    for (char& c : kept) {
        // Where char is signed, a byte such as 0xC3 would be negative, pass the test below 0x20
        // and be replaced, breaking every accented letter.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f) {
            c = '?';
        }
    }
    return kept;
}

// The reason as the CSV and the page show it: one line of valid UTF-8.
std::string shown_reason(const check_result& result)
{
    // The breaks must go first: page_text would keep a '\n', which would split the row, and turn a
    // '\r' into '?' instead of a space.
    return page_text(one_line(result.reason));
}

}  // namespace

std::string csv_field(const std::string& given)
{
    // A cell that a spreadsheet would take for a formula is defused as
    // spreadsheets expect: a leading apostrophe.
    const std::string text =
        !given.empty() && std::string("=+-@\t\r").find(given.front()) != std::string::npos ? "'" + given : given;
    // The test runs on the text with its apostrophe: "=1" goes out as '=1 without quotes, while
    // "=1,2" becomes "'=1,2" with them. The check for empty text guards front() and back(), which
    // need at least one character.
    const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                       (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside a quoted field is written twice: a"b becomes "a""b".
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

// The page uses these words too, as CSS class names and as the keys of its counts, so a changed
// word must also change in write_html's style and list.
const char* verdict_word(check_status status)
{
    switch (status) {
    case holds: return "holds";
    case does_not_hold: return "does-not-hold";
    case does_not_build: return "does-not-build";
    case not_decided: break;
    }
    return "undecided";
}

std::string csv_row(const submission& handed_in, const std::string& name, const graded& got)
{
    // The verdict skips csv_field because its four fixed words hold nothing that needs quoting.
    return csv_field(printable_name(handed_in.path)) + "," + csv_field(name) + "," + verdict_word(got.result.status) +
           "," + csv_field(shown_reason(got.result)) + "\r\n";
}

// Row n pairs handed_in[n] with results[n], so results must be in the same order and at least as
// long. With no files, only the header is written.
bool write_csv(std::FILE* csv, const std::string& name, const std::vector<submission>& handed_in,
               const std::vector<graded>& results)
{
    std::fprintf(csv, "submission,exercise,verdict,reason\r\n");
    for (std::size_t n = 0; n < handed_in.size(); ++n) {
        std::fputs(csv_row(handed_in[n], name, results[n]).c_str(), csv);
    }
    // Output is buffered, so a full disk may show only at the flush; ferror also reports a failure
    // in an earlier write. The stream stays open for the caller.
    return std::fflush(csv) == 0 && !std::ferror(csv);
}

std::string page_section(std::size_t index, const submission& handed_in, const graded& got)
{
    const char* word = verdict_word(got.result.status);
    std::string report = got.checked ? page_text(terminal_text(got.result)) : "";
    std::string before;
    if (!got.checked && got.so_far) {
        // The check gave no verdict: what it had found is shown, and said to decide nothing.
        report = page_text(progress_text(*got.so_far));
        before = "<p>The check ended before its verdict. What it had found by then, which decides nothing:</p>\n";
    }
    // The id counts from 1 to match the "#file-%zu" links in write_html's table: index 0 is file-1
    // in both. Text from the hand-in is escaped here, as the last step, so that it cannot end a
    // tag or the pre block.
    return "<section id=\"file-" + std::to_string(index + 1) + "\">\n<h2>" +
           svg::escaped(printable_name(handed_in.path)) + "</h2>\n<p>Verdict: <span class=\"" + word + "\">" + word +
           "</span>: " + svg::escaped(shown_reason(got.result)) + "</p>\n" + before +
           (report.empty() ? "" : "<pre>" + svg::escaped(report) + "</pre>\n") + "</section>\n";
}

bool write_html(std::FILE* page, const exercise& entry, const std::vector<submission>& handed_in,
                const std::vector<graded>& results)
{
    const std::string name = entry.name;
    std::map<std::string, int> counts;
    for (const auto& got : results) {
        ++counts[verdict_word(got.result.status)];
    }
    // This is a printf format, so a percent sign added to the style must be doubled.
    std::fprintf(page,
                 "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                 "<title>Grades: %s</title>\n<style>\n"
                 "body { font-family: sans-serif; margin: 1em auto; max-width: 70em; padding: 0 1em; }\n"
                 "table { border-collapse: collapse; }\n"
                 "th, td { border: 1px solid #999; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }\n"
                 "pre { background: #f4f4f4; padding: 0.5em; white-space: pre-wrap; overflow-wrap: anywhere; }\n"
                 ".holds { background: #d8f0d8; } .does-not-hold { background: #f8d8d8; }\n"
                 ".does-not-build { background: #f0e0c0; } .undecided { background: #e0e0f0; }\n"
                 "section { break-inside: avoid-page; }\n"
                 "</style>\n</head>\n<body>\n<h1>Grades: %s</h1>\n<p>Right when %s.</p>\n<p>",
                 svg::escaped(name).c_str(), svg::escaped(name).c_str(), svg::escaped(entry.judged_by).c_str());
    for (const char* word : {"holds", "does-not-hold", "does-not-build", "undecided"}) {
        // A verdict that no file got has no key yet; counts[word] adds it as 0, so all four words
        // are shown.
        std::fprintf(page, "<span class=\"%s\">%s: %d</span> ", word, word, counts[word]);
    }
    std::fprintf(page, "</p>\n<table>\n<tr><th>learner</th><th>file</th><th>verdict</th><th>reason</th></tr>\n");
    for (std::size_t n = 0; n < handed_in.size(); ++n) {
        const char* word = verdict_word(results[n].result.status);
        std::fprintf(page,
                     "<tr><td>%s</td><td><a href=\"#file-%zu\">%s</a></td><td class=\"%s\">%s</td>"
                     "<td>%s</td></tr>\n",
                     svg::escaped(printable_name(handed_in[n].learner)).c_str(), n + 1,
                     svg::escaped(printable_name(handed_in[n].path)).c_str(), word, word,
                     svg::escaped(shown_reason(results[n].result)).c_str());
    }
    std::fprintf(page, "</table>\n");
    for (std::size_t n = 0; n < handed_in.size(); ++n) {
        // The section goes through fputs, since a percent sign in a learner's output would be read
        // as a conversion if it were a format.
        std::fputs(page_section(n, handed_in[n], results[n]).c_str(), page);
    }
    std::fprintf(page, "</body>\n</html>\n");
    return std::fflush(page) == 0 && !std::ferror(page);
}

}  // namespace lab
