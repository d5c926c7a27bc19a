// What both sides of the runner share, beside the interface in program_run.h.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace runner::steps {

// The environment variable `name`, or `fallback` when it is not set.
std::string setting(const char* name, const char* fallback);

// A time limit stretched by COLLECTION_TIME_LIMIT_SCALE.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);

// The words of the launcher prefix (COLLECTION_LAUNCHER), empty when none is set.
std::vector<std::string> launcher();

// The directory of the running program itself: where the programs are when
// no directory was built in (the Windows build, whose folder goes anywhere).
std::string own_directory();

// The text in UTF-8, from the named code page; each side converts with its own
// system's routine. A byte that is not valid there is kept as it is.
std::string convert_to_utf8(const std::string& raw, const std::string& charset);

}  // namespace runner::steps
