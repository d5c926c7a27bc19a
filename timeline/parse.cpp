// From the tool's events to the timeline: each thread's events are walked in
// their order, and what opens on a thread (a loop, a wait, a task) is closed
// by that thread's next matching event.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "timeline.h"

namespace timeline {

namespace {

// The numbers of omp-tools.h that the record carries.
enum work_kinds { work_loop = 1, work_sections = 2, work_single_executor = 3, work_taskloop = 7 };
enum sync_kinds { sync_taskwait = 5, sync_taskgroup = 6 };
constexpr int64_t cancel_loop = 0x04;  // ompt_cancel_loop
enum mutex_kinds { mutex_lock = 1, mutex_test_lock, mutex_nest_lock, mutex_test_nest_lock, mutex_critical };

struct event {
    int64_t ns = 0;
    std::string kind;
    int64_t a = 0, b = 0, c = 0, d = 0;
};

struct thread_events {
    std::vector<event> events;
    int64_t dropped = 0;
};

// What one thread has open while its events are walked.
struct walk_state {
    int region = 0;  // 0: outside any drawn region
    int thread = -1;
    std::map<int, int> loops_in_region;  // region -> loops this thread began there
    // The loop it is in, and the chunks the runtime gave it there.
    bool in_loop = false;
    std::pair<int, int> loop_key;  // (region, ordinal)
    int64_t loop_begin = 0, loop_count = 0;
    bool loop_known = false, loop_dispatched = false;
    std::vector<chunk> static_chunks;
    bool chunk_open = false;
    chunk open_chunk;
    bool loop_stopped = false;  // a cancel reached this thread in its loop
    int64_t single_begin = -1, sections_begin = -1;
    // The waits open on this thread, innermost last: a thread that waits at
    // a taskwait runs other tasks there, which wait at their own.
    std::vector<std::pair<int64_t, int64_t>> open_waits;  // (sync kind, begin)
    std::map<int64_t, int64_t> mutex_begins;              // wait id -> begin
    std::map<int64_t, int64_t> task_begins;               // task -> begin of its current run
    std::vector<int> running;                             // the explicit tasks it is inside, innermost last
    bool taskloop_pending = false;                        // the next task it makes is a taskloop's, for these:
    int64_t taskloop_first = 0, taskloop_last = 0;
};

// The runtime's schedule numbers (kmp.h's sched_type) as the clause says them.
std::string schedule_words(int64_t kind, int64_t chunk)
{
    const bool ordered = kind >= 65 && kind <= 70;
    const int64_t base = ordered ? kind - 32 : kind;
    std::string words;
    switch (base) {
    case 33: words = "static, " + std::to_string(chunk); break;
    case 34: words = "static"; break;
    case 35: words = "dynamic, " + std::to_string(chunk); break;
    case 36:
    case 42:
    case 43: words = chunk > 1 ? "guided, " + std::to_string(chunk) : "guided"; break;
    case 37: words = "runtime"; break;
    case 38: words = "auto"; break;
    case 44: words = "dynamic, " + std::to_string(chunk); break;  // libomp's stealing form of it
    case 91: words = "dist_schedule(static, " + std::to_string(chunk) + ")"; break;
    case 92: words = "dist_schedule(static)"; break;
    default: return "";
    }
    return ordered ? words + ", ordered" : words;
}

wait_kind sync_wait_kind(int64_t kind)
{
    return kind == sync_taskwait || kind == sync_taskgroup ? wait_kind::taskwait : wait_kind::barrier;
}

}  // namespace

const char* wait_word(wait_kind kind)
{
    switch (kind) {
    case wait_kind::barrier: return "barrier";
    case wait_kind::critical: return "critical";
    case wait_kind::lock: return "lock";
    case wait_kind::taskwait: return "taskwait";
    }
    return "";
}

namespace {

// The record's lines, each thread's events in their order; false (and
// `error` set) when the text is not a whole record.
bool read_events(const std::string& text, record& rec, std::map<int, thread_events>& threads, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "timeline-record 1") {
        error = "not a timeline record";
        return false;
    }
    bool ended = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "bounds") {
            std::string value;
            words >> value;
            rec.bounds = value == "yes";
        } else if (first == "regions") {
            words >> rec.regions_run;
        } else if (first == "region-limit") {
            words >> rec.region_limit;
        } else if (first == "thread") {
            int number = 0;
            std::string label;
            int64_t count = 0, dropped = 0;
            words >> number >> label >> count >> label >> dropped;
            threads[number].dropped = dropped;
            rec.dropped += dropped;
        } else if (first == "end") {
            ended = true;
        } else {
            event e;
            int number = 0;
            std::istringstream fields(line);
            if (!(fields >> number >> e.ns >> e.kind >> e.a >> e.b >> e.c >> e.d)) {
                error = "a line of the record is cut: " + line;
                return false;
            }
            threads[number].events.push_back(e);
        }
    }
    if (!ended) {
        error = "the record ends early";
        return false;
    }
    return true;
}

// The drawn regions by their number, from their begin and end on the thread
// that started them, in the record's own times.
std::map<int, region> find_regions(const record& rec, const std::map<int, thread_events>& threads)
{
    std::map<int, region> regions;
    std::set<int> ended_regions;
    for (const auto& [number, list] : threads) {
        for (const auto& e : list.events) {
            if (e.kind == "parallel-begin" && e.a <= rec.region_limit) {
                auto& r = regions[static_cast<int>(e.a)];
                r.index = static_cast<int>(e.a) - 1;
                r.begin = e.ns;
                r.end = e.ns;
            } else if (e.kind == "parallel-end" && regions.count(static_cast<int>(e.a)) != 0) {
                regions[static_cast<int>(e.a)].end = e.ns;
                ended_regions.insert(static_cast<int>(e.a));
            } else if (e.kind == "implicit-begin" && regions.count(static_cast<int>(e.a)) != 0) {
                auto& r = regions[static_cast<int>(e.a)];
                r.team = std::max(r.team, static_cast<int>(e.b));
            }
        }
    }
    // A region that never ended (the program called exit inside it) ends
    // with the last event of the run.
    int64_t last_event = 0;
    for (const auto& [number, list] : threads) {
        if (!list.events.empty()) {
            last_event = std::max(last_event, list.events.back().ns);
        }
    }
    for (auto& [id, r] : regions) {
        if (!ended_regions.count(id)) {
            r.end = std::max(r.end, last_event);
        }
    }
    return regions;
}

using loop_key = std::pair<int, int>;  // (region, the how-manieth loop of the region)

// What the walks of every thread gather beside the record. Loops are told
// apart by their key: every thread of a team meets a region's work-shared
// loops in the same order.
struct gathered {
    std::map<loop_key, loop> loops;
    std::vector<std::pair<loop_key, chunk>> loop_chunks;
    std::vector<std::pair<loop_key, span>> loop_spans;
    std::set<std::pair<int, int>> joined_threads;  // (region, thread)
};

// One thread's events walked in their order, into the record and `into`.
class thread_walk {
public:
    thread_walk(record& rec, gathered& into, const std::map<int, region>& regions, int64_t origin)
        : rec_(rec), into_(into), regions_(regions), origin_(origin)
    {
    }

    void walk(const std::vector<event>& events)
    {
        // Each kind of event and what it does; a kind not here is not drawn.
        using handler = void (thread_walk::*)(const event&, const region&, int64_t);
        static const std::map<std::string, handler> handlers = {
            {"implicit-end", &thread_walk::leave_team},
            {"work-begin", &thread_walk::work_begin},
            {"work-end", &thread_walk::work_end},
            {"static-chunks", &thread_walk::static_chunks},
            {"dispatched", &thread_walk::dispatched},
            {"loop-source", &thread_walk::loop_source},
            {"cancel", &thread_walk::cancel},
            {"wait-begin", &thread_walk::wait_begin},
            {"wait-end", &thread_walk::wait_end},
            {"mutex-acquire", &thread_walk::mutex_acquire},
            {"mutex-acquired", &thread_walk::mutex_acquired},
            {"taskloop-chunk", &thread_walk::taskloop_chunk},
            {"task-create", &thread_walk::task_create},
            {"task-schedule", &thread_walk::task_schedule},
        };
        for (const auto& e : events) {
            const region* r = region_of(s_.region);
            if (e.kind == "implicit-begin") {
                join_team(e, r);
                continue;
            }
            const auto found = handlers.find(e.kind);
            if (r == nullptr || found == handlers.end()) {
                continue;
            }
            // What comes after the region's end (a worker still in the end's
            // barrier until the next region) is drawn up to that end.
            (this->*found->second)(e, *r, std::min(e.ns, r->end));
        }
        // A loop still open when the record ends was left by exit: it ends with its region.
        if (const region* r = region_of(s_.region); r != nullptr) {
            if (s_.in_loop) {
                s_.loop_stopped = true;
                close_loop(*r, r->end);
            }
            close_waits(*r);
        }
    }

private:
    int64_t at(int64_t ns) const { return ns - origin_; }

    const region* region_of(int id) const
    {
        const auto found = regions_.find(id);
        return found != regions_.end() ? &found->second : nullptr;
    }

    void join_team(const event& e, const region* r)
    {
        if (r != nullptr) {
            close_waits(*r);
        }
        s_.region = region_of(static_cast<int>(e.a)) != nullptr ? static_cast<int>(e.a) : 0;
        s_.thread = static_cast<int>(e.c);
        s_.open_waits.clear();
        s_.mutex_begins.clear();
        s_.running.clear();
        s_.taskloop_pending = false;
        into_.joined_threads.insert({s_.region, s_.thread});
        if (const region* joined = region_of(s_.region); joined != nullptr && e.ns > joined->begin) {
            rec_.spans.push_back(
                {span::idle, joined->index, s_.thread, at(joined->begin), at(std::min(e.ns, joined->end)), 0});
        }
    }

    void leave_team(const event&, const region& r, int64_t ns)
    {
        if (ns < r.end) {
            rec_.spans.push_back({span::idle, r.index, s_.thread, at(ns), at(r.end), 0});
        }
        close_waits(r);
        s_.region = 0;
    }

    void work_begin(const event& e, const region& r, int64_t ns)
    {
        if (e.a == work_loop) {
            s_.in_loop = true;
            s_.loop_key = {s_.region, s_.loops_in_region[s_.region]++};
            s_.loop_begin = ns;
            s_.loop_count = e.b;
            s_.loop_known = false;
            s_.loop_dispatched = false;
            s_.loop_stopped = false;
            s_.static_chunks.clear();
            s_.chunk_open = false;
            auto& l = into_.loops[s_.loop_key];
            l.region = r.index;
            l.count = std::max(l.count, e.b);
        } else if (e.a == work_single_executor) {
            s_.single_begin = ns;
        } else if (e.a == work_sections) {
            s_.sections_begin = ns;
        }
    }

    void work_end(const event& e, const region& r, int64_t ns)
    {
        if (e.a == work_loop && s_.in_loop) {
            close_loop(r, ns);
        } else if (e.a == work_single_executor && s_.single_begin >= 0) {
            rec_.spans.push_back({span::single, r.index, s_.thread, at(s_.single_begin), at(ns), 0});
            s_.single_begin = -1;
        } else if (e.a == work_sections && s_.sections_begin >= 0) {
            rec_.spans.push_back({span::sections, r.index, s_.thread, at(s_.sections_begin), at(ns), 0});
            s_.sections_begin = -1;
        }
    }

    void static_chunks(const event& e, const region&, int64_t)
    {
        if (!s_.in_loop) {
            return;
        }
        s_.loop_known = true;
        const int64_t count = e.d & ((int64_t{1} << 62) - 1);
        const bool chunked = (e.d >> 62) != 0;
        for (int64_t first = e.a, last = e.b; first <= last && first < count; first += e.c, last += e.c) {
            s_.static_chunks.push_back({0, s_.thread, first, std::min(last, count - 1), 0, 0, false});
            if (!chunked || e.c <= 0) {
                break;
            }
        }
    }

    void dispatched(const event& e, const region&, int64_t ns)
    {
        if (!s_.in_loop) {
            return;
        }
        s_.loop_known = true;
        s_.loop_dispatched = true;
        if (s_.chunk_open) {
            s_.open_chunk.end = at(ns);
            into_.loop_chunks.push_back({s_.loop_key, s_.open_chunk});
            s_.chunk_open = false;
        }
        if (e.c != 0) {
            s_.open_chunk = {0, s_.thread, e.a, e.b, at(ns), at(ns), true};
            s_.chunk_open = true;
        }
    }

    void loop_source(const event& e, const region&, int64_t)
    {
        if (s_.in_loop) {
            auto& l = into_.loops[s_.loop_key];
            l.line = e.a;
            l.schedule = schedule_words(e.b, e.c);
        }
    }

    void cancel(const event& e, const region&, int64_t)
    {
        if (s_.in_loop && (e.a & cancel_loop) != 0) {
            s_.loop_stopped = true;
        }
    }

    void wait_begin(const event& e, const region&, int64_t ns) { s_.open_waits.push_back({e.a, ns}); }

    void wait_end(const event& e, const region& r, int64_t ns)
    {
        // The innermost open wait of its kind ends.
        for (auto open = s_.open_waits.rbegin(); open != s_.open_waits.rend(); ++open) {
            if (open->first == e.a) {
                rec_.waits.push_back({sync_wait_kind(e.a), r.index, s_.thread, at(open->second), at(ns)});
                s_.open_waits.erase(std::next(open).base());
                break;
            }
        }
    }

    void mutex_acquire(const event& e, const region&, int64_t ns)
    {
        if (e.a >= mutex_lock && e.a <= mutex_critical) {
            s_.mutex_begins[e.b] = ns;
        }
    }

    void mutex_acquired(const event& e, const region& r, int64_t ns)
    {
        if (s_.mutex_begins.count(e.b) != 0) {
            rec_.waits.push_back({e.a == mutex_critical ? wait_kind::critical : wait_kind::lock, r.index, s_.thread,
                                  at(s_.mutex_begins[e.b]), at(ns)});
            s_.mutex_begins.erase(e.b);
        }
    }

    void taskloop_chunk(const event& e, const region&, int64_t)
    {
        s_.taskloop_pending = true;
        s_.taskloop_first = e.a;
        s_.taskloop_last = e.b;
    }

    void task_create(const event& e, const region& r, int64_t ns)
    {
        task_made made{static_cast<int>(e.a), r.index, s_.thread, at(ns), s_.running.empty() ? 0 : s_.running.back()};
        if (s_.taskloop_pending) {
            made.first = s_.taskloop_first;
            made.last = s_.taskloop_last;
            s_.taskloop_pending = false;
        }
        rec_.tasks.push_back(made);
    }

    void task_schedule(const event& e, const region& r, int64_t ns)
    {
        // The prior task stops running here (done, or switched away
        // from); the next starts or goes on. 0 is an implicit task.
        if (e.a != 0 && s_.task_begins.count(e.a) != 0) {
            rec_.spans.push_back(
                {span::task, r.index, s_.thread, at(s_.task_begins[e.a]), at(ns), static_cast<int>(e.a)});
            s_.task_begins.erase(e.a);
        }
        if (e.a != 0) {
            if (const auto found = std::find(s_.running.rbegin(), s_.running.rend(), e.a); found != s_.running.rend()) {
                s_.running.erase(std::next(found).base());
            }
        }
        if (e.c != 0) {
            s_.task_begins[e.c] = ns;
            s_.running.push_back(static_cast<int>(e.c));
        }
    }

    // Closes the loop this thread is in at end_ns: its chunks, and the loop
    // drawn whole where none were seen.
    void close_loop(const region& r, int64_t end_ns)
    {
        s_.in_loop = false;
        auto& l = into_.loops[s_.loop_key];
        l.known = l.known || s_.loop_known;
        l.dispatched = l.dispatched || s_.loop_dispatched;
        l.stopped = l.stopped || s_.loop_stopped;
        if (s_.chunk_open) {
            s_.open_chunk.end = at(end_ns);
            s_.open_chunk.stopped = s_.loop_stopped;
            into_.loop_chunks.push_back({s_.loop_key, s_.open_chunk});
            s_.chunk_open = false;
        }
        // A static loop's chunks run one after the other between the
        // loop's start and end on this thread; each is given its share
        // of that time by its iterations, as nothing times them apart.
        int64_t iterations = 0;
        for (const auto& c : s_.static_chunks) {
            iterations += c.last - c.first + 1;
        }
        int64_t done = 0;
        for (auto c : s_.static_chunks) {
            c.begin = at(s_.loop_begin + (end_ns - s_.loop_begin) * done / std::max<int64_t>(iterations, 1));
            done += c.last - c.first + 1;
            c.end = at(s_.loop_begin + (end_ns - s_.loop_begin) * done / std::max<int64_t>(iterations, 1));
            c.stopped = s_.loop_stopped;
            into_.loop_chunks.push_back({s_.loop_key, c});
        }
        // With the shim there, a thread that saw no bounds got no chunk (a
        // dispatched loop's last answer, "no more", comes after its end).
        if (!s_.loop_known && !rec_.bounds) {
            into_.loop_spans.push_back(
                {s_.loop_key, {span::loop_without_bounds, r.index, s_.thread, at(s_.loop_begin), at(end_ns), 0}});
        }
    }

    // The waits still open when the thread leaves its region: the runtime
    // sends no end for the closing barrier of the last region (its workers
    // wait there until the program ends), so they end with it.
    void close_waits(const region& r)
    {
        for (const auto& [kind, begin] : s_.open_waits) {
            rec_.waits.push_back({sync_wait_kind(kind), r.index, s_.thread, at(begin), at(r.end), true});
        }
        s_.open_waits.clear();
    }

    record& rec_;
    gathered& into_;
    const std::map<int, region>& regions_;
    int64_t origin_;
    walk_state s_;
};

// A taskloop's task inside which more of its tasks were made only split the
// loop further (libomp splits a large one in halves first): the tasks it
// made hold its iterations. Each task's runs get its iterations.
void mark_splitting_tasks(record& rec)
{
    std::set<int> parents;
    for (const auto& t : rec.tasks) {
        if (t.first >= 0 && t.parent != 0) {
            parents.insert(t.parent);
        }
    }
    std::map<int, const task_made*> made_by_number;
    for (auto& t : rec.tasks) {
        if (t.first >= 0 && parents.count(t.number) != 0) {
            t.splits = true;
            t.first = t.last = -1;
        }
        made_by_number[t.number] = &t;
    }
    for (auto& sp : rec.spans) {
        if (sp.kind == span::task) {
            if (const auto found = made_by_number.find(sp.number); found != made_by_number.end()) {
                sp.first = found->second->first;
                sp.last = found->second->last;
                sp.splits = found->second->splits;
            }
        }
    }
}

// Loops are numbered in the order they start; their chunks and spans take
// the numbers, and everything is put in the order it began.
void number_and_sort(record& rec, gathered& walked)
{
    int index = 0;
    std::map<loop_key, int> numbers;
    for (auto& [key, l] : walked.loops) {
        l.index = index++;
        numbers[key] = l.index;
        rec.loops.push_back(l);
    }
    for (auto& [key, c] : walked.loop_chunks) {
        c.loop = numbers[key];
        rec.chunks.push_back(c);
    }
    for (auto& [key, sp] : walked.loop_spans) {
        sp.number = numbers[key];
        rec.spans.push_back(sp);
    }
    auto by_begin = [](const auto& x, const auto& y) {
        return std::tie(x.begin, x.thread, x.end) < std::tie(y.begin, y.thread, y.end);
    };
    std::stable_sort(rec.chunks.begin(), rec.chunks.end(), by_begin);
    std::stable_sort(rec.waits.begin(), rec.waits.end(), by_begin);
    std::stable_sort(rec.spans.begin(), rec.spans.end(), by_begin);
}

// Each region's imbalance: every thread's last barrier wait in it is its
// wait at the region's closing barrier.
void measure_imbalance(record& rec)
{
    for (auto& r : rec.regions) {
        std::map<int, const wait*> last_barrier;
        for (const auto& w : rec.waits) {
            if (w.region == r.index && w.kind == wait_kind::barrier &&
                (last_barrier.count(w.thread) == 0 || w.begin >= last_barrier[w.thread]->begin)) {
                last_barrier[w.thread] = &w;
            }
        }
        int64_t waited = 0;
        for (const auto& [thread, w] : last_barrier) {
            waited += w->end - w->begin;
        }
        const int64_t team_time = static_cast<int64_t>(r.team) * (r.end - r.begin);
        r.imbalance = r.team > 1 && team_time > 0 ? static_cast<double>(waited) / static_cast<double>(team_time) : 0;
    }
}

}  // namespace

record parse(const std::string& text, std::string& error)
{
    record rec;
    std::map<int, thread_events> threads;
    if (!read_events(text, rec, threads, error)) {
        return rec;
    }
    const std::map<int, region> regions = find_regions(rec, threads);
    if (regions.empty()) {
        return rec;
    }
    const int64_t origin = regions.begin()->second.begin;
    for (const auto& [id, r] : regions) {
        rec.threads = std::max(rec.threads, r.team);
        rec.regions.push_back({r.index, r.team, r.begin - origin, r.end - origin});
    }
    gathered walked;
    for (const auto& [number, list] : threads) {
        thread_walk(rec, walked, regions, origin).walk(list.events);
    }
    mark_splitting_tasks(rec);
    // A thread that never joined its team before the run ended was idle throughout.
    for (const auto& [id, r] : regions) {
        for (int thread = 0; thread < r.team; ++thread) {
            if (!walked.joined_threads.count({id, thread})) {
                rec.spans.push_back({span::idle, r.index, thread, r.begin - origin, r.end - origin, 0});
            }
        }
    }
    number_and_sort(rec, walked);
    measure_imbalance(rec);
    return rec;
}

}  // namespace timeline
