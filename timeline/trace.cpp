// The timeline as Chrome's trace-event JSON, which Perfetto's viewer and
// Chromium's own trace viewer open: a track (tid) per thread of one process,
// every region, chunk, wait, task and idle stretch a complete event ("X",
// ts and dur in microseconds from the first region's start), a chunk's
// iterations in its args, and each task's making and first run joined by a
// flow ("s" on the making thread, "f" where it starts). The viewers give the
// zoom, the search and the real time axis.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "timeline.h"

namespace timeline {

namespace {

std::string json_string(const std::string& text)
{
    std::string quoted = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// Nanoseconds as the format's microseconds, to the nanosecond.
std::string micros(int64_t ns)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ns / 1000),
                  static_cast<long long>(ns % 1000));
    return text;
}

class events {
public:
    std::string pid = "1";
    void add(const std::string& event)
    {
        out_ << (first_ ? "\n" : ",\n") << event;
        first_ = false;
    }
    void complete(const std::string& name, const std::string& category, int thread, int64_t begin, int64_t end,
                  const std::string& args = "")
    {
        add("{\"name\":" + json_string(name) + ",\"cat\":\"" + category + "\",\"ph\":\"X\",\"pid\":" + pid +
            ",\"tid\":" + std::to_string(thread) + ",\"ts\":" + micros(begin) + ",\"dur\":" + micros(end - begin) +
            (args.empty() ? "" : ",\"args\":{" + args + "}") + "}");
    }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
    bool first_ = true;
};

}  // namespace

namespace {

void add_run(events& list, const record& rec, const std::string& title)
{
    const std::string pid = list.pid;
    list.add("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":" + pid + ",\"args\":{\"name\":" + json_string(title) +
             "}}");
    for (int t = 0; t < rec.threads; ++t) {
        list.add("{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":" + pid + ",\"tid\":" + std::to_string(t) +
                 ",\"args\":{\"name\":\"thread " + std::to_string(t) + "\"}}");
        list.add("{\"name\":\"thread_sort_index\",\"ph\":\"M\",\"pid\":" + pid + ",\"tid\":" + std::to_string(t) +
                 ",\"args\":{\"sort_index\":" + std::to_string(t) + "}}");
    }
    for (const auto& r : rec.regions) {
        char share[32];
        std::snprintf(share, sizeof share, "%.4f", r.imbalance);
        for (int t = 0; t < r.team; ++t) {
            list.complete("region " + std::to_string(r.index), "region", t, r.begin, r.end,
                          "\"team\":" + std::to_string(r.team) + ",\"imbalance\":" + share);
        }
    }
    for (const auto& c : rec.chunks) {
        const loop& l = rec.loops[c.loop];
        std::string args = "\"loop\":" + std::to_string(c.loop) + ",\"first\":" + std::to_string(c.first) +
                           ",\"last\":" + std::to_string(c.last);
        if (l.line > 0) {
            args += ",\"line\":" + std::to_string(l.line);
        }
        if (!l.schedule.empty()) {
            args += ",\"schedule\":" + json_string(l.schedule);
        }
        if (c.stopped) {
            args += ",\"stopped\":true";
        }
        list.complete(
            "loop " + std::to_string(c.loop) + " [" + std::to_string(c.first) + "-" + std::to_string(c.last) + "]",
            "chunk", c.thread, c.begin, c.end, args);
    }
    for (const auto& w : rec.waits) {
        list.complete(std::string(wait_word(w.kind)) + " wait", "wait", w.thread, w.begin, w.end,
                      w.closing ? "\"closing\":true" : "");
    }
    const char* const span_words[] = {"idle", "single", "sections", "task", "loop"};
    std::map<int, const span*> first_run;
    for (const auto& s : rec.spans) {
        std::string args;
        std::string name = span_words[s.kind];
        if (s.kind == span::task) {
            name += " " + std::to_string(s.number);
            args = "\"task\":" + std::to_string(s.number);
            if (s.first >= 0) {
                args += ",\"first\":" + std::to_string(s.first) + ",\"last\":" + std::to_string(s.last);
            }
            if (!first_run.count(s.number) || s.begin < first_run[s.number]->begin) {
                first_run[s.number] = &s;
            }
        } else if (s.kind == span::loop_without_bounds) {
            name += " " + std::to_string(s.number);
            args = "\"loop\":" + std::to_string(s.number);
        }
        list.complete(name, s.kind == span::task ? "task" : span_words[s.kind], s.thread, s.begin, s.end, args);
    }
    // A flow from where each task was made to where it first ran.
    for (const auto& made : rec.tasks) {
        const auto run = first_run.find(made.number);
        if (run == first_run.end() || made.thread < 0 || made.thread >= rec.threads) {
            continue;
        }
        // Flow ids are the trace's own, not a process's: each run has a range of them.
        const std::string id = std::to_string(std::stoll(pid) * 1000000000LL + made.number);
        list.add("{\"name\":\"task made\",\"cat\":\"task\",\"ph\":\"s\",\"id\":" + id + ",\"pid\":" + pid +
                 ",\"tid\":" + std::to_string(made.thread) + ",\"ts\":" + micros(made.at) + "}");
        list.add("{\"name\":\"task made\",\"cat\":\"task\",\"ph\":\"f\",\"bp\":\"e\",\"id\":" + id + ",\"pid\":" + pid +
                 ",\"tid\":" + std::to_string(run->second->thread) + ",\"ts\":" + micros(run->second->begin) + "}");
    }
}

}  // namespace

std::string trace(const std::vector<record>& runs, const std::vector<std::string>& titles)
{
    events list;
    for (std::size_t n = 0; n < runs.size(); ++n) {
        list.pid = std::to_string(n + 1);
        add_run(list, runs[n], n < titles.size() ? titles[n] : "run " + list.pid);
    }
    return "{\"displayTimeUnit\":\"ns\",\"traceEvents\":[" + list.text() + "\n]}\n";
}

std::string trace(const record& rec, const std::string& title)
{
    return trace(std::vector<record>{rec}, std::vector<std::string>{title});
}

}  // namespace timeline
