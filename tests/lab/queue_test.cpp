// The machine's queue of checks, on a folder of its own: places taken and
// given back, the order of the tickets, a holder or a waiter killed with
// SIGKILL, and what a waiting check says. No check runs here.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "case_name.h"
#include "queue.h"
#include "scratch.h"

namespace {

using harness::PrintTo;

using namespace std::chrono_literals;

// The queue's folder is a path inside the test's own scratch folder and is not made here, so one
// test can put a plain file there first. The 20 ms poll keeps a waiting test short.
lab::queue_settings settings_in(const harness::scratch_dir& scratch, int places)
{
    lab::queue_settings settings;
    settings.dir = (scratch / "queue").string();
    settings.places = places;
    settings.poll = 20ms;
    return settings;
}

// A ticket that takes a place at once, or fails the test.
lab::queue_place take(const lab::queue_settings& settings)
{
    // The ticket is local and ends with this function, while the place is moved out to the caller.
    // On failure the caller gets an empty place, so the test records the failure and goes on
    // without reading an empty optional.
    std::string error;
    lab::queue_ticket ticket(settings, error);
    EXPECT_TRUE(ticket.valid()) << error;
    lab::queue_seen seen;
    auto place = ticket.try_take(seen);
    EXPECT_TRUE(place.has_value()) << seen.running << " running, " << seen.ahead << " ahead";
    return place ? std::move(*place) : lab::queue_place();
}

// A child process that takes a place (or only a ticket) and then waits to be
// killed; the test goes on once it holds what it took.
pid_t child_holding(const lab::queue_settings& settings, bool place)
{
    // The pipe carries one byte from child to parent, and the parent's read blocks until the child
    // has tried to take what it was asked for. Without it the test could look at the queue too
    // early.
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        std::string error;
        lab::queue_ticket ticket(settings, error);
        lab::queue_seen seen;
        // Declared outside the if so that a place taken there lives as long as the endless loop
        // below.
        std::optional<lab::queue_place> held;
        if (place) {
            held = ticket.try_take(seen);
        }
        const char said = ticket.valid() || (held && held->held()) ? 'y' : 'n';
        (void)!write(ready[1], &said, 1);
        // A handled signal makes pause return, hence the loop. The child must not get back into
        // the test runner, and since it ends by SIGKILL no destructor gives anything back for it.
        for (;;) {
            pause();
        }
    }
    // With the parent's write end closed, a child that dies before writing gives end of file, and
    // said stays 'n'. Left open, the read would block forever.
    close(ready[1]);
    char said = 'n';
    (void)!read(ready[0], &said, 1);
    close(ready[0]);
    EXPECT_EQ(said, 'y');
    return pid;
}

void kill_hard(pid_t pid)
{
    kill(pid, SIGKILL);
    // Reaping the child means it has ended and its descriptors are closed before the caller tries
    // the queue again.
    waitpid(pid, nullptr, 0);
}

TEST(LabQueue, PlacesAreTakenUpToTheirNumberAndGivenBack)
{
    const harness::scratch_dir scratch("queue");
    const auto settings = settings_in(scratch, 2);
    auto first = take(settings);
    const auto second = take(settings);
    std::string error;
    lab::queue_ticket third(settings, error);
    lab::queue_seen seen;
    EXPECT_FALSE(third.try_take(seen));
    EXPECT_EQ(seen.running, 2);
    EXPECT_EQ(seen.ahead, 0);
    // Assigning an empty place over the held one gives it back in mid-test. The third ticket,
    // refused above, is still good for another try.
    first = lab::queue_place();
    EXPECT_TRUE(third.try_take(seen));
    // The count leaves out the place just taken: only the second holder is running.
    EXPECT_EQ(seen.running, 1);
}

// A program the holder starts (a compiler, a learner's program run without
// a sandbox) holds neither its place nor a ticket: with one, it could
// give the place back (flock LOCK_UN) while the check still runs.
TEST(LabQueue, AProgramStartedByTheHolderHoldsNoPlaceOrTicket)
{
    const harness::scratch_dir scratch("queue");
    const auto settings = settings_in(scratch, 2);
    const auto place = take(settings);
    std::string error;
    const lab::queue_ticket waiting(settings, error);
    ASSERT_TRUE(place.held() && waiting.valid()) << error;
    // The shell and ls inherit whatever is not closed on exec, and /proc/self is ls itself, so an
    // inherited lock file would be listed with its path in the queue's folder.
    std::FILE* listing = popen("ls -l /proc/self/fd", "r");
    ASSERT_NE(listing, nullptr);
    std::string seen;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, listing)) > 0;) {
        seen.append(chunk, got);
    }
    EXPECT_EQ(pclose(listing), 0);
    // Guards the next check, which an empty listing would pass as well.
    EXPECT_NE(seen.find("/proc/"), std::string::npos) << seen;  // the listing itself
    EXPECT_EQ(seen.find(settings.dir), std::string::npos) << seen;
}

TEST(LabQueue, TicketsTakeTheirTurnsInTheOrderTheyCame)
{
    const harness::scratch_dir scratch("queue");
    const auto settings = settings_in(scratch, 1);
    auto holder = take(settings);
    std::string error;
    lab::queue_ticket older(settings, error);
    // Sets the two arrivals apart in time, so the test does not rest on how a tie is ordered.
    std::this_thread::sleep_for(2ms);
    lab::queue_ticket younger(settings, error);
    lab::queue_seen seen;
    ASSERT_FALSE(older.try_take(seen));
    holder = lab::queue_place();
    // The place is free, but an older ticket waits for it.
    EXPECT_FALSE(younger.try_take(seen));
    EXPECT_EQ(seen.ahead, 1);
    auto older_place = older.try_take(seen);
    ASSERT_TRUE(older_place);
    EXPECT_FALSE(younger.try_take(seen));
    EXPECT_EQ(seen.running, 1);
    // The older ticket object still exists, but having taken its place it counts as running and no
    // longer as ahead.
    EXPECT_EQ(seen.ahead, 0);
    older_place.reset();
    EXPECT_TRUE(younger.try_take(seen));
}

TEST(LabQueue, AHolderKilledWithSigkillFreesItsPlace)
{
    const harness::scratch_dir scratch("queue");
    const auto settings = settings_in(scratch, 1);
    const pid_t holder = child_holding(settings, true);
    // Must stop the test here: child_holding returns -1 on failure, and kill with -1 signals every
    // process the user may signal.
    ASSERT_GT(holder, 0);
    std::string error;
    lab::queue_ticket next(settings, error);
    lab::queue_seen seen;
    EXPECT_FALSE(next.try_take(seen));
    EXPECT_EQ(seen.running, 1);
    kill_hard(holder);
    EXPECT_TRUE(next.try_take(seen));
}

TEST(LabQueue, AWaiterKilledWithSigkillIsNotWaitedFor)
{
    const harness::scratch_dir scratch("queue");
    const auto settings = settings_in(scratch, 1);
    const pid_t waiter = child_holding(settings, false);
    ASSERT_GT(waiter, 0);
    std::string error;
    lab::queue_ticket next(settings, error);
    lab::queue_seen seen;
    // No place is taken at this point; the refusal comes from the killed-to-be waiter's older
    // ticket alone.
    EXPECT_FALSE(next.try_take(seen));
    EXPECT_EQ(seen.ahead, 1);
    kill_hard(waiter);
    EXPECT_TRUE(next.try_take(seen));
    EXPECT_EQ(seen.ahead, 0);
}

TEST(LabQueue, AStoppedWaiterTakesItsTicketAway)
{
    const harness::scratch_dir scratch("queue");
    const auto settings = settings_in(scratch, 1);
    const pid_t pid = fork();
    if (pid == 0) {
        std::string error;
        lab::queue_ticket ticket(settings, error);
        // What the lab's signal handler does before the process ends.
        lab::leave_queue_on_signal();
        // _Exit runs no destructors, so the ticket's own cleanup cannot be what empties the
        // folder. The status tells the parent that there was a ticket to take away.
        std::_Exit(ticket.valid() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const auto& entry : std::filesystem::directory_iterator(settings.dir)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("wait-")) << entry.path();
    }
}

TEST(LabQueue, TheFolderIsEveryonesAndSticky)
{
    const harness::scratch_dir scratch("queue");
    const auto settings = settings_in(scratch, 1);
    const auto place = take(settings);
    struct stat seen {};
    ASSERT_EQ(stat(settings.dir.c_str(), &seen), 0);
    // The mask drops the file type and keeps the permission and sticky bits. 01777 lets all users
    // make files but not remove each other's, and the exact match also shows that the umask took
    // no bits away.
    EXPECT_EQ(seen.st_mode & 07777, 01777u);
}

TEST(LabQueue, AWaitingCheckSaysWhereItStands)
{
    // The pair is running, then waiting: 2 + 1 gives 3 checks. The second case has none waiting,
    // so that part is left out and "check" is singular.
    EXPECT_EQ(lab::waiting_text({2, 1}, 2),
              "waiting for 3 checks ahead of yours (2 running, 1 waiting; this machine runs 2 at a time)");
    EXPECT_EQ(lab::waiting_text({1, 0}, 1),
              "waiting for 1 check ahead of yours (1 running; this machine runs 1 at a time)");

    const harness::scratch_dir scratch("queue");
    const auto settings = settings_in(scratch, 1);
    auto holder = take(settings);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    std::thread waiting([&] {
        const auto place =
            lab::wait_for_place(settings, [out](const std::string& line) { std::fprintf(out, "%s\n", line.c_str()); });
    });
    // Ten polls long, so that the thread has met the full queue and said so before the place is
    // freed.
    std::this_thread::sleep_for(200ms);
    holder = lab::queue_place();
    // The thread writes to the same file, so it has to end before the file is rewound and read.
    waiting.join();
    std::rewind(out);
    std::string said;
    for (int c; (c = std::fgetc(out)) != EOF;) {
        said += static_cast<char>(c);
    }
    std::fclose(out);
    EXPECT_NE(said.find("waiting for 1 check ahead of yours"), std::string::npos) << said;
    EXPECT_NE(said.find("Your turn"), std::string::npos) << said;
}

TEST(LabQueue, AFolderThatCannotBeUsedIsSaidAndTheCheckRunsAnyway)
{
    const harness::scratch_dir scratch("queue");
    auto settings = settings_in(scratch, 1);
    // A plain file where the folder should be: the stream is a temporary, closed at the end of
    // this statement, and the folder can then be neither made nor opened.
    std::ofstream(settings.dir) << "not a folder";
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const auto place =
        lab::wait_for_place(settings, [out](const std::string& line) { std::fprintf(out, "%s\n", line.c_str()); });
    // The call comes back with an empty place instead of waiting or throwing, which is what lets
    // the check go on.
    EXPECT_FALSE(place.held());
    std::rewind(out);
    char line[512] = "";
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::fclose(out);
    EXPECT_NE(std::string(line).find("The queue of checks cannot be used"), std::string::npos) << line;
}

// One machine: its processors, the team sizes a check runs with, and the number of checks expected
// at once.
struct places_case {
    const char* name;
    int processors;
    std::vector<int> sizes;
    int places;
};

class LabQueuePlaces : public ::testing::TestWithParam<places_case> {};

TEST_P(LabQueuePlaces, AsManyChecksAsTheProcessorsCarry)
{
    EXPECT_EQ(lab::places_for(GetParam().processors, GetParam().sizes), GetParam().places);
}

// The places are not simply processors divided by team size: 16 processors with teams of two give
// 12 places, up to 24 threads. The small machines and the empty list of sizes show that the result
// does not fall below 1.
INSTANTIATE_TEST_SUITE_P(Machines, LabQueuePlaces,
                         ::testing::Values(places_case{"fifteen_processors", 15, {2, 4, 8, 15}, 3},
                                           places_case{"two_processors", 2, {2, 4, 8}, 1},
                                           places_case{"sixty_four_processors", 64, {2, 4, 8, 64}, 4},
                                           places_case{"teams_of_two", 16, {2}, 12},
                                           places_case{"one_processor", 1, {2, 4, 8}, 1},
                                           places_case{"no_sizes", 8, {}, 1}),
                         harness::row_name);

}  // namespace
