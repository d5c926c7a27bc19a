// The machine's queue of checks: as many run at once as the processors
// carry, the others wait their turn in the order they came, whoever started
// them and from whichever clone.
//
// It lives in one folder that every user of the machine may write
// (LAB_QUEUE_DIR, by default /tmp/parallel-lessons-lab-queue, made sticky and
// world-writable like /tmp). A running check holds an flock on one of the
// files place-0, place-1, ...; a waiting one holds an flock on its ticket,
// wait-<nanoseconds>-<pid>, whose name gives the order. The system drops a
// lock when its process ends, however it ends, so a check killed with
// SIGKILL gives its place back at once, and a ticket whose lock is gone is
// neither counted nor waited for.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lab {

struct queue_settings {
    std::string dir;
    int places = 1;                       // checks that run at once
    std::chrono::milliseconds poll{200};  // how often a waiting check looks again
};

// The queue of this machine: LAB_QUEUE_DIR or the default folder; its places
// are LAB_QUEUE_PLACES, or the number in the folder's file "places", or
// those the processors carry for these team sizes.
queue_settings machine_queue(const std::vector<int>& team_sizes);

// How many checks `processors` carry at once when each runs its series at
// `team_sizes` one after another: a check's builds use two processors and
// its series one team at a time, so half as many again as the processors
// over the mean team, at least one.
int places_for(int processors, const std::vector<int>& team_sizes);

// A place held: given back when it is destroyed (or when the process ends).
class queue_place {
public:
    queue_place() = default;
    explicit queue_place(int fd) : fd_(fd) {}
    queue_place(queue_place&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    queue_place& operator=(queue_place&& other) noexcept;
    queue_place(const queue_place&) = delete;
    queue_place& operator=(const queue_place&) = delete;
    ~queue_place();

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Where the others stand, as a waiting check sees them.
struct queue_seen {
    int running = 0;  // places held
    int ahead = 0;    // live tickets older than this one
};

// One check's ticket: it stands in the queue from when it is made until it
// takes a place or is destroyed.
class queue_ticket {
public:
    // Makes the folder when it is missing; on failure `error` says why and
    // the ticket is not valid.
    queue_ticket(const queue_settings& settings, std::string& error);
    queue_ticket(const queue_ticket&) = delete;
    queue_ticket& operator=(const queue_ticket&) = delete;
    ~queue_ticket();

    bool valid() const { return fd_ >= 0; }
    // Takes a free place when no older ticket waits; the ticket then leaves
    // the queue. `seen` says where the others stood.
    std::optional<queue_place> try_take(queue_seen& seen);

private:
    queue_settings settings_;
    std::string name_;  // wait-<nanoseconds>-<pid>
    int fd_ = -1;
};

// "waiting for 3 checks ahead of yours (2 running, 1 waiting before it; 2
// run at a time here)".
std::string waiting_text(const queue_seen& seen, int places);

// Waits for a place, saying through `say` (one line each, no line break)
// where the check stands each time that changes. When the queue cannot be
// used (a folder that cannot be made or written) it says so, with the
// reason, and gives back no place: the check then runs without taking turns.
queue_place wait_for_place(const queue_settings& settings, const std::function<void(const std::string&)>& say);

// A process that is handed a place (grade's check, after fork) says so; then
// wait_for_place does not queue it a second time.
void place_handed_down();
bool place_held_already();

// For the signal handler (runner::end_children_on_signals): removes the
// ticket of a check waiting when it is stopped. Async-signal-safe.
void leave_queue_on_signal();

}  // namespace lab
