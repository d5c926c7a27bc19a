// Starting and stopping a virtual X server of the tests' own, on a display
// number that the server picks itself as free (-displayfd).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace xvfb {

struct server {
    pid_t pid = -1;
    std::string name;  // ":N", empty when it did not start
};

// Waits up to `patience` for the server to report its display number.
inline server start(const std::vector<std::string>& options, std::chrono::milliseconds patience)
{
    server started;
    int report[2];
    if (pipe(report) != 0) {
        return started;
    }
    started.pid = fork();
    if (started.pid == 0) {
        close(report[0]);
        std::vector<std::string> words = {"Xvfb", "-displayfd", std::to_string(report[1]), "-nolisten", "tcp"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(report[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (started.pid > 0 && std::chrono::steady_clock::now() < deadline &&
           (number.empty() || number.back() != '\n')) {
        pollfd wait{report[0], POLLIN, 0};
        if (poll(&wait, 1, 100) > 0) {
            char c;
            if (read(report[0], &c, 1) != 1) {
                break;
            }
            number += c;
        }
    }
    close(report[0]);
    if (!number.empty() && number.back() == '\n') {
        started.name = ":" + number.substr(0, number.size() - 1);
    }
    return started;
}

inline void stop(server& running)
{
    if (running.pid > 0) {
        kill(running.pid, SIGTERM);
        waitpid(running.pid, nullptr, 0);
        running.pid = -1;
    }
}

}  // namespace xvfb
