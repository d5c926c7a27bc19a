// Starts a process that outlives this one, prints its id, and ends (or, with
// "and wait", waits to be ended). "grouped" leaves it in this process's
// group; "detached" moves it into a session of its own (setsid), out of the
// group's reach. The process left behind closes its streams and sleeps.
//
// "registered" stands in for an OpenMP runtime that was killed: it makes the
// registration file that LLVM's runtime keeps in /dev/shm under its process
// id, prints "registered", and waits to be ended.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const std::string how = argc > 1 ? argv[1] : "";
    const bool waits = argc > 2 && std::strcmp(argv[2], "and wait") == 0;
    if (how == "registered") {
        const std::string path =
            "/dev/shm/__KMP_REGISTERED_LIB_" + std::to_string(getpid()) + "_" + std::to_string(getuid());
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        if (fd < 0) {
            return 3;
        }
        close(fd);
        std::printf("registered %s\n", path.c_str());
        std::fflush(stdout);
        for (;;) {
            pause();
        }
    }
    if (how != "grouped" && how != "detached") {
        std::fprintf(stderr, "usage: leaves_behind grouped|detached|registered [\"and wait\"]\n");
        return 2;
    }
    int ready[2];
    if (pipe(ready) != 0) {
        return 3;
    }
    const pid_t left = fork();
    if (left < 0) {
        return 3;
    }
    if (left == 0) {
        if (how == "detached") {
            setsid();
        }
        // Out of the runner's pipes, so that only the runner's hunt can find it.
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) {
            dup2(null, fd);
        }
        close(ready[0]);
        close(ready[1]);
        for (;;) {
            pause();
        }
    }
    close(ready[1]);
    char done = 0;
    (void)read(ready[0], &done, 1);  // returns when the child has closed its copy: it is settled
    std::printf("left %d\n", static_cast<int>(left));
    std::fflush(stdout);
    while (waits) {
        pause();
    }
    return 0;
}
