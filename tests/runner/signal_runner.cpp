// A tool that runs a program through the runner and is ended by a signal
// meanwhile, as a learner ends the tour or the lab with Ctrl-C. It starts
// leaves_behind (with the arguments given), prints "running <child> <left>"
// once that has left its process behind, and waits; the cleanup writes
// "cleaned" to the file named by the first argument.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "program_run.h"

namespace {

const char* cleaned_file = nullptr;

void write_cleaned()
{
    const int fd = open(cleaned_file, O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd >= 0) {
        (void)write(fd, "cleaned", 7);
        close(fd);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: signal_runner <cleaned file> grouped|detached\n");
        return 2;
    }
    cleaned_file = argv[1];
    runner::end_children_on_signals(write_cleaned);
    runner::run_options options;
    options.args = {argv[2], "and wait"};
    runner::child program("leaves_behind", options);
    if (!program.wait_for_output("\n", std::chrono::seconds(60))) {
        return 3;
    }
    const std::string out = program.output_so_far();
    std::printf("running %d %s", program.pid(), out.c_str());
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}
