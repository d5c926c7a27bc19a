#include "exercises.h"

namespace lab {

const std::vector<exercise>& exercises()
{
    using namespace judging;
    static const std::vector<exercise> table = {
        {"guarded_sum_1",
         "each thread's line reads the total while others are still adding",
         "every thread line and the total show 4950",
         {judge_guarded_sum_1},
         "sync/guarded_sum_2/guarded_sum_2.cpp",
         "The shared total is whole only when every thread has added its share. Either make each "
         "thread wait for the others before it reads the total (#pragma omp barrier before its line), "
         "or do as the collection's guarded form: add up the thread's share in a variable of its own "
         "(declared inside the region), print that as tsum=, and add it to the shared total once, "
         "inside critical. A reduction(+:sum) clause on the loop makes such private sums for you.",
         "modern/reduction_sum/reduction_sum.cpp"},
        {"extremes_race",
         "the team tests and stores the shared min and max unguarded",
         "no trial prints the error line",
         {judge_extremes},
         "sync/extremes_worksplit/extremes_worksplit.cpp",
         "Search into a private minimum and maximum per thread (declared inside the region, and the "
         "work-shared loops may then take nowait), and merge them into the shared ones once per thread "
         "inside #pragma omp critical. reduction(min:min) and reduction(max:max) do the same.",
         "modern/reduction_extremes/reduction_extremes.cpp"},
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
         "modern/reduction_extremes/reduction_extremes.cpp"},
        {"loop_pair_3",
         "every thread prints b, counting with the one shared i",
         "each b line is 1 to 10 whole, once or once per thread, then c is 2 to 11",
         {judge_loop_pair_fixed, judge_loop_pair_3},
         "sync/loop_pair_4/loop_pair_4.cpp",
         "Let one thread print: put the printing of b inside #pragma omp single, after the loop's "
         "barrier, and print c the same way after its loop. Only the thread in the single then touches "
         "the shared i."},
        {"loop_pair_nowait_race",
         "the printing single starts before the loops' writes are done",
         "b is 1 to 10 and c is 2 to 11",
         {judge_loop_pair_fixed},
         "sync/loop_pair_4/loop_pair_4.cpp",
         "nowait takes away the barrier at the end of a work-shared loop; the single that prints the "
         "array needs it, so drop nowait from both loops."},
        {"carried_dep_wrong",
         "the whole team shares the column counter j",
         "nothing is printed",
         {judge_prints_nothing},
         "unparallel/carried_dep_right/carried_dep_right.cpp",
         "Give each thread its own j: declare it inside the loop body (or write private(j) on the "
         "parallel for). Only the work-shared loop's own counter i is made private for you."},
        {"chain_par",
         "a thread reads a neighbour that the next thread may have overwritten",
         "it prints the serial result: 0 to 9, then 1 3 5 ... 17 9",
         {judge_chain},
         "unparallel/chain_copy/chain_copy.cpp",
         "Copy a into a second array b in a first work-shared loop; its barrier waits until the copy is "
         "whole; then compute a[i] = b[i] + b[i+1] in a second loop that reads only the copy."},
        {"loop_bound_edit",
         "the body raises the shared bound while the others read it",
         "the parallel part prints i=0 to i=9, each once",
         {judge_loop_bound_edit},
         nullptr,
         "The collection has no guarded form of this one. A work-shared loop works out its iterations "
         "from the bound on entry, and the bound must not change inside it, not even a thread's own "
         "copy of it. So read n into a variable before the region (const int bound = n;) and loop to "
         "that: the body may still set n to 15, and no thread's loop reads it."},
    };
    return table;
}

const exercise* find_exercise(const std::string& name)
{
    for (const auto& entry : exercises()) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

judging::outcome judge_run(const exercise& entry, const runner::run_result& run, int team)
{
    return judging::judge_one(run, entry.judges, team);
}

}  // namespace lab
