// What the bounds shim (loop_bounds.cpp, preloaded) hands the OMPT tool
// (ompt_tool.cpp, loaded by the runtime): the iterations the runtime gives a
// thread of a work-shared loop, counted from 0 in the loop's own order. The
// shim defines timeline_connect_bounds; the tool looks it up when the runtime
// starts it and passes its own two recorders.
#pragma once

#include <cstdint>

extern "C" {

struct timeline_bounds_sink {
    // A static schedule: the thread's first chunk is first..last, its next ones
    // follow every `stride` iterations up to iteration count - 1.
    void (*static_chunks)(int64_t first, int64_t last, int64_t stride, int64_t count, int chunked);
    // A chunk handed out by the dispatcher (dynamic, guided, runtime), or the
    // end of the thread's share (count 0: no more chunks).
    void (*dispatched)(int64_t first, int64_t last, int more);
    // The loop the thread has just begun: its source line (0 when the
    // program was built without locations) and the runtime's schedule number
    // and chunk size.
    void (*loop_source)(int64_t line, int64_t schedule, int64_t chunk);
    // A task of a taskloop is about to be made for iterations first..last:
    // the next task this thread creates (unless it is one that splits the
    // loop further, which the tool tells apart).
    void (*taskloop_chunk)(int64_t first, int64_t last);
};

void timeline_connect_bounds(const timeline_bounds_sink* sink);
}
