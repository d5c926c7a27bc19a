// The timeline drawn. The x axis is the order of the clock, not its scale:
// every distinct time at which something begins or ends gets the next step,
// so that a chunk of a few nanoseconds is as wide as a wait of a millisecond
// and what ran before what on which thread stays readable. The times
// themselves are in every element's data-begin and data-end (nanoseconds from
// the first region's start) and in its tooltip.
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

// Indexed by loop number modulo 10, so loop 10 takes the colour of loop 0 again. The 10 is written
// out where the boxes are drawn and has to change with the length of this list.
const char* const loop_colours[] = {"#4e79a7", "#f28e2b", "#59a14f", "#e15759", "#76b7b2",
                                    "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#86bcb6"};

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
    // Works in three passes: collect every time, group the elements that need room by the time
    // they end, then place the times from left to right. Each x depends only on what lies at or
    // before it, so one sweep is enough.
    axis(const record& rec, int left, int step, int gap)
    {
        // The set sorts the times and merges equal ones, so events of different threads at the
        // same nanosecond share one x.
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
            // The other spans add their times but ask for no room; where the steps leave too
            // little, box drops their label.
            if (s.kind == span::single || s.kind == span::task) {
                needs.emplace_back(s.begin, s.end, s.kind == span::single ? 40 : 46);
            }
        }
        times_.assign(times.begin(), times.end());
        std::set<int64_t> region_begins;
        for (const auto& r : rec.regions) {
            region_begins.insert(r.begin);
        }
        // For each time's rank, the elements that end there, as the rank of their begin and the
        // width they need. Grouping by end means the x of an earlier begin is already final when
        // it is read in the sweep.
        std::vector<std::vector<std::pair<std::size_t, int>>> ending(times_.size());
        for (const auto& [begin, end, width] : needs) {
            ending[rank(end)].push_back({rank(begin), width});
        }
        xs_.assign(times_.size(), left);
        for (std::size_t k = 1; k < times_.size(); ++k) {
            // The least distance from the time before. With a step of 12 and a gap of 36, a time
            // after x 90 lands at 102, or at 138 if a region begins there. The sweep starts at 1,
            // so the first time gets no gap.
            xs_[k] = xs_[k - 1] + step + (region_begins.count(times_[k]) != 0 ? gap : 0);
            // A chunk "0-24" that begins at x 78 and ends one step later would end at 90; its 32
            // pixels push that end to 110. All later times move along, since each is built on the
            // one before.
            for (const auto& [begin, width] : ending[k]) {
                xs_[k] = std::max(xs_[k], xs_[begin] + width);
            }
        }
        step_ = step;
    }
    // Exact for the times the axis was built from. The check for an empty axis has to come before
    // rank, which cannot answer without times.
    int x(int64_t t) const { return xs_.empty() ? 0 : xs_[rank(t)]; }
    int width() const { return (xs_.empty() ? 0 : xs_.back()) + step_; }

private:
    std::size_t rank(int64_t t) const
    {
        // A time that is not on the axis gets the next later one, and one past the end gets the
        // last. With no times at all, size() - 1 would wrap around to a huge index, so callers
        // must rule that out first.
        const auto at = std::lower_bound(times_.begin(), times_.end(), t) - times_.begin();
        return std::min(static_cast<std::size_t>(at), times_.size() - 1);
    }
    int step_ = 0;
    std::vector<int64_t> times_;
    std::vector<int> xs_;
};

// Bars of 18 in rows of 26 leave 8 pixels between threads. The space above top holds the title and
// the region names, the space before left holds the thread names. Thread 2 starts at 34 + 2 * 26 =
// 86.
constexpr int row_height = 26;
constexpr int bar_height = 18;
constexpr int top = 34;
constexpr int left = 78;

// Keeps only a reference to the axis, which must outlive it. Boxes and the markup that svg writes
// itself go into the same stream, and as SVG paints in document order, what is written later lies
// on top.
struct svg_writer {
    std::ostringstream out;
    const axis& on;

    // One element: its data-* attributes, a box, its label when it fits, its tooltip.
    void box(const std::string& cls, const std::string& data, int thread, int64_t begin, int64_t end, const char* fill,
             const std::string& label, const std::string& tip, int inset = 0)
    {
        const int x0 = on.x(begin);
        // At least 3 pixels, so that an element whose begin and end share an x can still be seen
        // and pointed at.
        const int width = std::max(on.x(end) - x0, 3);
        const int y = top + thread * row_height + inset;
        // Only the label and the tooltip are escaped. The class, the data attributes and the fill
        // go out as they are, so callers must pass finished markup; here they build it from fixed
        // words and numbers.
        out << "<g class=\"" << cls << "\" " << data << " data-begin=\"" << begin << "\" data-end=\"" << end
            << "\"><title>" << escaped(tip) << "</title><rect x=\"" << x0 << "\" y=\"" << y << "\" width=\"" << width
            << "\" height=\"" << bar_height - 2 * inset << "\" fill=\"" << fill << "\" stroke=\"#fff\"/>";
        if (!label.empty() && width >= label_width(label)) {
            // y already contains the inset, so taking it off again keeps the baseline 13 below the
            // row's top, level with the thread's name, whatever the inset.
            out << "<text x=\"" << x0 + width / 2 << "\" y=\"" << y + bar_height / 2 + 4 - inset
                << "\" text-anchor=\"middle\">" << escaped(label) << "</text>";
        }
        out << "</g>\n";
    }
};

}  // namespace

std::string svg(const record& rec, const std::string& title)
{
    // An upper bound on the distinct times: two for each element, with shared ones counted twice.
    // It only picks the step: 250 elements give 500, so a step of 6 and a region gap of 18.
    const std::size_t times = 2 * (rec.chunks.size() + rec.waits.size() + rec.spans.size() + rec.regions.size());
    const int step = times > 1200 ? 3 : times > 400 ? 6 : 12;
    const axis on(rec, left, step, 3 * step);
    // As wide as the legend and its sentence at least, so that a short run's picture cuts neither.
    const std::pair<const char*, const char*> keys[] = {{loop_colours[0], "chunk (its iterations)"},
                                                        {wait_colour(wait_kind::barrier), "barrier wait"},
                                                        {wait_colour(wait_kind::critical), "critical wait"},
                                                        {wait_colour(wait_kind::lock), "lock wait"},
                                                        {wait_colour(wait_kind::taskwait), "taskwait"},
                                                        {"#bcbd22", "task"},
                                                        {"#8cd3e0", "single"},
                                                        {"#f1f1f1", "idle"}};
    std::string sentence = "Left to right: the order of events, one step each, not their durations.";
    if (rec.regions_run > static_cast<int64_t>(rec.regions.size())) {
        sentence +=
            " The first " + std::to_string(rec.regions.size()) + " of " + std::to_string(rec.regions_run) + " regions.";
    }
    // Adds up the same advance per entry that key makes when it draws the legend, 24 plus 6 a
    // character: "barrier wait" takes 96. If one formula changes, the other must follow, or the
    // width no longer fits the legend.
    int legend_width = left;
    for (const auto& [fill, words] : keys) {
        legend_width += 24 + 6 * static_cast<int>(std::string(words).size());
    }
    const int width = std::max({on.width() + 20, legend_width + 10, left + 6 * static_cast<int>(sentence.size()) + 10});
    // Counts at least one row, so a record without threads still gets a legend below the title.
    // Four threads put it at 34 + 104 + 24 = 162, for a height of 202.
    const int legend_y = top + std::max(rec.threads, 1) * row_height + 24;
    const int height = legend_y + 40;

    svg_writer w{{}, on};
    auto& out = w.out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"timeline\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\" data-threads=\"" << rec.threads << "\" data-loops=\""
        << rec.loops.size() << "\" font-family=\"sans-serif\" font-size=\"10\">\n";
    out << "<title>" << escaped(title) << "</title>\n";
    out << "<text x=\"4\" y=\"14\" font-size=\"12\">" << escaped(title) << "</text>\n";
    // Names and guide lines come first, so that the boxes cover the line and it shows only where a
    // thread has nothing drawn.
    for (int t = 0; t < rec.threads; ++t) {
        out << "<text x=\"4\" y=\"" << top + t * row_height + 13 << "\">thread " << t << "</text>\n";
        out << "<line x1=\"" << left << "\" x2=\"" << width - 10 << "\" y1=\"" << top + t * row_height + bar_height / 2
            << "\" y2=\"" << top + t * row_height + bar_height / 2 << "\" stroke=\"#ddd\"/>\n";
    }
    const int rows_bottom = top + rec.threads * row_height;
    for (const auto& r : rec.regions) {
        out << "<g class=\"region\" data-region=\"" << r.index << "\" data-team=\"" << r.team << "\" data-begin=\""
            << r.begin << "\" data-end=\"" << r.end << "\"><title>region " << r.index << ", " << r.team << " threads, "
            << micro(r.end - r.begin) << " µs</title>"
            << "<line x1=\"" << on.x(r.begin) << "\" x2=\"" << on.x(r.begin) << "\" y1=\"" << top - 8 << "\" y2=\""
            << rows_bottom << "\" stroke=\"#333\"/><line x1=\"" << on.x(r.end) << "\" x2=\"" << on.x(r.end)
            << "\" y1=\"" << top - 8 << "\" y2=\"" << rows_bottom << "\" stroke=\"#333\"/><text x=\""
            << on.x(r.begin) + 3 << "\" y=\"" << top - 10 << "\">region " << r.index << "</text></g>\n";
    }
    // The layers from bottom to top are these spans, the chunks, the tasks and the waits. Moving
    // one of the loops changes what hides what.
    for (const auto& s : rec.spans) {
        const std::string where = "data-thread=\"" + std::to_string(s.thread) + "\"";
        const std::string during = ", " + micro(s.end - s.begin) + " µs";
        switch (s.kind) {
        case span::idle:
            // An inset of 5 leaves a bar 8 high in the middle of the row, thinner than the work
            // around it. The empty label means that only the tooltip explains it.
            w.box("idle", "data-idle=\"1\" " + where, s.thread, s.begin, s.end, "#f1f1f1", "",
                  "thread " + std::to_string(s.thread) + " outside the team" + during, 5);
            break;
        case span::single:
            w.box("single", "data-work=\"single\" " + where, s.thread, s.begin, s.end, "#8cd3e0", "single",
                  "thread " + std::to_string(s.thread) + " runs the single" + during);
            break;
        case span::sections:
            w.box("sections", "data-work=\"sections\" " + where, s.thread, s.begin, s.end, "#c5b0d5", "sections",
                  "thread " + std::to_string(s.thread) + " in sections" + during);
            break;
        case span::task: break;  // below, under the waits
        case span::loop_without_bounds:
            // The number is the loop's index, so this box has the same colour as chunks of that
            // loop on other threads.
            w.box("loop", "data-loop=\"" + std::to_string(s.number) + "\" " + where, s.thread, s.begin, s.end,
                  loop_colours[s.number % 10], "loop " + std::to_string(s.number),
                  "thread " + std::to_string(s.thread) + " in loop " + std::to_string(s.number) +
                      " (its chunks were not seen)" + during);
            break;
        }
    }
    for (const auto& c : rec.chunks) {
        w.box("chunk",
              "data-loop=\"" + std::to_string(c.loop) + "\" data-thread=\"" + std::to_string(c.thread) +
                  "\" data-first=\"" + std::to_string(c.first) + "\" data-last=\"" + std::to_string(c.last) + "\"",
              c.thread, c.begin, c.end, loop_colours[c.loop % 10], range_label(c.first, c.last),
              "thread " + std::to_string(c.thread) + ", loop " + std::to_string(c.loop) + ", iterations " +
                  range_label(c.first, c.last) + ", " + micro(c.end - c.begin) + " µs" +
                  (c.timed ? "" : " (the loop's time on this thread shared out by iterations)"));
    }
    // Tasks, then the waits over them: a task waits inside itself at its taskwait.
    for (const auto& s : rec.spans) {
        if (s.kind == span::task) {
            // The fill is the legend's colour for a task, written out a second time; the two must
            // change together.
            w.box("task",
                  "data-task=\"" + std::to_string(s.number) + "\" data-thread=\"" + std::to_string(s.thread) + "\"",
                  s.thread, s.begin, s.end, "#bcbd22", "task " + std::to_string(s.number),
                  "thread " + std::to_string(s.thread) + " runs task " + std::to_string(s.number) + ", " +
                      micro(s.end - s.begin) + " µs");
        }
    }
    // The inset of 3 leaves the element below visible as a rim above and under the wait, so a task
    // can still be recognised behind its taskwait.
    for (const auto& wt : rec.waits) {
        w.box("wait",
              std::string("data-wait=\"") + wait_word(wt.kind) + "\" data-thread=\"" + std::to_string(wt.thread) + "\"",
              wt.thread, wt.begin, wt.end, wait_colour(wt.kind), "",
              "thread " + std::to_string(wt.thread) + " waits at a " + wait_word(wt.kind) + ", " +
                  micro(wt.end - wt.begin) + " µs",
              3);
    }
    // The legend.
    int x = left;
    auto key = [&](const char* fill, const char* words) {
        out << "<rect x=\"" << x << "\" y=\"" << legend_y - 9 << "\" width=\"12\" height=\"10\" fill=\"" << fill
            << "\"/><text x=\"" << x + 16 << "\" y=\"" << legend_y << "\">" << words << "</text>\n";
        x += 24 + 6 * static_cast<int>(std::string(words).size());
    };
    for (const auto& [fill, words] : keys) {
        key(fill, words);
    }
    out << "<text x=\"" << left << "\" y=\"" << legend_y + 18 << "\">" << sentence;
    out << "</text>\n</svg>\n";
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

// Collects one row of items per thread, sorts it by time and joins it, giving for example "thread
// 0: region 0 { loop 0 [0-24] [50-74] | barrier wait }".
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
    // Drops items whose thread has no row, such as a thread number of -1, which would otherwise
    // index outside rows.
    auto put = [&](int thread, item it) {
        if (thread >= 0 && thread < rec.threads) {
            rows[thread].push_back(std::move(it));
        }
    };
    for (const auto& r : rec.regions) {
        // Each thread of the team gets both braces, as items without length at the region's begin
        // and end, even if it did nothing in between.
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
        // Indexed by the span's kind, so the words must stay in the order of that enum's values,
        // and a new kind needs a word here.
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
        // Equal items keep the order they were put in: chunks, then waits, then spans. That makes
        // the text the same for the same record.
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
        // An item is printed when first met and its count only once the run is over, so "single"
        // met three times in a row becomes "single x3". A count of one prints nothing.
        auto end_repeat = [&] {
            if (times > 1) {
                out << " x" << times;
            }
            times = 0;
        };
        for (const auto& it : row) {
            const bool closing = it.words == "}";
            // last_loop falls back to -1 at any item that is not a chunk, so chunks that go on
            // after a wait name their loop again.
            if (it.loop >= 0 && it.loop == last_loop) {
                out << " " << it.words;
                continue;
            }
            // The test on times matters: a chunk or a brace sets it to 0 but leaves the old words
            // in repeated. Without it, a "single" after a chunk could be swallowed as a repeat of
            // one before it.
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
        // A run that reaches the end of the row has no next item to print its count.
        end_repeat();
        out << "\n";
    }
    if (rec.regions_run > static_cast<int64_t>(rec.regions.size())) {
        out << "(the first " << rec.regions.size() << " of " << rec.regions_run << " regions)\n";
    }
    return out.str();
}

}  // namespace timeline
