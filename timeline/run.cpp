// One run of a program under the tool: the runtime loads the tool from
// OMP_TOOL_LIBRARIES, the bounds shim is preloaded in front of the runtime,
// and the tool writes its record to a file of a scratch directory of its own,
// which is read back and removed.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_run.h"
#include "timeline.h"

namespace timeline {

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
    // mkdtemp writes the name it chose over the X's in place, so the string must be writable and
    // holds the real path afterwards. Each run gets its own directory, so runs side by side do not
    // mix their records.
    if (mkdtemp(dir_template.data()) == nullptr) {
        result.error = "no scratch directory for the record in " + fs::temp_directory_path().string();
        return result;
    }
    const fs::path dir = dir_template;
    const fs::path record_file = dir / "record.txt";

    runner::run_options child;
    child.args = options.args;
    child.timeout = options.timeout;
    child.env["OMP_TOOL"] = "enabled";
    child.env["OMP_TOOL_LIBRARIES"] = options.tool.tool;
    // The shim goes before anything the caller already preloads, parted by a colon. An unset or
    // empty LD_PRELOAD adds no colon.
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
    // The directory exists by now, so this early return has to remove it itself.
    if (!fs::exists(runner::program_path(options.program))) {
        result.error = "no program " + runner::program_path(options.program);
        fs::remove_all(dir);
        return result;
    }
    const auto ran = runner::run_program(options.program, child);
    // Copied before the record is judged, so the caller has the program's status and output even
    // when an error follows.
    result.status = ran.status;
    result.timed_out = ran.timed_out;
    result.out = ran.out;
    result.err = ran.err;

    std::ifstream in(record_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    // The record is in memory by now; removing the directory here covers all the returns below.
    fs::remove_all(dir);
    // Asked before the record is looked at, since a stopped program can leave it empty or cut,
    // which would be reported as a different error.
    if (ran.timed_out) {
        result.error = "it was still running at the time limit and was stopped";
        return result;
    }
    if (text.str().empty()) {
        result.error = "its OpenMP runtime never started the tool: it runs no OpenMP construct, or it was not built "
                       "with clang and libomp";
        return result;
    }
    result.rec = parse(text.str(), result.error);
    // For parse, a record without regions is no error, so it is turned into one here.
    if (result.error.empty() && result.rec.regions.empty()) {
        result.error = "it ran no parallel region";
    }
    result.recorded = result.error.empty();
    return result;
}

}  // namespace timeline
