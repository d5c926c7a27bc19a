// How the tour says what a series of runs gave.
#pragma once

#include <string>

#include "outcome.h"
#include "walk.h"

namespace tour {

std::string capitalised(std::string text);
// A guarded form's runs: "right in 3 of 3 runs", "right so far in 2 of 2 runs
// (stopped at the time limit)", with what else happened after it.
std::string right_words(const judging::tally& counts);
// A race demonstration's runs that did not race: "all 3 gave the right result".
std::string unraced_words(const judging::tally& counts);
// A race demonstration's runs that did: "the right result came out in 2".
std::string raced_right_words(const program_entry& entry, const judging::tally& counts);
// The progress line's word for one run.
std::string step_word(judging::outcome result);
// What the series leaves to say: runs stopped at the limit, the budget spent,
// the runs that did not end as they should (marked).
void say_series_notes(tour_context& ctx, const judging::tally& counts);

}  // namespace tour
