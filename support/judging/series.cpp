// Runs one program again and again within its budget, judging each run as it
// ends and stopping the last one at the budget's end.
#include "series.h"

#include <algorithm>

namespace judging {

tally run_series(const series_plan& plan, const series_hooks& hooks)
{
    using namespace std::chrono;
    tally counts;
    counts.asked = plan.repeat;
    const auto start = steady_clock::now();
    for (int number = 1; number <= plan.repeat; ++number) {
        if (hooks.before) {
            hooks.before(number);
        }
        auto settings = plan.settings;
        const auto left = plan.budget - duration_cast<milliseconds>(steady_clock::now() - start);
        // What is left may be tiny, or negative after a slow before hook; least_run then takes
        // over, so a series can overrun its budget.
        settings.timeout = std::max(left, plan.least_run);
        auto run = runner::run_program(plan.program, settings);
        drop_cut_line(run);
        const run_reading read = hooks.read(run);
        counts.add(read.result, read.team, run);
        if (hooks.after) {
            hooks.after(number, run, read.result);
        }
        // The last run is exempt, so budget_spent means that runs were left undone.
        if (number < plan.repeat && steady_clock::now() - start >= plan.budget) {
            counts.budget_spent = true;
            break;
        }
    }
    return counts;
}

tally run_series(const series_plan& plan, judge judged, int team)
{
    series_hooks hooks;
    hooks.read = [&](runner::run_result& run) { return run_reading{judge_one(run, judged, team), team}; };
    return run_series(plan, hooks);
}

}  // namespace judging
