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

// guarded_sum_1: one line per thread of the team, " thread=N, sum=4950." or
// " thread=N, tsum=SHARE." (the shares adding up to 4950), or none of them,
// then " sum=4950.".
judging::reading judge_sum_lines(const std::string& out, int team);

// loop_bound_edit's form that its hint names as not conforming: n made
// firstprivate on the region, each thread's loop then bound by a copy that
// its body changes. The reason, or empty.
std::string firstprivate_bound(const std::string& source);

// The smallest team of two threads or more whose static blocks of `count`
// iterations end between the two entries of a bin (iterations 2k and
// 2k+1), as libgomp and libomp split a loop without a chunk size.
int team_splitting_pairs(int count);

// The sum of the first 1000 numbers of next_number() in threadprivate_race,
// from its seed 1: what every thread's line shows when each has its own seed.
int threadprivate_sum();

}  // namespace lab
