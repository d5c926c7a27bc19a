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

record parse(const std::string& text, std::string& error)
{
    record rec;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "timeline-record 1") {
        error = "not a timeline record";
        return rec;
    }
    std::map<int, thread_events> threads;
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
                return rec;
            }
            threads[number].events.push_back(e);
        }
    }
    if (!ended) {
        error = "the record ends early";
        return rec;
    }

    // The regions, from their begin and end on the thread that started them.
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
    if (regions.empty()) {
        return rec;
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
    const int64_t origin = regions.begin()->second.begin;
    auto at = [origin](int64_t ns) { return ns - origin; };
    for (auto& [id, r] : regions) {
        rec.threads = std::max(rec.threads, r.team);
        rec.regions.push_back({r.index, r.team, at(r.begin), at(r.end)});
    }
    auto region_of = [&](int id) -> const region* {
        const auto found = regions.find(id);
        return found != regions.end() ? &found->second : nullptr;
    };

    // Loops are told apart by (region, the how-manieth loop of the region):
    // every thread of a team meets a region's work-shared loops in the same order.
    std::map<std::pair<int, int>, loop> loops;
    std::vector<std::pair<std::pair<int, int>, chunk>> loop_chunks;
    std::vector<std::pair<std::pair<int, int>, span>> loop_spans;
    std::set<std::pair<int, int>> joined_threads;  // (region, thread)

    for (const auto& [number, list] : threads) {
        walk_state s;
        // Closes the loop this thread is in at end_ns: its chunks, and the
        // loop drawn whole where none were seen.
        auto close_loop = [&](const region* r, int64_t end_ns) {
            s.in_loop = false;
            auto& l = loops[s.loop_key];
            l.known = l.known || s.loop_known;
            l.dispatched = l.dispatched || s.loop_dispatched;
            l.stopped = l.stopped || s.loop_stopped;
            if (s.chunk_open) {
                s.open_chunk.end = at(end_ns);
                s.open_chunk.stopped = s.loop_stopped;
                loop_chunks.push_back({s.loop_key, s.open_chunk});
                s.chunk_open = false;
            }
            // A static loop's chunks run one after the other between the
            // loop's start and end on this thread; each is given its share
            // of that time by its iterations, as nothing times them apart.
            int64_t iterations = 0;
            for (const auto& c : s.static_chunks) {
                iterations += c.last - c.first + 1;
            }
            int64_t done = 0;
            for (auto c : s.static_chunks) {
                c.begin = at(s.loop_begin + (end_ns - s.loop_begin) * done / std::max<int64_t>(iterations, 1));
                done += c.last - c.first + 1;
                c.end = at(s.loop_begin + (end_ns - s.loop_begin) * done / std::max<int64_t>(iterations, 1));
                c.stopped = s.loop_stopped;
                loop_chunks.push_back({s.loop_key, c});
            }
            // With the shim there, a thread that saw no bounds got no chunk (a
            // dispatched loop's last answer, "no more", comes after its end).
            if (!s.loop_known && !rec.bounds) {
                loop_spans.push_back(
                    {s.loop_key, {span::loop_without_bounds, r->index, s.thread, at(s.loop_begin), at(end_ns), 0}});
            }
        };
        // The waits still open when the thread leaves its region: the
        // runtime sends no end for the closing barrier of the last region
        // (its workers wait there until the program ends), so they end with it.
        auto close_waits = [&](const region* r) {
            for (const auto& [kind, begin] : s.open_waits) {
                rec.waits.push_back({sync_wait_kind(kind), r->index, s.thread, at(begin), at(r->end), true});
            }
            s.open_waits.clear();
        };
        for (const auto& e : list.events) {
            const region* r = region_of(s.region);
            if (e.kind == "implicit-begin") {
                if (r != nullptr) {
                    close_waits(r);
                }
                s.region = region_of(static_cast<int>(e.a)) != nullptr ? static_cast<int>(e.a) : 0;
                s.thread = static_cast<int>(e.c);
                s.open_waits.clear();
                s.mutex_begins.clear();
                s.running.clear();
                s.taskloop_pending = false;
                joined_threads.insert({s.region, s.thread});
                if (const region* joined = region_of(s.region); joined != nullptr && e.ns > joined->begin) {
                    rec.spans.push_back(
                        {span::idle, joined->index, s.thread, at(joined->begin), at(std::min(e.ns, joined->end)), 0});
                }
                continue;
            }
            if (r == nullptr) {
                continue;
            }
            // What comes after the region's end (a worker still in the end's
            // barrier until the next region) is drawn up to that end.
            const int64_t ns = std::min(e.ns, r->end);
            if (e.kind == "implicit-end") {
                if (ns < r->end) {
                    rec.spans.push_back({span::idle, r->index, s.thread, at(ns), at(r->end), 0});
                }
                close_waits(r);
                s.region = 0;
            } else if (e.kind == "work-begin" && e.a == work_loop) {
                s.in_loop = true;
                s.loop_key = {s.region, s.loops_in_region[s.region]++};
                s.loop_begin = ns;
                s.loop_count = e.b;
                s.loop_known = false;
                s.loop_dispatched = false;
                s.loop_stopped = false;
                s.static_chunks.clear();
                s.chunk_open = false;
                auto& l = loops[s.loop_key];
                l.region = r->index;
                l.count = std::max(l.count, e.b);
            } else if (e.kind == "static-chunks" && s.in_loop) {
                s.loop_known = true;
                const int64_t count = e.d & ((int64_t{1} << 62) - 1);
                const bool chunked = (e.d >> 62) != 0;
                for (int64_t first = e.a, last = e.b; first <= last && first < count; first += e.c, last += e.c) {
                    s.static_chunks.push_back({0, s.thread, first, std::min(last, count - 1), 0, 0, false});
                    if (!chunked || e.c <= 0) {
                        break;
                    }
                }
            } else if (e.kind == "dispatched" && s.in_loop) {
                s.loop_known = true;
                s.loop_dispatched = true;
                if (s.chunk_open) {
                    s.open_chunk.end = at(ns);
                    loop_chunks.push_back({s.loop_key, s.open_chunk});
                    s.chunk_open = false;
                }
                if (e.c != 0) {
                    s.open_chunk = {0, s.thread, e.a, e.b, at(ns), at(ns), true};
                    s.chunk_open = true;
                }
            } else if (e.kind == "loop-source" && s.in_loop) {
                auto& l = loops[s.loop_key];
                l.line = e.a;
                l.schedule = schedule_words(e.b, e.c);
            } else if (e.kind == "cancel" && s.in_loop && (e.a & cancel_loop) != 0) {
                s.loop_stopped = true;
            } else if (e.kind == "work-end" && e.a == work_loop && s.in_loop) {
                close_loop(r, ns);
            } else if (e.kind == "work-begin" && e.a == work_single_executor) {
                s.single_begin = ns;
            } else if (e.kind == "work-end" && e.a == work_single_executor && s.single_begin >= 0) {
                rec.spans.push_back({span::single, r->index, s.thread, at(s.single_begin), at(ns), 0});
                s.single_begin = -1;
            } else if (e.kind == "work-begin" && e.a == work_sections) {
                s.sections_begin = ns;
            } else if (e.kind == "work-end" && e.a == work_sections && s.sections_begin >= 0) {
                rec.spans.push_back({span::sections, r->index, s.thread, at(s.sections_begin), at(ns), 0});
                s.sections_begin = -1;
            } else if (e.kind == "wait-begin") {
                s.open_waits.push_back({e.a, ns});
            } else if (e.kind == "wait-end") {
                // The innermost open wait of its kind ends.
                for (auto open = s.open_waits.rbegin(); open != s.open_waits.rend(); ++open) {
                    if (open->first == e.a) {
                        rec.waits.push_back({sync_wait_kind(e.a), r->index, s.thread, at(open->second), at(ns)});
                        s.open_waits.erase(std::next(open).base());
                        break;
                    }
                }
            } else if (e.kind == "mutex-acquire" && e.a >= mutex_lock && e.a <= mutex_critical) {
                s.mutex_begins[e.b] = ns;
            } else if (e.kind == "mutex-acquired" && s.mutex_begins.count(e.b) != 0) {
                rec.waits.push_back({e.a == mutex_critical ? wait_kind::critical : wait_kind::lock, r->index, s.thread,
                                     at(s.mutex_begins[e.b]), at(ns)});
                s.mutex_begins.erase(e.b);
            } else if (e.kind == "taskloop-chunk") {
                s.taskloop_pending = true;
                s.taskloop_first = e.a;
                s.taskloop_last = e.b;
            } else if (e.kind == "task-create") {
                task_made made{static_cast<int>(e.a), r->index, s.thread, at(ns),
                               s.running.empty() ? 0 : s.running.back()};
                if (s.taskloop_pending) {
                    made.first = s.taskloop_first;
                    made.last = s.taskloop_last;
                    s.taskloop_pending = false;
                }
                rec.tasks.push_back(made);
            } else if (e.kind == "task-schedule") {
                // The prior task stops running here (done, or switched away
                // from); the next starts or goes on. 0 is an implicit task.
                if (e.a != 0 && s.task_begins.count(e.a) != 0) {
                    rec.spans.push_back(
                        {span::task, r->index, s.thread, at(s.task_begins[e.a]), at(ns), static_cast<int>(e.a)});
                    s.task_begins.erase(e.a);
                }
                if (e.a != 0) {
                    if (const auto found = std::find(s.running.rbegin(), s.running.rend(), e.a);
                        found != s.running.rend()) {
                        s.running.erase(std::next(found).base());
                    }
                }
                if (e.c != 0) {
                    s.task_begins[e.c] = ns;
                    s.running.push_back(static_cast<int>(e.c));
                }
            }
        }
        // A loop still open when the record ends was left by exit: it ends with its region.
        if (const region* r = region_of(s.region); r != nullptr) {
            if (s.in_loop) {
                s.loop_stopped = true;
                close_loop(r, r->end);
            }
            close_waits(r);
        }
    }

    // A taskloop's task inside which more of its tasks were made only split
    // the loop further (libomp splits a large one in halves first): the
    // tasks it made hold its iterations.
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

    // A thread that never joined its team before the run ended was idle throughout.
    for (const auto& [id, r] : regions) {
        for (int thread = 0; thread < r.team; ++thread) {
            if (!joined_threads.count({id, thread})) {
                rec.spans.push_back({span::idle, r.index, thread, at(r.begin), at(r.end), 0});
            }
        }
    }

    // Loops are numbered in the order they start.
    int index = 0;
    std::map<std::pair<int, int>, int> numbers;
    for (auto& [key, l] : loops) {
        l.index = index++;
        numbers[key] = l.index;
        rec.loops.push_back(l);
    }
    for (auto& [key, c] : loop_chunks) {
        c.loop = numbers[key];
        rec.chunks.push_back(c);
    }
    for (auto& [key, sp] : loop_spans) {
        sp.number = numbers[key];
        rec.spans.push_back(sp);
    }
    auto by_begin = [](const auto& x, const auto& y) {
        return std::tie(x.begin, x.thread, x.end) < std::tie(y.begin, y.thread, y.end);
    };
    std::stable_sort(rec.chunks.begin(), rec.chunks.end(), by_begin);
    std::stable_sort(rec.waits.begin(), rec.waits.end(), by_begin);
    std::stable_sort(rec.spans.begin(), rec.spans.end(), by_begin);

    // Each region's imbalance: every thread's last barrier wait in it is its
    // wait at the region's closing barrier.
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
    return rec;
}

}  // namespace timeline
