/*
 * Holds the tour's catalogue as two constant tables, one of subject groups and one of programs,
 * and finds a row of either by its name. A program's row carries the key of its group, which
 * find_subsystem turns into that group's heading and description. Each table is built when it is
 * first asked for and is not changed afterwards, so the references and pointers handed out stay
 * good until the program's static objects are destroyed. The lookups go through the table
 * functions, so no separate set-up call is needed.
 */
#include "programs.h"

namespace tour {

using namespace judging;

// Gives the word for an output kind as a string literal: it is never null, lives as long as the
// program and must not be freed.
const char* output_word(output_kind output)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when output_kind gains one.
    switch (output) {
    // Used for programs whose text does not depend on timing, even if they run several threads:
    // greet_os_threads has ten threads, but their lines are identical, so their order can't be
    // seen.
    case output_kind::fixed: return "fixed";
    // Covers a difference from run to run, as in split_three_blocks, and also one from machine to
    // machine, as in processor_count. Every row of kind race has it, since a race may or may not
    // show in a given run.
    case output_kind::varies: return "varies";
    // Silence can be the right result: carried_dep_right prints only wrong row sums and so has
    // none to print. The rows of kind silent have it too, but there it says nothing about whether
    // the threads raced, as inner_loop_split shows.
    case output_kind::nothing: return "nothing";
    }
    // Reached only by a value outside the three enumerators, such as one made by a cast. Without
    // it the function would run off its end, which is undefined behaviour when a result is
    // expected.
    return "";
}

// The groups stand in the order in which programs() lays out its blocks, from begin to modern. The
// first text of a row is the key that program rows repeat in their second field. Nothing checks
// the two against each other at compile time, so renaming a key here means changing every program
// row that uses it; a row left behind would make find_subsystem return null.
const std::vector<subsystem_entry>& subsystems()
{
    // A static local is built once, on the first call, and the language makes other threads that
    // arrive meanwhile wait for it. Adjacent string literals are joined with nothing between them,
    // so a description that goes on to another line needs a space at the end of the first piece:
    // without it "sections, " and "and how" would run together as "sections,and how".
    static const std::vector<subsystem_entry> table = {
        {"begin", "Getting started",
         "whether OpenMP was compiled in, threads started by hand, work split into sections, "
         "and how threads share global variables but keep their own locals."},
        {"sync", "Synchronisation",
         "the barrier at the end of a work-shared loop and what nowait removes, critical and atomic "
         "updates of one total, and minimum/maximum searches that repeat themselves to catch their own races."},
        {"sound", "Sound conversion",
         "SSE2 blocks that subtract one stereo channel from the other, so that the centre of a "
         "recording cancels out, on one thread and split over two."},
        {"image", "Image filters",
         "an OpenMP loop over the rows of a 24-bit BMP picture: each thread rewrites its own rows, "
         "with no lock at all."},
        {"reference", "Runtime routines and clauses",
         "one OpenMP runtime routine or clause per program: team sizes, processor count, dynamic "
         "adjustment, loop schedules, single, copyprivate, threadprivate, first/lastprivate."},
        {"unparallel", "Loops that resist parallelisation",
         "loops that carry a value from one iteration to the next, or whose form (which loop is "
         "shared, a bound changed in the body, an early exit) decides what a work-shared loop does."},
        {"modern", "What OpenMP added after 2.0",
         "each earlier lesson one step on with what later versions added: reduction instead of "
         "critical, tasks, timing in seconds with omp_get_wtime, simd, locks, and cancel for."},
    };
    // Returned by reference, so no call copies the table and the address of a row is the same each
    // time. As it is constant, several threads may read it at once without a lock.
    return table;
}

// Rows are filled by position, so a new field in the middle of program_entry would shift the
// values after it. Plain rows stop after the output kind and leave the rest to their defaults.
// Race and guarded rows go on with a number and a judge function from the judging namespace, and
// race rows also say which program to compare with and what a failure looks like. cancel_search
// names its fields, because it sets the last one without those between; such names must follow the
// order of declaration and can't be mixed with positional values.
const std::vector<program_entry>& programs()
{
    // The table is laid out by hand, a program to a block.
    // clang-format off
    static const std::vector<program_entry> table = {
        // begin/
        {"mode_banner", "begin", kind::shown,
         "the build switch reaches the source: built with OpenMP support it says so.", output_kind::fixed},
        {"mode_banner_serial", "begin", kind::shown,
         "the same source built without OpenMP support: _OPENMP is not defined.", output_kind::fixed},
        {"greet_os_threads", "begin", kind::shown,
         "nine threads started by hand and the main thread: ten identical lines, because the main "
         "thread waits for all nine.", output_kind::fixed},
        {"split_three_blocks", "begin", kind::shown,
         "three sections, each run once by some thread of the team: which thread takes which "
         "section changes from run to run.", output_kind::varies},
        {"shared_globals_threads", "begin", kind::shown,
         "three threads and the main thread store into the one global i: it ends at 30 whoever "
         "stores last, since all store the same sum.", output_kind::fixed},
        {"local_copies_threads", "begin", kind::shown,
         "threads that use only their own locals leave the globals as the main thread set them: "
         "i stays 0.", output_kind::fixed},

        // sync/
        {"guarded_sum_1", "sync", kind::race,
         "every addition is inside critical, so the last line, the final total, is always 4950. The "
         "loop's nowait lets a thread go on to its own line as soon as its share is added, and it reads "
         "the total there without protection, while others may still be adding: its line can show a "
         "partial total.",
         output_kind::varies, 4, judge_guarded_sum_1, "guarded_sum_2",
         "a thread line shows a total below 4950: it was read while other threads were still adding",
         "every thread line at 4950", judge_guarded_total, "the final total was 4950"},
        {"guarded_sum_2", "sync", kind::guarded,
         "each thread adds its share into a private tsum and enters critical once: the partial sums "
         "are always 300, 925, 1550 and 2175, the total 4950.", output_kind::varies, 4, judge_guarded_total},
        {"indivisible_sum", "sync", kind::shown,
         "the same with one atomic addition per thread instead of critical.", output_kind::varies},
        {"extremes_race", "sync", kind::race,
         "every thread tests and stores the shared min and max without synchronisation: a store can "
         "overwrite a better one, and the program stops at the first wrong difference.",
         output_kind::varies, 0, judge_extremes, "extremes_worksplit",
         "a trial's difference was not 20000, and the error line エラー発生!!! ended the run"},
        {"extremes_worksplit", "sync", kind::guarded,
         "private minimum and maximum per thread, merged in critical: 100000 right trials, every run.",
         output_kind::fixed, 4, judge_extremes},
        {"extremes_worksplit_race", "sync", kind::race,
         "the difference is taken in a single right after the critical merge, with no barrier "
         "between: the single can read min and max before every thread has merged.",
         output_kind::varies, 4, judge_extremes, "extremes_worksplit_fenced",
         "a trial printed the right min and max but a wrong diff, and the error line ended the run"},
        {"extremes_worksplit_fenced", "sync", kind::guarded,
         "the same with a barrier before the single: always right.", output_kind::fixed, 4, judge_extremes},
        {"extremes_blocks", "sync", kind::guarded,
         "two sections, one scanning for the minimum and one for the maximum; the barrier of "
         "sections comes before the difference: always right.", output_kind::fixed, 4, judge_extremes},
        {"loop_pair_1", "sync", kind::shown,
         "two regions, each array printed after its region ends: the fixed text.", output_kind::fixed},
        {"loop_pair_2", "sync", kind::shown,
         "both loops in one region, each ending with its barrier: the fixed text.", output_kind::fixed},
        {"loop_pair_3", "sync", kind::race,
         "every thread prints b, counting with one shared i: one thread's reset of i sends the "
         "others back, increments get lost, and the b lines come out garbled; and since each line "
         "is eleven printf calls, the threads' calls interleave and mix the lines even where i does not.",
         output_kind::varies, 0, judge_loop_pair_3, "loop_pair_4",
         "a b line that is not exactly 1 to 10, or values in the wrong line"},
        {"loop_pair_4", "sync", kind::guarded,
         "one thread prints each array inside single, after the loop's barrier: the fixed text.",
         output_kind::fixed, 0, judge_loop_pair_fixed},
        {"loop_pair_nowait", "sync", kind::shown,
         "nowait on the first loop is safe here, since nothing reads b before the region ends.",
         output_kind::fixed},
        {"loop_pair_nowait_race", "sync", kind::race,
         "nowait on both loops: the printing single can start before other threads have filled "
         "their part of the array.", output_kind::varies, 0, judge_loop_pair_fixed, "loop_pair_4",
         "an element printed with the array's start content instead of its value"},

        // sound/
        {"voicecut_vec", "sound", kind::sound,
         "each channel minus the other with SSE2 blocks: the centre cancels, the side sound stays.",
         output_kind::varies},
        {"voicecut_vec_duo", "sound", kind::sound,
         "the same conversion split between a created thread and the main thread: the same output file. "
         "On 16-bit data the one-thread loop gives a prefetch hint and the split loops do not.",
         output_kind::varies},

        // image/
        {"bmp_keep_green", "image", kind::image,
         "the blue and red bytes of every pixel set to 0 by a parallel loop over the rows; only the "
         "viewer window shows the pixels.", output_kind::varies},
        {"bmp_grayscale", "image", kind::image,
         "every pixel turned into its weighted brightness by the same kind of loop.", output_kind::varies},
        {"bmp_keep_green_b", "image", kind::image,
         "a second build of bmp_keep_green's source under its own name: the same behaviour.", output_kind::varies},

        // reference/
        {"team_size_setter", "reference", kind::shown,
         "omp_set_num_threads(7) sizes the first region, num_threads(2) only its own: seven lines, "
         "then two.", output_kind::fixed},
        {"team_size_query", "reference", kind::shown,
         "omp_get_num_threads inside three regions: 7, 2, then 5.", output_kind::fixed},
        {"team_limit_query", "reference", kind::shown,
         "omp_get_max_threads: the default first (one per processor), then 7 everywhere, also in "
         "the num_threads(2) region.", output_kind::varies},
        {"processor_count", "reference", kind::shown,
         "omp_get_num_procs: the processors this program may run on.", output_kind::varies},
        {"region_state_query", "reference", kind::shown,
         "omp_in_parallel: 0 outside, 1 inside, 0 after.", output_kind::fixed},
        {"dynamic_adjust_set", "reference", kind::shown,
         "with dynamic adjustment on, the runtime may give a region fewer threads: one line per "
         "thread it gave.", output_kind::varies},
        {"dynamic_adjust_query", "reference", kind::shown,
         "omp_get_dynamic before and after switching adjustment on and off: 0, 1, 0.", output_kind::fixed},
        {"static_chunk_plan", "reference", kind::shown,
         "schedule(static, 1) and (static, 3) deal chunks to the four threads in turn: always "
         "the same plan.", output_kind::fixed},
        {"dynamic_chunk_plan", "reference", kind::shown,
         "schedule(dynamic, n): the same chunks, taken by whichever thread is free, so the owners "
         "change from run to run.", output_kind::varies},
        {"single_no_barrier", "reference", kind::shown,
         "single with nowait: the other four threads do not wait, so its line can come anywhere "
         "but last.", output_kind::varies},
        {"single_broadcast", "reference", kind::shown,
         "copyin fills each thread's threadprivate i and j at the start; copyprivate hands the "
         "single's new values to every thread.", output_kind::varies},
        {"private_copy_inout", "reference", kind::shown,
         "firstprivate starts each thread's j at 0, lastprivate brings back the j of the last "
         "iteration: one 0 for each thread that got iterations (ten at most, as there are ten "
         "iterations), 10 on the others, then 10.", output_kind::varies},

        // unparallel/
        {"carried_dep_wrong", "unparallel", kind::race,
         "row sums with the column counter j shared by all threads: a thread skips or repeats "
         "columns, and every wrong row sum of 100000 trials is printed.",
         output_kind::varies, 4, judge_prints_nothing, "carried_dep_right",
         "a line sum[i]=... with a row sum other than 45"},
        {"carried_dep_right", "unparallel", kind::guarded,
         "the same with j private to each thread: every row sums to 45, so it prints nothing, "
         "in all 100000 trials.", output_kind::nothing, 4, judge_prints_nothing},
        {"chain_par", "unparallel", kind::race,
         "a[i] = a[i] + a[i+1] as a work-shared loop: the last iteration of a thread's block reads "
         "an element that the next thread may already have overwritten.",
         output_kind::varies, 4, judge_chain, "chain_copy",
         "an element at the end of a thread's block differs from chain_plain's second row"},
        {"chain_plain", "unparallel", kind::shown,
         "the same source built without OpenMP support: the serial result.", output_kind::fixed},
        {"chain_copy", "unparallel", kind::guarded,
         "copy the array first, barrier, then read only the copy: the serial result on every run.",
         output_kind::fixed, 4, judge_chain},
        {"outer_loop_split", "unparallel", kind::silent,
         "the outer (row) loop is shared, so each thread sums whole rows: nothing is raced on. "
         "The sums are never printed; the program prints nothing.", output_kind::nothing},
        {"inner_loop_split", "unparallel", kind::silent,
         "the inner (column) loop is shared, one region per row, and all threads add into the same "
         "row sum without protection, so a sum can end low. Nothing reads the sums and it prints "
         "nothing: this is the race that no output shows.", output_kind::nothing},
        {"loop_bound_edit", "unparallel", kind::race,
         "the body raises the bound from 10 to 15 at i = 5: serially that gives fifteen lines. In the "
         "work-shared loop each thread reads the bound once as it enters and takes its block out of "
         "that count; a thread that reads it after the store of 15 takes its block out of fifteen "
         "iterations, so an i can be missing, come twice, or be 10 to 14. Changing a work-shared "
         "loop's bound inside it is not conforming OpenMP: every thread must see the same bounds.",
         output_kind::varies, 0, judge_loop_bound_edit, nullptr,
         "the parallel part printed some i twice, missed one, or went past 9",
         "its parallel part print i = 0 to 9, each once"},
        {"loop_early_leave", "unparallel", kind::silent,
         "the thread that reaches i = 5 calls exit(0) from inside the work-shared loop and ends "
         "the whole program, whatever the other threads were doing. It prints nothing.", output_kind::nothing},
        {"loop_full_run", "unparallel", kind::silent,
         "the same loop without the exit: it runs to its end, adding into one unprotected sum "
         "that nothing prints.", output_kind::nothing},

        // modern/
        {"reduction_sum", "modern", kind::shown,
         "guarded_sum_1's total with reduction(+:sum): each thread adds into its own copy, the "
         "copies are added when the region ends, and the total is 4950 with no critical at all.",
         output_kind::varies},
        {"reduction_extremes", "modern", kind::guarded,
         "the extremes search with reduction(min:) and reduction(max:): the runtime merges the "
         "private results itself, and every trial is right with no critical (the tour stops it at its "
         "time limit: right so far; all 100000 run to the end by hand).",
         output_kind::fixed, 4, judge_every_diff},
        {"wtime_scaling", "modern", kind::shown,
         "seconds from omp_get_wtime at growing team sizes, and the speed-up over one thread: a "
         "compute-bound loop can gain from every processor, a memory-bound one only until memory "
         "bandwidth runs out; on a busy machine other work shows in the figures too.",
         output_kind::varies},
        {"task_tree", "modern", kind::shown,
         "one task per node of a small tree, taken by whichever thread is free: the threads change "
         "from run to run, a node always comes after its children, and the sum is 120.",
         output_kind::varies},
        {"simd_subtract", "modern", kind::shown,
         "the converters' channel difference as a plain loop, with omp simd and without: the simd "
         "loop takes fewer cycles and leaves the same samples.", output_kind::varies},
        {"lock_counter", "modern", kind::shown,
         "one counter guarded by an omp_lock_t, by critical and by atomic: 100000 every time, "
         "at different costs.", output_kind::varies},
        {.name = "cancel_search", .subsystem = "modern", .how = kind::setting,
         .look_for = "with OMP_CANCELLATION=true, cancel for ends the search where it found the number "
                     "and the program goes on, where loop_early_leave had to end it: the team looks at "
                     "fewer than 10000 numbers; without it the cancel is ignored and it looks at all.",
         .output = output_kind::varies, .setting = "OMP_CANCELLATION=true"},
        {"false_sharing", "modern", kind::shown,
         "each thread counts on a counter of its own, first with the counters side by side in one "
         "cache line, then with each in a line of its own: the same total both ways, and the shared "
         "line is the slower one, as each store takes it from another processor's cache.",
         output_kind::varies},
        {"schedule_balance", "modern", kind::shown,
         "iteration i costs i units: under schedule(static) the last thread gets the dearest block and "
         "the others wait for it; static, 1, dynamic, 4 and guided spread the cost, every thread busy "
         "nearly all the time, and every schedule runs each iteration once.", output_kind::varies},
        {"collapse_nest", "modern", kind::shown,
         "a nest of 3 rows is too short for a larger team: sharing the rows leaves threads idle, "
         "collapse(2) shares the 12 (i, j) pairs instead and every thread gets some.",
         output_kind::varies},
        {"taskloop_sum", "modern", kind::shown,
         "one thread cuts the loop into tasks of 1000 to 1999 numbers and the team runs them: the sum "
         "is the serial one, 5000050000, whoever added which numbers.", output_kind::varies},
    };
    // clang-format on
    return table;
}

// Finds a program's row by its exact name, upper and lower case included, or returns null. The
// rows are tried from the top and the first match wins, so a second row with the same name could
// never be found; names must stay unique. The result points into the table itself: the caller must
// not delete it, and may keep it without copying the row. A race row's comparison program can be
// looked up here too: extremes_race names extremes_worksplit, whose row gives the guarded
// variant's description and judge.
const program_entry* find_program(const std::string& name)
{
    // The loop variable has to be a reference. With a copy, the address returned below would be
    // that of a local object that is gone once the function returns. A plain scan is enough for a
    // table of this size, and it leaves the rows free to stand in teaching order instead of sorted
    // by name.
    for (const auto& entry : programs()) {
        // As name is a std::string, this compares characters and not addresses. The whole name has
        // to match, which matters because some names begin with another one: "bmp_keep_green"
        // doesn't stop at bmp_keep_green_b, nor "mode_banner" at mode_banner_serial.
        if (entry.name == name) {
            // The address of the row in the static table, so two lookups of one name give equal
            // pointers.
            return &entry;
        }
    }
    // An unknown or empty name ends here, so the caller must test the result before using it. A
    // missing comparison program is another matter: loop_bound_edit has nullptr in that place, and
    // this has to be tested before the call, since a std::string can't be made from a null
    // pointer.
    return nullptr;
}

// Finds a group by its key, the short word in a program row's subsystem field, and not by its
// heading: "sync" gives the row headed "Synchronisation", while "Synchronisation" itself gives
// null. It works as find_program does, with the same rules for the pointer it returns. To go from
// a program to its group, look up the program first, test the result, then pass its subsystem
// here.
const subsystem_entry* find_subsystem(const std::string& name)
{
    // The first call from anywhere builds the group table, so this may run before or after
    // programs() has been used.
    for (const auto& entry : subsystems()) {
        if (entry.name == name) {
            // Points at the shared row, so the heading and the description can be read through it
            // without another search.
            return &entry;
        }
    }
    // No group has this key. Each key used in programs() has its row at present, so for a program
    // taken from that table a null here means that the two tables have drifted apart, for example
    // through a new block of programs added without its group.
    return nullptr;
}

}  // namespace tour
