// The race lab's exercises, in the order the list shows them, and the
// look-ups by name. The table is kept in three parts of a few exercises each.
#include "exercises.h"

#include "exercise_judges.h"

namespace lab {

namespace {

// What the threads share and what each keeps: totals, sections, locks,
// counters, bounds, lastprivate and threadprivate.
std::vector<exercise> shared_and_private()
{
    using namespace judging;
    // Each entry is filled in by position, in the order of the fields of struct exercise, so a
    // field near the end can be set only when those before it are spelled out. carried_dep_wrong
    // writes {} for its schedules to reach 20'000, its least run time, and loop_bound_edit writes
    // {} and 0 to reach firstprivate_bound. The totals quoted in the texts follow from the
    // programs' sizes: 0 to 99 adds up to 4950, which 20000 numbers repeat 200 times (990000) and
    // 2000 numbers 20 times (99000). Change a program's size and its texts here must change with
    // it.
    return {
        {"guarded_sum_1",
         "each thread's line reads the total while others are still adding",
         "the total shows 4950, and so does each thread's line, one for every thread of the team (or "
         "tsum= shows its share, the shares adding up to 4950)",
         {judge_sum_lines},
         "sync/guarded_sum_2/guarded_sum_2.cpp",
         "The shared total is whole only when every thread has added its share. Either make each "
         "thread wait for the others before it reads the total (#pragma omp barrier before its line), "
         "or do as the collection's guarded form: add up the thread's share in a variable of its own "
         "(declared inside the region), print that as tsum=, and add it to the shared total once, "
         "inside critical. A reduction(+:sum) clause on the loop makes such private sums for you.",
         "modern/reduction_sum/reduction_sum.cpp",
         decider::both},
        {"sections_race",
         "two sections add into one shared total unguarded",
         "every trial's total is 990000",
         {judge_sections},
         "lab/guarded/sections_race.cpp",
         "Each section is run by one thread, but two sections may run at once, and both add into the "
         "one shared total. Guard each addition with #pragma omp critical (or #pragma omp atomic), or "
         "better, add each section's half into a variable of its own and add that to the total once, "
         "under critical; reduction(+:total) on the sections directive does the same.",
         nullptr,
         decider::both},
        {"lock_race",
         "the odd numbers are added on a path that never takes the lock",
         "every trial's total is 99000",
         {judge_lock},
         "lab/guarded/lock_race.cpp",
         "A lock guards a variable only when every access to it holds the lock: one path that skips it "
         "undoes the others. Take the lock around the whole if, so that both paths add with it held "
         "(omp_set_lock before the test, omp_unset_lock after it), or add on both paths the same way.",
         nullptr,
         decider::both},
        {"carried_dep_wrong",
         "the whole team shares the column counter j",
         "nothing is printed",
         {judge_prints_nothing},
         "unparallel/carried_dep_right/carried_dep_right.cpp",
         "Give each thread its own j: declare it inside the loop body (or write private(j) on the "
         "parallel for). Only the work-shared loop's own counter i is made private for you.",
         nullptr,
         decider::both,
         {},
         20'000},
        {"loop_bound_edit",
         "the body raises the shared bound while the others read it",
         "the parallel part prints i=0 to i=9, each once",
         {judge_loop_bound_edit},
         nullptr,
         "The collection has no guarded form of this one. A work-shared loop works out its iterations "
         "from the bound on entry, and the bound must not change inside it, not even a thread's own "
         "copy of it. So read n into a variable before the region (const int bound = n;) and loop to "
         "that: the body may still set n to 15, and no thread's loop reads it.",
         nullptr,
         decider::both,
         {},
         0,
         firstprivate_bound},
        {"lastprivate_race",
         "the value after the loop is whichever thread stored last",
         "every trial prints last = 998001, the last iteration's value",
         {judge_lastprivate},
         "lab/guarded/lastprivate_race.cpp",
         "Write lastprivate(last) on the parallel for: each thread then stores into a copy of its own, "
         "and after the loop the shared last gets the copy of the thread that ran the loop's last "
         "iteration, as the serial loop would leave it.",
         nullptr,
         decider::both},
        {"threadprivate_race",
         "the team shares the function's static seed",
         "every thread line shows sum=16688513",
         {judge_threadprivate},
         "lab/guarded/threadprivate_race.cpp",
         "A static variable of a function is one for the whole program, and every thread that calls the "
         "function shares it. Put #pragma omp threadprivate(seed) right after its declaration: each "
         "thread then has a seed of its own, which starts at 1 and keeps its value from call to call.",
         nullptr,
         decider::both},
    };
}

// Work shared out and waited for: master, the loop pairs, the extremes and the chain.
std::vector<exercise> shared_work()
{
    using namespace judging;
    // Two entries may share a judge or a counterpart, so only the name tells them apart: both
    // extremes exercises use judge_extremes, and both loop pairs point to loop_pair_4. loop_pair_3
    // lists two judges because its b line may rightly come once or once per thread, and one
    // judge's yes is enough. In chain_par the expected numbers come from a[i] + a[i+1] over 0 to
    // 9: 0+1 gives 1, 8+9 gives 17, and the last element has no right neighbour and stays 9.
    return {
        {"master_race",
         "the team adds up the table while the master thread may still be filling it",
         "every thread line shows sum=4950",
         {judge_master},
         "lab/guarded/master_race.cpp",
         "master has no barrier at its end (nor at its start): put #pragma omp barrier after the filling "
         "loop, or write single in place of master, whose end is a barrier that the whole team waits "
         "at until the table is full.",
         nullptr,
         decider::both},
        {"loop_pair_3",
         "every thread prints b, counting with the one shared i",
         "each b line is 1 to 10 whole, once or once per thread, then c is 2 to 11",
         {judge_loop_pair_fixed, judge_loop_pair_3},
         "sync/loop_pair_4/loop_pair_4.cpp",
         "Let one thread print: put the printing of b inside #pragma omp single, after the loop's "
         "barrier. Only the thread in the single then touches the shared i.",
         nullptr,
         decider::both},
        {"loop_pair_nowait_race",
         "the printing single starts before the loops' writes are done",
         "b is 1 to 10 and c is 2 to 11",
         {judge_loop_pair_fixed},
         "sync/loop_pair_4/loop_pair_4.cpp",
         "nowait takes away the barrier at the end of a work-shared loop; the single that prints the "
         "array needs it, so drop nowait from both loops.",
         nullptr,
         decider::both},
        {"extremes_race",
         "the team tests and stores the shared min and max unguarded",
         "no trial prints the error line",
         {judge_extremes},
         "sync/extremes_worksplit/extremes_worksplit.cpp",
         "Search into a private minimum and maximum per thread (declared inside the region, and the "
         "work-shared loops may then take nowait), and merge them into the shared ones once per thread "
         "inside #pragma omp critical. reduction(min:min) and reduction(max:max) do the same.",
         "modern/reduction_extremes/reduction_extremes.cpp",
         decider::both,
         {},
         60'000},
        {"extremes_worksplit_race",
         "the single takes the difference before every thread has merged",
         "no trial prints the error line",
         {judge_extremes},
         "sync/extremes_worksplit_fenced/extremes_worksplit_fenced.cpp",
         "A single construct has no barrier at its start: put #pragma omp barrier between the "
         "critical merge and the single, so that every thread has merged before one takes the "
         "difference. Or let reduction(min:min) on the first loop and reduction(max:max) on the "
         "second do the merge, searching into min and max themselves, and drop both loops' nowait: "
         "a reduction's result is whole only after the loop's barrier, which nowait takes away.",
         "modern/reduction_extremes/reduction_extremes.cpp",
         decider::both,
         {},
         60'000},
        {"chain_par",
         "a thread reads a neighbour that the next thread may have overwritten",
         "it prints the serial result: 0 to 9, then 1 3 5 ... 17 9",
         {judge_chain},
         "unparallel/chain_copy/chain_copy.cpp",
         "Copy a into a second array b in a first work-shared loop; its barrier waits until the copy is "
         "whole; then compute a[i] = b[i] + b[i+1] in a second loop that reads only the copy.",
         nullptr,
         decider::both},
    };
}

// Orderings, tasks and simd lanes.
std::vector<exercise> orders_tasks_and_lanes()
{
    using namespace judging;
    // index_race is the entry here that fills in schedules. Under static,1 with two threads,
    // iteration 0 goes to one thread and iteration 1 to the other, and so on, which splits the two
    // entries of every bin. Plain static with two threads would give blocks of 1000 and split
    // none; with three the first block is 667 iterations long, so iterations 666 and 667, which
    // both name bin 333, fall to different threads. simd_race is decided by output alone, because
    // its conflict lies between lanes of one thread.
    return {
        {"ordered_race",
         "the running sums are added and printed in whatever order the threads come",
         "every line is 1 5 14 30 55 91 140 204 285 385",
         {judge_ordered},
         "lab/guarded/ordered_race.cpp",
         "Write ordered on the parallel for, and put the addition and the printing inside #pragma omp "
         "ordered: that block then runs one iteration at a time, in the loop's order.",
         nullptr,
         decider::both},
        {"index_race",
         "two iterations that name one bin add to it unguarded",
         "it prints only its last line, 20 trials done",
         {judge_index},
         "lab/guarded/index_race.cpp",
         "Iterations write different elements only if the index array names each element once; here "
         "two entries name each bin. Make the update #pragma omp atomic (bins[index_of[i]] += 1 is one "
         "atomic update), or let reduction(+:bins) on the parallel for give each thread bins of its "
         "own. The check also runs the loop with OMP_SCHEDULE=static,1, which puts the two entries of "
         "a bin on different threads, and at a team size whose blocks end inside a bin.",
         nullptr,
         decider::both,
         // The team size comes from the data: 2000 iterations, each bin
         // named by iterations 2k and 2k+1.
         {{"static,1", 2}, {"dynamic,1", 4}, {"static", team_splitting_pairs(2000)}}},
        {"task_wait_race",
         "taskwait does not wait for the task that the task made",
         "every trial's total is 4950",
         {judge_task_wait},
         "lab/guarded/task_wait_race.cpp",
         "taskwait waits for the thread's own tasks only, not for the tasks they made. Put the task "
         "inside #pragma omp taskgroup { ... } in place of the taskwait: the end of a taskgroup waits "
         "for every task made inside it, and for all the tasks those made in turn.",
         nullptr,
         decider::both},
        {"simd_race",
         "simd lanes read cells that the lane before has not written yet",
         "every row ends at 63",
         {judge_simd},
         "lab/guarded/simd_race.cpp",
         "A simd loop promises that neighbouring iterations do not depend on each other; this one's do, "
         "whenever STEP is below the number of lanes. Take #pragma omp simd away from the inner loop (the "
         "rows still run in parallel), or, where the smallest distance is known, say it with "
         "safelen(N): #pragma omp simd safelen(1) here, as STEP may be 1.",
         nullptr,
         decider::output},
    };
}

}  // namespace

// Every caller gets the same table, built on the first call and kept until the program ends.
// find_exercise depends on that: the pointers it gives out point into this table and stay good
// because the table is const and cannot grow or move its entries afterwards.
const std::vector<exercise>& exercises()
{
    // The lambda runs once, when control first gets here; the language makes other threads that
    // arrive meanwhile wait for it to finish. The order of the parts is the order of the list: the
    // seven entries of shared_and_private come first, then the six of shared_work, then the four
    // of orders_tasks_and_lanes. The last two parts are copied out of the braced list, which gives
    // only const access to its elements; the texts are string literals, so such a copy takes just
    // their pointers.
    static const std::vector<exercise> table = [] {
        std::vector<exercise> all = shared_and_private();
        for (auto part : {shared_work(), orders_tasks_and_lanes()}) {
            all.insert(all.end(), part.begin(), part.end());
        }
        // While the parts were being appended the vector could reallocate and move its entries, so
        // no address of an entry may be kept before this point.
        return all;
    }();
    // Bind the result to a reference: a copy of the table would work for reading, but pointers
    // into that copy would die with it.
    return table;
}

// The result is a string literal, so the caller neither frees it nor has to keep anything alive,
// and it is never null.
const char* decider_name(decider which)
{
    // There is no default label, which lets a compiler that checks enum switches warn when a new
    // decider is added without a case here.
    switch (which) {
    case decider::detector: return "detector";
    case decider::output: return "output";
    case decider::both: break;
    }
    // decider::both arrives here through its break. So would a value that has no case above, which
    // means that a new decider left out of the switch would be listed as "both".
    return "both";
}

// The match is exact and minds upper and lower case: "index_race" is found, "index" is not. The
// returned pointer belongs to the table and must not be deleted.
const exercise* find_exercise(const std::string& name)
{
    // The entries are walked in list order and the first match wins, so a second entry with the
    // same name could never be reached. The loop variable has to be a reference: with a copy, the
    // address returned below would be that of a local already gone. Since name is a std::string,
    // == compares the characters and not the pointers.
    for (const auto& entry : exercises()) {
        if (name == entry.name) {
            return &entry;
        }
    }
    // An unknown or empty name ends here, so a caller has to test the result before it
    // dereferences it, for instance to pass the entry to judge_run.
    return nullptr;
}

// The team must be the size this very run was started with, since some judges count on it:
// judge_sum_lines expects one line per thread. For a run from an entry's schedules that is the
// team given there, such as 2 for static,1. Only the run is judged here; refused_form, decided_by
// and least_run_ms are not looked at, so a caller that needs them must apply them itself.
judging::outcome judge_run(const exercise& entry, const runner::run_result& run, int team)
{
    // The entry's whole list of judges is handed over, not just the first, so that loop_pair_3 can
    // pass by either of its two accepted forms.
    return judging::judge_one(run, entry.judges, team);
}

}  // namespace lab
