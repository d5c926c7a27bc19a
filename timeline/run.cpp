// One run of a program under the tool: the runtime loads the tool from
// OMP_TOOL_LIBRARIES, the bounds shim is preloaded in front of the runtime,
// and the tool writes its record to a file of a scratch directory of its own,
// which is read back and removed.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_run.h"
#include "timeline.h"

namespace timeline {

namespace {

// The scratch of the run going on, for a signal's handler to remove: plain
// arrays, written whole before the flag says they are there.
constexpr std::size_t longest_path = 1024;
char scratch_dir[longest_path];
char scratch_record[longest_path];
volatile std::sig_atomic_t scratch_set = 0;

void remember_scratch(const std::string& dir, const std::string& record)
{
    scratch_set = 0;
    if (dir.size() >= longest_path || record.size() >= longest_path) {
        return;
    }
    std::memcpy(scratch_dir, dir.c_str(), dir.size() + 1);
    std::memcpy(scratch_record, record.c_str(), record.size() + 1);
    std::atomic_signal_fence(std::memory_order_release);
    scratch_set = 1;
}

// Async-signal-safe: unlink and rmdir only.
void remove_scratch()
{
    if (scratch_set != 0) {
        ::unlink(scratch_record);
        ::rmdir(scratch_dir);
    }
}

}  // namespace

void end_cleanly_on_signals()
{
    runner::end_children_on_signals(remove_scratch);
}

// Both paths must be defined by the build. Otherwise both stay empty, which run reports as a tool
// that is not built.
tool_paths built_tool()
{
#if defined(TIMELINE_TOOL_LIBRARY) && defined(TIMELINE_BOUNDS_LIBRARY)
    return {TIMELINE_TOOL_LIBRARY, TIMELINE_BOUNDS_LIBRARY};
#else
    return {};
#endif
}

run_result run(const run_options& options)
{
    namespace fs = std::filesystem;
    run_result result;
    if (options.tool.tool.empty() || !fs::exists(options.tool.tool)) {
        result.error = "the timeline's OMPT tool is not built (it is built with clang and libomp)";
        return result;
    }
    std::string dir_template = (fs::temp_directory_path() / "timeline-XXXXXX").string();
    if (mkdtemp(dir_template.data()) == nullptr) {
        result.error = "no scratch directory for the record in " + fs::temp_directory_path().string();
        return result;
    }
    const fs::path dir = dir_template;
    const fs::path record_file = dir / "record.txt";
    remember_scratch(dir.string(), record_file.string());

    runner::run_options child;
    child.args = options.args;
    child.timeout = options.timeout;
    child.env = options.env;
    child.env["OMP_TOOL"] = "enabled";
    child.env["OMP_TOOL_LIBRARIES"] = options.tool.tool;
    if (!options.tool.bounds.empty()) {
        const char* preload = std::getenv("LD_PRELOAD");
        child.env["LD_PRELOAD"] =
            options.tool.bounds + (preload != nullptr && *preload ? std::string(":") + preload : "");
    }
    child.env["COLLECTION_TIMELINE_RECORD"] = record_file.string();
    child.env["COLLECTION_TIMELINE_REGIONS"] = std::to_string(options.region_limit);
    if (options.threads > 0) {
        child.env["OMP_NUM_THREADS"] = std::to_string(options.threads);
    }
    if (!fs::exists(runner::program_path(options.program))) {
        result.error = "no program " + runner::program_path(options.program);
        fs::remove_all(dir);
        scratch_set = 0;
        return result;
    }
    const auto ran = runner::run_program(options.program, child);
    result.status = ran.status;
    result.timed_out = ran.timed_out;
    result.out = ran.out;
    result.err = ran.err;

    std::ifstream in(record_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    fs::remove_all(dir);
    scratch_set = 0;
    if (ran.timed_out) {
        result.error = "it was still running at the time limit and was stopped";
        return result;
    }
    if (text.str().empty() && ran.signal != 0) {
        // A crash ends it before the runtime shuts down, and so before the tool writes.
        const char* name = sigabbrev_np(ran.signal);
        result.error = "it was ended by signal " + std::to_string(ran.signal) +
                       (name != nullptr ? std::string(" (SIG") + name + ")" : std::string()) +
                       " before the tool could write its record";
        return result;
    }
    if (text.str().empty()) {
        result.error = "its OpenMP runtime never started the tool: it runs no OpenMP construct, or it was not built "
                       "with clang and libomp";
        return result;
    }
    result.rec = parse(text.str(), result.error);
    if (result.error.empty() && result.rec.regions.empty()) {
        result.error = "it ran no parallel region";
    }
    result.recorded = result.error.empty();
    return result;
}

}  // namespace timeline
