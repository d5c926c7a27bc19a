// The timeline drawn, in two views of the same run. The first's x axis is
// the order of the clock, not its scale: every distinct time at which
// something begins or ends gets the next step, so that a chunk of a few
// nanoseconds is as wide as a wait of a millisecond and what ran before what
// on which thread stays readable; the times themselves are in every element's
// data-begin and data-end (nanoseconds from the first region's start) and in
// its tooltip. The second draws every region to one scale of real time, with
// its duration and imbalance printed, so that paper shows the times too.
// Under them stands what the program printed in the same run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "svg_writer.h"
#include "timeline.h"

namespace timeline {

namespace {

using svg::escaped;

// No red, brown, grey or slate among them: those are the waits' colours.
const char* const loop_colours[] = {"#4e79a7", "#f28e2b", "#59a14f", "#76b7b2", "#edc948",
                                    "#ff9da7", "#499894", "#a0cbe8", "#d4a6c8", "#ffbe7d"};
constexpr const char* task_colour = "#bcbd22";
constexpr const char* single_colour = "#8cd3e0";
constexpr const char* idle_colour = "#f1f1f1";
// A wait shorter than this found what it waited for free or nearly
// (uncontended); it is drawn thin, so that the waits that cost stand out.
constexpr int64_t short_wait_ns = 1000;

// The legend and the wait boxes both take their colour from here, so the two cannot drift apart.
const char* wait_colour(wait_kind kind)
{
    switch (kind) {
    case wait_kind::barrier: return "#9a9a9a";
    case wait_kind::critical: return "#c44e52";
    case wait_kind::lock: return "#8c564b";
    case wait_kind::taskwait: return "#6b6b9a";
    }
    return "#999";
}

// Both ends are inclusive: 0 and 24 give "0-24", while 5 and 5 give just "5". The axis measures
// this same text to reserve room for a chunk, so a longer form here widens the picture too.
std::string range_label(int64_t first, int64_t last)
{
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// Three decimals of a microsecond are exactly the nanoseconds, so short times do not round to
// nothing: 1234 gives "1.234" and 50 gives "0.050".
std::string micro(int64_t ns)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ns) / 1000.0);
    return text;
}

// The width a chunk's label needs.
int label_width(const std::string& label)
{
    // An estimate of 6 pixels a character at font size 10, plus 8 for the margins: "0-24" needs 4
    // * 6 + 8 = 32. It counts bytes, which holds for the plain ASCII labels used here.
    return 6 * static_cast<int>(label.size()) + 8;
}

// The x of each time: the times in order, a step apart, a gap before each
// region after the first, and stretched where an element needs more room for
// its label than the steps between its begin and its end give it.
class axis {
public:
    // `labels`: widened where a label needs room. Without, the steps may be
    // fractions of a pixel, so that a run of many events still fits a screen.
    axis(const record& rec, int left, double step, double gap, bool labels = true)
    {
        std::set<int64_t> times;
        std::vector<std::tuple<int64_t, int64_t, int>> needs;  // begin, end, width
        for (const auto& r : rec.regions) {
            times.insert(r.begin);
            times.insert(r.end);
        }
        for (const auto& c : rec.chunks) {
            times.insert(c.begin);
            times.insert(c.end);
            needs.emplace_back(c.begin, c.end, label_width(range_label(c.first, c.last)));
        }
        for (const auto& w : rec.waits) {
            times.insert(w.begin);
            times.insert(w.end);
        }
        for (const auto& s : rec.spans) {
            times.insert(s.begin);
            times.insert(s.end);
            if (s.kind == span::single || s.kind == span::task) {
                needs.emplace_back(s.begin, s.end, s.kind == span::single ? 40 : 46);
            }
        }
        times_.assign(times.begin(), times.end());
        std::set<int64_t> region_begins;
        for (const auto& r : rec.regions) {
            region_begins.insert(r.begin);
        }
        std::vector<std::vector<std::pair<std::size_t, int>>> ending(times_.size());
        for (const auto& [begin, end, width] : needs) {
            if (labels) {
                ending[rank(end)].push_back({rank(begin), width});
            }
        }
        xs_.assign(times_.size(), left);
        for (std::size_t k = 1; k < times_.size(); ++k) {
            xs_[k] = xs_[k - 1] + step + (region_begins.count(times_[k]) != 0 ? gap : 0);
            for (const auto& [begin, width] : ending[k]) {
                xs_[k] = std::max(xs_[k], xs_[begin] + static_cast<double>(width));
            }
        }
        step_ = step;
    }
    int x(int64_t t) const { return xs_.empty() ? 0 : static_cast<int>(xs_[rank(t)] + 0.5); }
    int width() const { return static_cast<int>((xs_.empty() ? 0 : xs_.back()) + step_ + 0.5); }
    std::size_t steps() const { return times_.size(); }

private:
    std::size_t rank(int64_t t) const
    {
        const auto at = std::lower_bound(times_.begin(), times_.end(), t) - times_.begin();
        return std::min(static_cast<std::size_t>(at), times_.size() - 1);
    }
    double step_ = 0;
    std::vector<int64_t> times_;
    std::vector<double> xs_;
};

constexpr int row_height = 26;
constexpr int bar_height = 18;
constexpr int top = 34;
constexpr int left = 78;
// Wider than this, the order view of several regions is drawn one region at a time.
constexpr int screen_width = 1400;
constexpr int time_view_width = 1000;
constexpr int most_printed_lines = 40;

std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
    return text;
}

std::string share_attribute(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", share);
    return text;
}

// A duration as people read it: ns, µs, ms or s, three figures or so.
std::string duration(int64_t ns)
{
    char text[32];
    if (ns < 1000) {
        std::snprintf(text, sizeof text, "%lld ns", static_cast<long long>(ns));
    } else if (ns < 1000000) {
        std::snprintf(text, sizeof text, "%.3g µs", static_cast<double>(ns) / 1e3);
    } else if (ns < 1000000000) {
        std::snprintf(text, sizeof text, "%.3g ms", static_cast<double>(ns) / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(ns) / 1e9);
    }
    return text;
}

std::string loop_words(const loop& l)
{
    std::string words = "loop " + std::to_string(l.index);
    std::string where;
    if (l.line > 0) {
        where = "line " + std::to_string(l.line);
    }
    if (!l.schedule.empty()) {
        where += (where.empty() ? "" : ", ") + std::string("schedule(") + l.schedule + ")";
    }
    return where.empty() ? words : words + " (" + where + ")";
}

// Keys laid out left to right, on as many lines as the width needs.
struct legend {
    std::ostringstream out;
    int width;
    int x = left, y;
    legend(int y0, int wide) : width(wide), y(y0) {}
    void key(const std::string& fill, const std::string& words, int height = 10)
    {
        const int need = 24 + 6 * static_cast<int>(words.size());
        if (x > left && x + need > width) {
            x = left;
            y += 16;
        }
        out << "<rect x=\"" << x << "\" y=\"" << y - 4 - height / 2 << "\" width=\"12\" height=\"" << height
            << "\" fill=\"" << fill << "\"/><text x=\"" << x + 16 << "\" y=\"" << y << "\">" << escaped(words)
            << "</text>\n";
        x += need;
    }
    // A sentence on lines of its own, broken between words to the width.
    void sentence(const std::string& words)
    {
        const std::size_t most = static_cast<std::size_t>(std::max((width - left) / 6, 20));
        std::istringstream in(words);
        std::string line;
        auto put = [&] {
            y += 14;
            out << "<text x=\"" << left << "\" y=\"" << y << "\">" << escaped(line) << "</text>\n";
            line.clear();
        };
        y += 2;
        for (std::string word; in >> word;) {
            if (!line.empty() && line.size() + 1 + word.size() > most) {
                put();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        if (!line.empty()) {
            put();
        }
        x = left + width;  // the next key starts a line of its own
    }
};

struct svg_writer {
    std::ostringstream out;
    const axis& on;

    // One element: its data-* attributes, a box, its label when it fits, its tooltip.
    void box(const std::string& cls, const std::string& data, int thread, int64_t begin, int64_t end, const char* fill,
             const std::string& label, const std::string& tip, int inset = 0, const std::string& extra = "")
    {
        const int x0 = on.x(begin);
        const int width = std::max(on.x(end) - x0, 3);
        const int y = top + thread * row_height + inset;
        out << "<g class=\"" << cls << "\" " << data << " data-begin=\"" << begin << "\" data-end=\"" << end
            << "\"><title>" << escaped(tip) << "</title><rect x=\"" << x0 << "\" y=\"" << y << "\" width=\"" << width
            << "\" height=\"" << bar_height - 2 * inset << "\" fill=\"" << fill << "\" stroke=\"#fff\"" << extra
            << "/>";
        if (!label.empty() && width >= label_width(label)) {
            out << "<text x=\"" << x0 + width / 2 << "\" y=\"" << y + bar_height / 2 + 4 - inset
                << "\" text-anchor=\"middle\">" << escaped(label) << "</text>";
        }
        out << "</g>\n";
    }
};

const char* const stopped_fill = "url(#timeline-stopped)";
const char* const hatch =
    "<defs><pattern id=\"timeline-stopped\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"6\" height=\"6\" fill=\"#fff\"/><path d=\"M0 6L6 0\" stroke=\"#777\"/></pattern></defs>\n";

// The sentences under every picture of this run.
std::vector<std::string> notes(const record& rec)
{
    std::vector<std::string> said;
    said.push_back("Imbalance: the share of the team's time spent waiting at the region's closing barrier "
                   "(each thread's last barrier wait, summed, over team size times the region's duration).");
    // At one thread libomp hands a loop out whole, whatever its schedule.
    std::string whole_loops;
    for (const auto& l : rec.loops) {
        const auto whole = std::count_if(rec.chunks.begin(), rec.chunks.end(), [&](const chunk& c) {
            return c.loop == l.index && c.first == 0 && c.last == l.count - 1;
        });
        const bool alone = std::any_of(rec.regions.begin(), rec.regions.end(),
                                       [&](const region& r) { return r.index == l.region && r.team == 1; });
        if (alone && l.count > 1 && !l.schedule.empty() && l.schedule != "static" && whole == 1) {
            whole_loops += (whole_loops.empty() ? "" : ", ") + loop_words(l);
        }
    }
    if (!whole_loops.empty()) {
        said.push_back("At one thread the runtime handed out " + whole_loops +
                       " as one chunk of all its iterations each, whatever the schedule says.");
    }
    for (const auto& l : rec.loops) {
        if (l.stopped) {
            said.push_back("Hatched: a thread left the loop early (cancel, or exit inside it); its chunk is drawn as "
                           "assigned, and which of those iterations ran is not seen.");
            break;
        }
    }
    return said;
}

// A thread waiting at a barrier or a taskwait runs tasks there, which wait
// at their own taskwaits inside: such a wait is drawn as an outline around
// the tasks it held, inset by how many of them hold it in turn. -1: a wait
// that held no task, drawn filled.
std::vector<int> outline_depths(const record& rec)
{
    std::vector<int> depth(rec.waits.size(), -1);
    std::map<int, std::vector<std::pair<int64_t, int64_t>>> tasks;  // per thread
    for (const auto& s : rec.spans) {
        if (s.kind == span::task) {
            tasks[s.thread].push_back({s.begin, s.end});
        }
    }
    std::map<int, std::vector<std::size_t>> holding;  // per thread, the waits that held a task
    for (std::size_t n = 0; n < rec.waits.size(); ++n) {
        const wait& w = rec.waits[n];
        for (const auto& [begin, end] : tasks[w.thread]) {
            if (begin >= w.begin && end <= w.end && begin < end) {
                depth[n] = 0;
                holding[w.thread].push_back(n);
                break;
            }
        }
    }
    for (const auto& [thread, list] : holding) {
        for (const std::size_t n : list) {
            for (const std::size_t m : list) {
                const wait &inner = rec.waits[n], &outer = rec.waits[m];
                if (m != n && outer.begin <= inner.begin && inner.end <= outer.end &&
                    (outer.begin < inner.begin || inner.end < outer.end)) {
                    depth[n]++;
                }
            }
        }
    }
    return depth;
}

// The order view's axis: a step per distinct time, labels room where they
// need it; with `fit`, narrowed to a screen when that is too wide.
axis order_axis(const record& rec, bool fit)
{
    const std::size_t times = 2 * (rec.chunks.size() + rec.waits.size() + rec.spans.size() + rec.regions.size());
    const int step = times > 1200 ? 3 : times > 400 ? 6 : 12;
    axis on(rec, left, step, 3 * step);
    if (fit && on.width() > screen_width) {
        // Too many events for a screen with their labels: the steps shrink to
        // fit it, the labels go (each element's tooltip and data-* keep them),
        // and the view to scale below is the one to read.
        const double fit =
            static_cast<double>(screen_width - left - 30) / static_cast<double>(on.steps() + 3 * rec.regions.size());
        on = axis(rec, left, std::min<double>(fit, step), 3 * std::min<double>(fit, step), false);
    }
    return on;
}

// The title, a row per thread, and each region's start and end across them.
void draw_rows(svg_writer& w, const record& rec, const std::string& title, int width)
{
    auto& out = w.out;
    out << "<text x=\"4\" y=\"14\" font-size=\"12\">" << escaped(title) << "</text>\n";
    for (int t = 0; t < rec.threads; ++t) {
        out << "<text x=\"4\" y=\"" << top + t * row_height + 13 << "\">thread " << t << "</text>\n";
        out << "<line x1=\"" << left << "\" x2=\"" << width - 10 << "\" y1=\"" << top + t * row_height + bar_height / 2
            << "\" y2=\"" << top + t * row_height + bar_height / 2 << "\" stroke=\"#ddd\"/>\n";
    }
    const int rows_bottom = top + rec.threads * row_height;
    for (const auto& r : rec.regions) {
        out << "<g class=\"region\" data-region=\"" << r.index << "\" data-team=\"" << r.team << "\" data-begin=\""
            << r.begin << "\" data-end=\"" << r.end << "\" data-imbalance=\"" << share_attribute(r.imbalance)
            << "\"><title>region " << r.index << ", " << r.team << " threads, " << micro(r.end - r.begin)
            << " µs, imbalance " << percent(r.imbalance) << "</title>"
            << "<line x1=\"" << w.on.x(r.begin) << "\" x2=\"" << w.on.x(r.begin) << "\" y1=\"" << top - 8 << "\" y2=\""
            << rows_bottom << "\" stroke=\"#333\"/><line x1=\"" << w.on.x(r.end) << "\" x2=\"" << w.on.x(r.end)
            << "\" y1=\"" << top - 8 << "\" y2=\"" << rows_bottom << "\" stroke=\"#333\"/><text x=\""
            << w.on.x(r.begin) + 3 << "\" y=\"" << top - 10 << "\">region " << r.index << "</text></g>\n";
    }
}

// The idle stretches, singles, sections and loops drawn without their chunks.
void draw_spans(svg_writer& w, const record& rec)
{
    for (const auto& s : rec.spans) {
        const std::string where = "data-thread=\"" + std::to_string(s.thread) + "\"";
        const std::string during = ", " + micro(s.end - s.begin) + " µs";
        switch (s.kind) {
        case span::idle:
            w.box("idle", "data-idle=\"1\" " + where, s.thread, s.begin, s.end, idle_colour, "",
                  "thread " + std::to_string(s.thread) + " outside the team" + during, 5);
            break;
        case span::single:
            w.box("single", "data-work=\"single\" " + where, s.thread, s.begin, s.end, single_colour, "single",
                  "thread " + std::to_string(s.thread) + " runs the single" + during);
            break;
        case span::sections:
            w.box("sections", "data-work=\"sections\" " + where, s.thread, s.begin, s.end, "#c5b0d5", "sections",
                  "thread " + std::to_string(s.thread) + " in sections" + during);
            break;
        case span::task: break;  // draw_tasks, under the waits
        case span::loop_without_bounds:
            w.box("loop", "data-loop=\"" + std::to_string(s.number) + "\" " + where, s.thread, s.begin, s.end,
                  loop_colours[s.number % 10], "loop " + std::to_string(s.number),
                  "thread " + std::to_string(s.thread) + " in loop " + std::to_string(s.number) +
                      " (its chunks were not seen)" + during);
            break;
        }
    }
}

void draw_chunks(svg_writer& w, const record& rec)
{
    for (const auto& c : rec.chunks) {
        w.box("chunk",
              "data-loop=\"" + std::to_string(c.loop) + "\" data-thread=\"" + std::to_string(c.thread) +
                  "\" data-first=\"" + std::to_string(c.first) + "\" data-last=\"" + std::to_string(c.last) + "\"" +
                  (c.stopped ? " data-stopped=\"1\"" : ""),
              c.thread, c.begin, c.end, c.stopped ? stopped_fill : loop_colours[c.loop % 10],
              range_label(c.first, c.last),
              "thread " + std::to_string(c.thread) + ", loop " + std::to_string(c.loop) + ", iterations " +
                  range_label(c.first, c.last) + ", " + micro(c.end - c.begin) + " µs" +
                  (c.timed ? "" : " (the loop's time on this thread shared out by iterations)") +
                  (c.stopped ? "; the thread left the loop early, and which of these ran is not seen" : ""),
              0, c.stopped ? std::string(" style=\"stroke:") + loop_colours[c.loop % 10] + "\"" : "");
    }
}

void draw_tasks(svg_writer& w, const record& rec)
{
    for (const auto& s : rec.spans) {
        if (s.kind != span::task) {
            continue;
        }
        const bool chunk = s.first >= 0;
        w.box(
            "task",
            "data-task=\"" + std::to_string(s.number) + "\" data-thread=\"" + std::to_string(s.thread) + "\"" +
                (chunk ? " data-first=\"" + std::to_string(s.first) + "\" data-last=\"" + std::to_string(s.last) + "\""
                       : "") +
                (s.splits ? " data-splits=\"1\"" : ""),
            s.thread, s.begin, s.end, task_colour,
            chunk ? range_label(s.first, s.last) : "task " + std::to_string(s.number),
            "thread " + std::to_string(s.thread) + " runs task " + std::to_string(s.number) +
                (chunk ? " (taskloop iterations " + range_label(s.first, s.last) + ")" : "") +
                (s.splits ? " (it splits the taskloop into more tasks)" : "") + ", " + micro(s.end - s.begin) + " µs");
    }
}

// The waits over the tasks: a filled one over them, one that held tasks as
// an outline around them, the outermost first.
void draw_waits(svg_writer& w, const record& rec, const std::vector<int>& depths)
{
    std::vector<std::size_t> order(rec.waits.size());
    for (std::size_t n = 0; n < order.size(); ++n) {
        order[n] = n;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depths[a] < depths[b]; });
    for (const std::size_t n : order) {
        const wait& wt = rec.waits[n];
        const bool outlined = depths[n] >= 0;
        const bool short_one = wt.end - wt.begin < short_wait_ns;
        w.box("wait",
              std::string("data-wait=\"") + wait_word(wt.kind) + "\" data-thread=\"" + std::to_string(wt.thread) +
                  "\"" + (short_one ? " data-short=\"1\"" : "") + (wt.closing ? " data-closing=\"1\"" : ""),
              wt.thread, wt.begin, wt.end, outlined ? "none" : wait_colour(wt.kind), "",
              "thread " + std::to_string(wt.thread) + " waits at a " + wait_word(wt.kind) + ", " +
                  micro(wt.end - wt.begin) + " µs" +
                  (wt.closing ? " (the runtime sends no end for the last region's closing barrier: drawn to "
                                "the region's end)"
                              : ""),
              outlined    ? std::min(1 + 2 * depths[n], 7)
              : short_one ? 7
                          : 3,
              outlined ? std::string(" style=\"stroke:") + wait_colour(wt.kind) + ";stroke-width:2\"" : "");
    }
}

// The order view's legend and sentences, under its rows.
legend order_legend(const record& rec, const std::vector<int>& depths, int width)
{
    std::string sentence = "Left to right: the order of events, one step each, not their durations (the view below "
                           "draws them to scale).";
    if (rec.regions_run > static_cast<int64_t>(rec.regions.size())) {
        sentence +=
            " The first " + std::to_string(rec.regions.size()) + " of " + std::to_string(rec.regions_run) + " regions.";
    }
    legend keys(top + std::max(rec.threads, 1) * row_height + 24, width - 10);
    for (const auto& l : rec.loops) {
        keys.key(loop_colours[l.index % 10], loop_words(l) + ": a chunk, its iterations");
    }
    keys.key(wait_colour(wait_kind::barrier), "barrier wait");
    keys.key(wait_colour(wait_kind::critical), "critical wait");
    keys.key(wait_colour(wait_kind::lock), "lock wait");
    keys.key(wait_colour(wait_kind::taskwait), "taskwait");
    keys.key("#777", "thin: a wait under " + duration(short_wait_ns) + " (uncontended)", 4);
    keys.key(task_colour, "task");
    keys.key(single_colour, "single");
    keys.key(idle_colour, "idle");
    keys.sentence(sentence);
    if (std::any_of(depths.begin(), depths.end(), [](int d) { return d >= 0; })) {
        keys.sentence("An outline: a wait during which its thread ran the tasks drawn inside it.");
    }
    for (const auto& said : notes(rec)) {
        keys.sentence(said);
    }
    return keys;
}

// The order view of these regions: a row per thread, the order of events left to right.
std::string order_view(const record& rec, const std::string& title, bool fit, int& width_out, int& height_out)
{
    const axis on = order_axis(rec, fit);
    const int width = std::max({on.width() + 20, 900});
    svg_writer w{{}, on};
    draw_rows(w, rec, title, width);
    draw_spans(w, rec);
    draw_chunks(w, rec);
    draw_tasks(w, rec);
    const std::vector<int> depths = outline_depths(rec);
    draw_waits(w, rec, depths);
    const legend keys = order_legend(rec, depths, width);
    width_out = width;
    height_out = keys.y + 16;
    return w.out.str() + keys.out.str();
}

// A nice step for a scale of this length: 1, 2 or 5 times a power of ten, a few to the whole.
int64_t tick_step(int64_t length)
{
    int64_t step = 1;
    while (step * 10 < length) {
        step *= 10;
    }
    if (length / step < 2) {
        step /= 5;
    } else if (length / step < 5) {
        step /= 2;
    }
    return std::max<int64_t>(step, 1);
}

// The time view: each region a block of rows, all drawn to one scale of real time.
std::string time_view(const record& rec, int& width_out, int& height_out)
{
    int64_t longest = 1;
    for (const auto& r : rec.regions) {
        longest = std::max(longest, r.end - r.begin);
    }
    const double scale = static_cast<double>(time_view_width) / static_cast<double>(longest);
    const std::vector<int> depths = outline_depths(rec);
    std::ostringstream out;
    out << "<text x=\"4\" y=\"14\" font-size=\"12\">To scale: every region drawn to the same scale of real time, "
           "its duration and imbalance beside it</text>\n";
    int y = 34;
    for (const auto& r : rec.regions) {
        auto x = [&](int64_t t) {
            return left + (static_cast<double>(std::clamp(t, r.begin, r.end) - r.begin) * scale);
        };
        const int64_t length = r.end - r.begin;
        out << "<g class=\"region-to-scale\"><text x=\"4\" y=\"" << y << "\">region " << r.index << ": "
            << duration(length) << ", " << r.team << (r.team == 1 ? " thread" : " threads") << ", imbalance "
            << percent(r.imbalance) << "</text>\n";
        y += 8;
        // The scale: a tick at every step from the region's start.
        const int64_t step = tick_step(length);
        const int rows_bottom = y + 14 + r.team * row_height;
        for (int64_t t = 0; t <= length; t += step) {
            const double at = x(r.begin + t);
            out << "<line x1=\"" << svg::number(at) << "\" x2=\"" << svg::number(at) << "\" y1=\"" << y + 4
                << "\" y2=\"" << rows_bottom << "\" stroke=\"#eee\"/><text x=\"" << svg::number(at) << "\" y=\""
                << y + 12 << "\" font-size=\"8\" text-anchor=\"middle\">" << duration(t) << "</text>\n";
        }
        y += 14;
        for (int t = 0; t < r.team; ++t) {
            out << "<text x=\"4\" y=\"" << y + t * row_height + 13 << "\">thread " << t << "</text>\n";
        }
        auto bar = [&](int thread, int64_t begin, int64_t end, const char* fill, int inset) {
            if (thread < 0 || thread >= r.team) {
                return;
            }
            const double x0 = x(begin);
            out << "<rect x=\"" << svg::number(x0) << "\" y=\"" << y + thread * row_height + inset << "\" width=\""
                << svg::number(std::max(x(end) - x0, 0.5)) << "\" height=\"" << bar_height - 2 * inset << "\" fill=\""
                << fill << "\"/>\n";
        };
        for (const auto& s : rec.spans) {
            if (s.region == r.index && s.kind != span::task) {
                bar(s.thread, s.begin, s.end,
                    s.kind == span::idle       ? idle_colour
                    : s.kind == span::single   ? single_colour
                    : s.kind == span::sections ? "#c5b0d5"
                                               : loop_colours[s.number % 10],
                    s.kind == span::idle ? 5 : 0);
            }
        }
        for (const auto& c : rec.chunks) {
            if (rec.loops[c.loop].region == r.index) {
                bar(c.thread, c.begin, c.end, c.stopped ? stopped_fill : loop_colours[c.loop % 10], 0);
            }
        }
        for (const auto& s : rec.spans) {
            if (s.region == r.index && s.kind == span::task) {
                bar(s.thread, s.begin, s.end, task_colour, 0);
            }
        }
        for (std::size_t n = 0; n < rec.waits.size(); ++n) {
            const wait& w = rec.waits[n];
            if (w.region == r.index && depths[n] < 0) {
                bar(w.thread, w.begin, w.end, wait_colour(w.kind), w.end - w.begin < short_wait_ns ? 7 : 3);
            } else if (w.region == r.index && w.thread < r.team) {
                const int inset = std::min(1 + 2 * depths[n], 7);
                const double x0 = x(w.begin);
                out << "<rect x=\"" << svg::number(x0) << "\" y=\"" << y + w.thread * row_height + inset
                    << "\" width=\"" << svg::number(std::max(x(w.end) - x0, 0.5)) << "\" height=\""
                    << bar_height - 2 * inset << "\" fill=\"none\" stroke=\"" << wait_colour(w.kind)
                    << "\" stroke-width=\"1.5\"/>\n";
            }
        }
        out << "</g>\n";
        y += r.team * row_height + 18;
    }
    width_out = left + time_view_width + 40;
    height_out = y;
    return out.str();
}

// What the program printed in this run, under its timeline.
std::string printed_view(const std::string& printed, int& width_out, int& height_out)
{
    std::vector<std::string> lines;
    std::istringstream in(printed);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    const std::size_t shown = std::min<std::size_t>(lines.size(), most_printed_lines);
    std::ostringstream out;
    out << "<text x=\"4\" y=\"14\" font-size=\"12\">What the program printed in this run</text>\n";
    int y = 32;
    std::size_t longest = 0;
    for (std::size_t n = 0; n < shown; ++n) {
        std::string line = lines[n].size() > 160 ? lines[n].substr(0, 160) + " ..." : lines[n];
        longest = std::max(longest, line.size());
        out << "<text class=\"printed\" x=\"" << left << "\" y=\"" << y
            << "\" font-family=\"monospace\" xml:space=\"preserve\">" << escaped(line) << "</text>\n";
        y += 13;
    }
    if (lines.size() > shown) {
        out << "<text x=\"" << left << "\" y=\"" << y << "\">(and " << lines.size() - shown << " lines more)</text>\n";
        y += 13;
    }
    width_out = left + 7 * static_cast<int>(longest) + 20;
    height_out = y + 6;
    return out.str();
}

// Only what belongs to one region.
record one_region(const record& rec, const region& r)
{
    record part = rec;
    part.regions = {r};
    part.regions_run = 1;
    std::erase_if(part.chunks, [&](const chunk& c) { return rec.loops[c.loop].region != r.index; });
    std::erase_if(part.waits, [&](const wait& w) { return w.region != r.index; });
    std::erase_if(part.spans, [&](const span& s) { return s.region != r.index; });
    std::erase_if(part.loops, [&](const loop& l) { return l.region != r.index; });
    part.threads = r.team;
    return part;
}

}  // namespace

std::string svg(const record& rec, const std::string& title, const std::string& printed)
{
    // The parts, one under the other.
    struct part {
        std::string body;
        int width = 0, height = 0;
    };
    std::vector<part> parts;
    part whole;
    whole.body = order_view(rec, title, false, whole.width, whole.height);
    if (whole.width > screen_width && rec.regions.size() > 1) {
        for (const auto& r : rec.regions) {
            part one;
            one.body = order_view(one_region(rec, r), title + ", region " + std::to_string(r.index), true, one.width,
                                  one.height);
            parts.push_back(std::move(one));
        }
    } else if (whole.width > screen_width) {
        whole.body = order_view(rec, title, true, whole.width, whole.height);
        parts.push_back(std::move(whole));
    } else {
        parts.push_back(std::move(whole));
    }
    if (!rec.regions.empty()) {
        part scaled;
        scaled.body = time_view(rec, scaled.width, scaled.height);
        parts.push_back(std::move(scaled));
    }
    if (!printed.empty()) {
        part words;
        words.body = printed_view(printed, words.width, words.height);
        parts.push_back(std::move(words));
    }
    int width = 0, height = 0;
    std::string stacked;
    for (const auto& p : parts) {
        stacked += "<svg class=\"timeline-part\" y=\"" + std::to_string(height) + "\" width=\"" +
                   std::to_string(p.width) + "\" height=\"" + std::to_string(p.height) + "\">\n" + p.body + "</svg>\n";
        width = std::max(width, p.width);
        height += p.height;
    }
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"timeline\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\" data-threads=\"" << rec.threads << "\" data-loops=\""
        << rec.loops.size() << "\" font-family=\"sans-serif\" font-size=\"10\">\n";
    out << "<title>" << escaped(title) << "</title>\n" << hatch << stacked << "</svg>\n";
    return out.str();
}

// Finds the first match for each name, which is in the opening svg tag because svg writes both
// there before any rect. The leading space keeps names such as stroke-width from matching. A
// missing attribute gives 0.
std::pair<int, int> svg_size(const std::string& picture)
{
    auto number_after = [&](const std::string& name) {
        const auto at = picture.find(" " + name + "=\"");
        // Skips the space, the name, the equals sign and the quote, hence the 3; atoi then stops
        // at the closing quote.
        return at == std::string::npos ? 0 : std::atoi(picture.c_str() + at + name.size() + 3);
    };
    return {number_after("width"), number_after("height")};
}

std::string text(const record& rec, const std::string& title)
{
    // Every element of a row, in the order it began.
    struct item {
        int64_t begin, end;
        int order;  // regions open before what they hold, and close after it
        std::string words;
        int loop = -1;
    };
    std::vector<std::vector<item>> rows(std::max(rec.threads, 0));
    auto put = [&](int thread, item it) {
        if (thread >= 0 && thread < rec.threads) {
            rows[thread].push_back(std::move(it));
        }
    };
    for (const auto& r : rec.regions) {
        for (int t = 0; t < r.team; ++t) {
            put(t, {r.begin, r.begin, 0, "region " + std::to_string(r.index) + " {"});
            put(t, {r.end, r.end, 2, "}"});
        }
    }
    for (const auto& c : rec.chunks) {
        put(c.thread, {c.begin, c.end, 1, "[" + range_label(c.first, c.last) + "]", c.loop});
    }
    for (const auto& w : rec.waits) {
        put(w.thread,
            {w.begin, w.end, 1, std::string(wait_word(w.kind)) + (w.kind == wait_kind::taskwait ? "" : " wait")});
    }
    for (const auto& s : rec.spans) {
        const char* words[] = {"idle", "single", "sections", "task", "loop"};
        std::string said = words[s.kind];
        if (s.kind == span::task || s.kind == span::loop_without_bounds) {
            said += " " + std::to_string(s.number);
        }
        put(s.thread, {s.begin, s.end, 1, said});
    }
    std::ostringstream out;
    out << title << "\n";
    for (int t = 0; t < rec.threads; ++t) {
        auto& row = rows[t];
        std::stable_sort(row.begin(), row.end(), [](const item& a, const item& b) {
            return std::tie(a.begin, a.order, a.end) < std::tie(b.begin, b.order, b.end);
        });
        out << "thread " << t << ":";
        // Items are parted by " | ", a loop's chunks by a space, and the same
        // item over and over is said once with its count; nothing parts a
        // brace from its neighbour.
        int last_loop = -1;
        bool after_brace = true;
        std::string repeated;
        int times = 0;
        auto end_repeat = [&] {
            if (times > 1) {
                out << " x" << times;
            }
            times = 0;
        };
        for (const auto& it : row) {
            const bool closing = it.words == "}";
            if (it.loop >= 0 && it.loop == last_loop) {
                out << " " << it.words;
                continue;
            }
            if (it.loop < 0 && !closing && times > 0 && it.words == repeated) {
                times++;
                continue;
            }
            end_repeat();
            out << (after_brace || closing ? " " : " | ");
            last_loop = it.loop;
            if (it.loop >= 0) {
                out << "loop " << it.loop << " ";
            } else if (!closing && !it.words.ends_with("{")) {
                repeated = it.words;
                times = 1;
            }
            out << it.words;
            after_brace = it.words.ends_with("{") || closing;
        }
        end_repeat();
        out << "\n";
    }
    for (const auto& l : rec.loops) {
        if (l.line > 0 || !l.schedule.empty()) {
            out << loop_words(l) << "\n";
        }
    }
    for (const auto& r : rec.regions) {
        out << "region " << r.index << ": " << duration(r.end - r.begin) << ", imbalance " << percent(r.imbalance)
            << "\n";
    }
    if (rec.regions_run > static_cast<int64_t>(rec.regions.size())) {
        out << "(the first " << rec.regions.size() << " of " << rec.regions_run << " regions)\n";
    }
    return out.str();
}

}  // namespace timeline
