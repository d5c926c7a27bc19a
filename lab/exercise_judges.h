// The judges of the lab's own exercises, those that have no program of the
// collection beside them: each tells a right run's output from one the race
// explains, line by line, so that a run stopped at its time limit is judged by
// the lines it had printed. Nothing to judge reads as nothing.
#pragma once

#include <string>

#include "judges.h"

namespace lab {

judging::reading judge_task_wait(const std::string& out, int team);
judging::reading judge_sections(const std::string& out, int team);
judging::reading judge_lock(const std::string& out, int team);
judging::reading judge_simd(const std::string& out, int team);
judging::reading judge_lastprivate(const std::string& out, int team);
judging::reading judge_threadprivate(const std::string& out, int team);
judging::reading judge_master(const std::string& out, int team);
judging::reading judge_ordered(const std::string& out, int team);
judging::reading judge_index(const std::string& out, int team);

// The sum of the first 1000 numbers of next_number() in threadprivate_race,
// from its seed 1: what every thread's line shows when each has its own seed.
int threadprivate_sum();

}  // namespace lab
