// The speed-up picture: its axes and ticks, one line per series and the ideal
// line, drawn with the support's SVG writer.
#include "svg_plot.h"

#include <algorithm>
#include <cmath>

#include "svg_writer.h"

namespace svg {

namespace {

// The plot area is what the margins leave: 760 - 70 - 230 = 460 wide and 480 - 50 - 60 = 370 high.
// The right margin is the widest because the legend stands in it.
constexpr double width = 760, height = 480;
constexpr double left = 70, right = 230, top = 50, bottom = 60;
// Taken in series order and reused from the start when they run out, so a seventh series gets the
// first colour again.
const char* const colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"};

std::string whole(double v)
{
    return std::to_string(std::lround(v));
}

// A tick step that puts at most about ten ticks on an axis up to `high`.
double tick_step(double high)
{
    // Doubling keeps each step a whole power of two, so the rounded tick labels are exact. For 64
    // it stops at 8 (64 / 8 = 8), for 10 it stays at 1.
    double step = 1;
    while (high / step > 10)
        step *= 2;
    return step;
}

}  // namespace

std::string scaling_plot(std::vector<series> lines, const std::string& title, const std::string& x_label,
                         const std::string& y_label)
{
    // Starting at 1 keeps both divisors below above zero even without points, and leaves room for
    // the ideal line's start at (1, 1).
    double x_high = 1, y_high = 1;
    for (series& s : lines) {
        // A polyline joins its points in the order given, so they must run from left to right.
        // Only this function's copy is sorted.
        std::sort(s.points.begin(), s.points.end(), [](point a, point b) { return a.x < b.x; });
        for (point p : s.points) {
            x_high = std::max(x_high, p.x);
            y_high = std::max(y_high, p.y);
        }
    }
    // The ideal line ends at (x_high, x_high), so the y axis must reach at least that far: with x
    // up to 8, a top value of 5.3 gives 8 and one of 9.2 gives 10.
    y_high = std::ceil(std::max(y_high, x_high));
    const double plot_w = width - left - right, plot_h = height - top - bottom;
    auto sx = [&](double x) { return number(left + x / x_high * plot_w); };
    // SVG counts y downwards, hence the subtraction: 0 lands at 420, y_high at 50.
    auto sy = [&](double y) { return number(top + plot_h - y / y_high * plot_h); };

    picture out({{"xmlns", "http://www.w3.org/2000/svg"},
                 {"width", number(width)},
                 {"height", number(height)},
                 {"font-family", "sans-serif"},
                 {"font-size", "12"}});
    out.add("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
    out.add("text", {{"x", number(left)}, {"y", "28"}, {"font-size", "15"}}, title);

    // Axes, grid and ticks.
    for (double x = 0; x <= x_high + 1e-9; x += tick_step(x_high)) {
        out.add("line", {{"x1", sx(x)}, {"y1", sy(0)}, {"x2", sx(x)}, {"y2", sy(y_high)}, {"stroke", "#eee"}});
        out.add("text", {{"x", sx(x)}, {"y", number(top + plot_h + 16)}, {"text-anchor", "middle"}}, whole(x));
    }
    for (double y = 0; y <= y_high + 1e-9; y += tick_step(y_high)) {
        out.add("line", {{"x1", sx(0)}, {"y1", sy(y)}, {"x2", sx(x_high)}, {"y2", sy(y)}, {"stroke", "#eee"}});
        // Works out the height again because sy returns finished text; the 4 added lowers the
        // baseline so that the digits sit level with their grid line.
        out.add(
            "text",
            {{"x", number(left - 8)}, {"y", number(top + plot_h - y / y_high * plot_h + 4)}, {"text-anchor", "end"}},
            whole(y));
    }
    // Drawn after the grid, so that the frame covers the pale lines at its edges.
    out.add("rect", {{"x", number(left)},
                     {"y", number(top)},
                     {"width", number(plot_w)},
                     {"height", number(plot_h)},
                     {"fill", "none"},
                     {"stroke", "black"}});
    out.add("text", {{"x", number(left + plot_w / 2)}, {"y", number(height - 18)}, {"text-anchor", "middle"}}, x_label);
    // Placed by the transform alone, so the text turns about its own middle and reads upwards.
    out.add("text",
            {{"transform", "translate(20," + number(top + plot_h / 2) + ") rotate(-90)"}, {"text-anchor", "middle"}},
            y_label);

    // The ideal line, then one line per series, each named in the legend.
    const double legend_x = left + plot_w + 16;
    out.add("line", {{"x1", sx(1)},
                     {"y1", sy(1)},
                     {"x2", sx(x_high)},
                     {"y2", sy(x_high)},
                     {"stroke", "#888"},
                     {"stroke-dasharray", "6,4"}});
    out.add("line", {{"x1", number(legend_x)},
                     {"y1", number(top + 6)},
                     {"x2", number(legend_x + 24)},
                     {"y2", number(top + 6)},
                     {"stroke", "#888"},
                     {"stroke-dasharray", "6,4"}});
    out.add("text", {{"x", number(legend_x + 30)}, {"y", number(top + 10)}}, "ideal (n threads, n×)");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const char* colour = colours[i % std::size(colours)];
        std::string path;
        for (point p : lines[i].points)
            path += sx(p.x) + "," + sy(p.y) + " ";
        out.add("polyline", {{"fill", "none"}, {"stroke-width", "2"}, {"stroke", colour}, {"points", path}});
        // The dots also make a series of one point visible, whose polyline has no length.
        for (point p : lines[i].points)
            out.add("circle", {{"cx", sx(p.x)}, {"cy", sy(p.y)}, {"r", "3"}, {"fill", colour}});
        // The text's baseline, 20 a row below the ideal line's entry: 76, 96, 116.
        const double y = top + 26 + 20 * static_cast<double>(i);
        out.add("line", {{"x1", number(legend_x)},
                         {"y1", number(y - 4)},
                         {"x2", number(legend_x + 24)},
                         {"y2", number(y - 4)},
                         {"stroke-width", "2"},
                         {"stroke", colour}});
        out.add("text", {{"x", number(legend_x + 30)}, {"y", number(y)}}, lines[i].name);
    }
    return out.text();
}

}  // namespace svg
