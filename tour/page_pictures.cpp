// The page's pictures, drawn as inline SVG.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "page.h"
#include "svg_writer.h"

namespace tour {

namespace {

// Turns a level given as a fraction into text with one decimal, so 0.5 reads "50.0 %" and -1 reads
// "-100.0 %". Levels too small to show at that precision become a plain 0 first: -0.0004 would
// otherwise be printed as "-0.0 %".
std::string percent(double level)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", std::fabs(level) < 0.0005 ? 0.0 : 100 * level);
    return text;
}

// The parts of a race bar, in the order they are drawn and named.
struct bar_part {
    // A pointer to member lets one loop read a different count of the same race_bar for each part.
    int race_bar::*count;
    const char* colour;
    const char* word;
    // True for a part that is named even when its count is 0.
    bool always;
};
// race_svg walks this table for the rectangles, the sentence over them and the legend, so a change
// of order or colour here changes all three alike.
const bar_part parts[] = {
    {&race_bar::right, "#1b7a2e", "right", true},           {&race_bar::right_so_far, "#7bb662", "right so far", false},
    {&race_bar::raced, "#b3261e", "raced", true},           {&race_bar::broken, "#555", "broken", false},
    {&race_bar::not_decided, "#bbb", "not decided", false},
};

}  // namespace

// Draws one row per program: its name at the left, then a bar cut into parts in proportion to
// their counts, with the counts written over it. With no bars only the title and the legend
// remain.
std::string race_svg(const std::vector<race_bar>& bars)
{
    // Each bar takes 44 units of height and the legend 34 more: three bars give a picture 740 wide
    // and 166 high.
    const int label_width = 300, bar_width = 420, row = 44, height = row * static_cast<int>(bars.size()) + 34;
    const int width = label_width + bar_width + 20;
    svg::picture out({{"role", "img"},
                      {"width", std::to_string(width)},
                      {"height", std::to_string(height)},
                      {"viewBox", "0 0 " + std::to_string(width) + " " + std::to_string(height)}});
    out.add("title", {}, "how the runs came out, by program");
    int y = 4;
    for (const auto& bar : bars) {
        // Units of width per run. 20 runs give 21, so 15 right runs are 315 wide and 5 raced ones
        // 105, which fills the 420. The cast keeps the fraction (500 runs give 0.84), and a bar
        // without runs gets 0 instead of a division by zero.
        const double scale = bar.runs > 0 ? static_cast<double>(bar_width) / bar.runs : 0;
        out.add("text", {{"x", "0"}, {"y", std::to_string(y + 24)}, {"font-size", "18"}}, bar.program);
        double x = label_width;
        std::string words;
        for (const auto& part : parts) {
            const int count = bar.*part.count;
            if (count > 0) {
                out.add("rect", {{"x", svg::number(x)},
                                 {"y", std::to_string(y)},
                                 {"width", svg::number(count * scale)},
                                 {"height", "32"},
                                 {"fill", part.colour}});
                // The unrounded width is added, so the next part starts exactly where this one
                // ends.
                x += count * scale;
            }
            // Right and raced are always said, the others when they happened.
            if (count > 0 || part.always) {
                words += (words.empty() ? "" : ", ") + std::to_string(count) + " " + part.word;
            }
        }
        words += " of " + std::to_string(bar.runs);
        if (!bar.team.empty()) {
            words += "; " + bar.team;
        }
        // SVG paints in document order, so the words must come after the rectangles to lie on top
        // of them. The black outline is painted before the white fill and keeps the text readable
        // on every part's colour.
        out.add("text",
                {{"x", std::to_string(label_width + 8)},
                 {"y", std::to_string(y + 23)},
                 {"font-size", "17"},
                 {"fill", "#fff"},
                 {"stroke", "#000"},
                 {"stroke-width", "3"},
                 {"paint-order", "stroke"}},
                words);
        y += row;
    }
    // Here y is already past the last row, so the legend's baseline falls 10 units above the
    // bottom edge.
    std::string legend = "<text x=\"" + std::string("0") + "\" y=\"" + std::to_string(y + 20) + "\" font-size=\"16\">";
    for (const auto& part : parts) {
        // Each part is listed, whether or not a bar has it. Colour and word go into the markup as
        // they are, so neither may hold a character that needs escaping.
        legend += std::string("<tspan fill=\"") + part.colour + "\">&#9632; " + part.word + "</tspan>  ";
    }
    out.add_markup(legend + "</text>\n");
    return out.text();
}

std::string levels_svg(const std::vector<level_row>& levels)
{
    // Each tone gets four bars from a zero line: a level of 1 reaches full
    // height, up for the tone as mixed in and down for the tone inverted.
    const int bar = 44, gap = 22, group_gap = 50, half = 80, top = 34;
    // What x advances by per tone: 4 * 66 + 50 = 314. The steps at the end of the two loops below
    // must add up to the same, or the picture's width no longer fits its content.
    const int group_width = 4 * (bar + gap) + group_gap;
    const int width = 20 + group_width * static_cast<int>(levels.size());
    // The 76 units under the bars hold the three label lines, whose baselines are at 214, 232 and
    // 250 of 270.
    const int height = top + 2 * half + 76;
    svg::picture out({{"role", "img"},
                      {"width", std::to_string(width)},
                      {"height", std::to_string(height)},
                      {"viewBox", "0 0 " + std::to_string(width) + " " + std::to_string(height)}});
    out.add("title", {}, "each tone's level in each channel");
    const int zero = top + half;
    out.add("line", {{"x1", "10"},
                     {"x2", std::to_string(width - 10)},
                     {"y1", std::to_string(zero)},
                     {"y2", std::to_string(zero)},
                     {"stroke", "#111"},
                     {"stroke-width", "2"}});
    int x = 20;
    for (const auto& row : levels) {
        out.add("text", {{"x", std::to_string(x)}, {"y", "22"}, {"font-size", "18"}}, row.sound);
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
            // Only the bar is limited, to 96 units either way; the label below still gets the full
            // level, so 1.5 is drawn as 1.2 but reads "150.0 %".
            const double level = std::clamp(one.level, -1.2, 1.2);
            const int length = static_cast<int>(std::lround(std::fabs(level) * half));
            // SVG's y grows downwards and a rectangle's height can't be negative, so a positive
            // bar starts above the zero line and a negative one starts on it. With zero at 114, a
            // level of 0.5 covers 74 to 114 and -0.5 covers 114 to 154.
            const int y = level >= 0 ? zero - length : zero;
            // A level that rounds to no length still gets a height of 1, so that a silent channel
            // shows a mark.
            out.add("rect", {{"x", std::to_string(x)},
                             {"y", std::to_string(y)},
                             {"width", std::to_string(bar)},
                             {"height", std::to_string(std::max(length, 1))},
                             {"fill", one.colour}});
            const int middle = x + bar / 2;
            int line = top + 2 * half + 20;
            for (const std::string& label : {std::string(one.when), std::string(one.channel), percent(one.level)}) {
                out.add("text",
                        {{"x", std::to_string(middle)},
                         {"y", std::to_string(line)},
                         {"font-size", "14"},
                         {"text-anchor", "middle"}},
                        label);
                line += 18;
            }
            x += bar + gap;
        }
        x += group_gap;
    }
    return out.text();
}

}  // namespace tour
