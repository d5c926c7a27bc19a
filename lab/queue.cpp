// The machine's queue of checks: places taken as locked files in one
// folder, waited for in turn (queue.h).
#include "queue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <thread>

#include "program_run.h"

namespace lab {

namespace {

constexpr const char* default_dir = "/tmp/parallel-lessons-lab-queue";

bool handed_down = false;

// The path of the waiting ticket, for the signal handler: written before the
// ticket appears under its name, cleared before it goes.
char ticket_path[4096] = "";

// The folder, made when missing: sticky and world-writable, so that every
// user's checks can put their tickets there and none can remove another's.
bool make_dir(const std::string& dir, std::string& error)
{
    if (mkdir(dir.c_str(), 01777) == 0) {
        // mkdir takes the umask off the mode; the folder is for everyone.
        chmod(dir.c_str(), 01777);
    } else if (errno != EEXIST) {
        error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat seen {};
    if (lstat(dir.c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode)) {
        error = dir + " is not a folder";
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write in " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Opens a file of the queue to lock it, making it when it is missing. A file
// that another user made is opened as it is: with O_CREAT the system refuses
// it in a sticky folder (fs.protected_regular), and flock needs no write.
int open_to_lock(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        }
    }
    return fd;
}

// Whether a process holds the file's lock: a lock that can be taken is
// nobody's (the file of a check that ended without removing it).
bool locked_by_someone(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) {
        // A stale ticket: removed when it is ours to remove (the sticky
        // folder keeps another user's), never counted either way.
        if (std::strncmp(path.c_str() + path.rfind('/') + 1, "wait-", 5) == 0) {
            unlink(path.c_str());
        }
    }
    close(fd);
    return held;
}

std::vector<std::string> names_in(const std::string& dir, const char* prefix)
{
    std::vector<std::string> found;
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0) {
            found.emplace_back(entry->d_name);
        }
    }
    closedir(folder);
    std::sort(found.begin(), found.end());
    return found;
}

std::string ticket_name()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char name[64];
    std::snprintf(name, sizeof name, "wait-%020lld-%d",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                  static_cast<int>(getpid()));
    return name;
}

std::string counted(int count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int places_for(int processors, const std::vector<int>& team_sizes)
{
    if (team_sizes.empty() || processors < 1) {
        return 1;
    }
    double sum = 0;
    for (int size : team_sizes) {
        sum += std::clamp(size, 1, processors);
    }
    const double mean = sum / static_cast<double>(team_sizes.size());
    return std::max(1, static_cast<int>(std::floor(1.5 * processors / mean)));
}

queue_settings machine_queue(const std::vector<int>& team_sizes)
{
    queue_settings settings;
    const char* dir = std::getenv("LAB_QUEUE_DIR");
    settings.dir = dir != nullptr && *dir != '\0' ? dir : default_dir;
    // A number of places that the machine's teacher chose: LAB_QUEUE_PLACES,
    // or the file "places" in the queue's folder, which every clone reads.
    const char* places = std::getenv("LAB_QUEUE_PLACES");
    int asked = places != nullptr ? std::atoi(places) : 0;
    if (asked <= 0) {
        std::ifstream(settings.dir + "/places") >> asked;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // The queue is the machine's: its places come from all the processors,
    // whatever this check may use.
    settings.places = asked > 0 ? asked : places_for(online > 0 ? static_cast<int>(online) : 1, team_sizes);
    return settings;
}

queue_place& queue_place::operator=(queue_place&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

queue_place::~queue_place()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

queue_ticket::queue_ticket(const queue_settings& settings, std::string& error) : settings_(settings)
{
    if (!make_dir(settings.dir, error)) {
        return;
    }
    // Locked before it takes its name, so that no other check can find it
    // unlocked and take it for a stale one.
    name_ = ticket_name();
    const std::string fresh = settings.dir + "/new-" + name_.substr(5);
    const int fd = open(fresh.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot make a ticket in " + settings.dir + ": " + std::strerror(errno);
        return;
    }
    const std::string path = settings.dir + "/" + name_;
    if (flock(fd, LOCK_EX) != 0 || path.size() >= sizeof ticket_path) {
        error = "cannot lock a ticket in " + settings.dir + ": " + std::strerror(errno);
        close(fd);
        unlink(fresh.c_str());
        return;
    }
    std::memcpy(ticket_path, path.c_str(), path.size() + 1);
    if (rename(fresh.c_str(), path.c_str()) != 0) {
        error = "cannot put a ticket in " + settings.dir + ": " + std::strerror(errno);
        ticket_path[0] = '\0';
        close(fd);
        unlink(fresh.c_str());
        return;
    }
    fd_ = fd;
}

queue_ticket::~queue_ticket()
{
    if (fd_ >= 0) {
        ticket_path[0] = '\0';
        unlink((settings_.dir + "/" + name_).c_str());
        close(fd_);
    }
}

std::optional<queue_place> queue_ticket::try_take(queue_seen& seen)
{
    seen = {};
    if (fd_ < 0) {
        return std::nullopt;
    }
    for (const auto& other : names_in(settings_.dir, "wait-")) {
        if (other < name_ && locked_by_someone(settings_.dir + "/" + other)) {
            ++seen.ahead;
        }
    }
    for (const auto& place : names_in(settings_.dir, "place-")) {
        if (locked_by_someone(settings_.dir + "/" + place)) {
            ++seen.running;
        }
    }
    if (seen.ahead > 0 || seen.running >= settings_.places) {
        return std::nullopt;
    }
    for (int n = 0; n < settings_.places; ++n) {
        const int fd = open_to_lock(settings_.dir + "/place-" + std::to_string(n));
        if (fd < 0) {
            continue;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ticket_path[0] = '\0';
            unlink((settings_.dir + "/" + name_).c_str());
            close(fd_);
            fd_ = -1;
            return queue_place(fd);
        }
        close(fd);
    }
    return std::nullopt;
}

std::string waiting_text(const queue_seen& seen, int places)
{
    std::string text = "waiting for " + counted(seen.running + seen.ahead, "check", "checks") + " ahead of yours (" +
                       std::to_string(seen.running) + " running";
    if (seen.ahead > 0) {
        text += ", " + std::to_string(seen.ahead) + " waiting";
    }
    return text + "; this machine runs " + std::to_string(places) + " at a time)";
}

queue_place wait_for_place(const queue_settings& settings, const std::function<void(const std::string&)>& say)
{
    if (handed_down) {
        return {};
    }
    std::string error;
    queue_ticket ticket(settings, error);
    if (!ticket.valid()) {
        say("The queue of checks cannot be used (" + error + "): this check runs without waiting its turn.");
        return {};
    }
    std::string said;
    for (;;) {
        queue_seen seen;
        if (auto place = ticket.try_take(seen)) {
            if (!said.empty()) {
                say("Your turn: the check starts.");
            }
            return std::move(*place);
        }
        const std::string now = waiting_text(seen, settings.places);
        if (now != said && seen.running + seen.ahead > 0) {
            say("The machine is checking others' files: " + now + " ...");
            said = now;
        }
        std::this_thread::sleep_for(settings.poll);
    }
}

void place_handed_down()
{
    handed_down = true;
}

bool place_held_already()
{
    return handed_down;
}

void leave_queue_on_signal()
{
    if (ticket_path[0] != '\0') {
        unlink(ticket_path);
    }
}

}  // namespace lab
