// The tour's tables: the subsystems, and every program's row, which the build
// writes from the programs' facts files.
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

// The subsystems' titles stay here, beside the words of the tour that they
// belong to: they change with the tour's wording, not with a program.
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

const std::vector<program_entry>& programs()
{
    // Written by the build from each program's facts file
    // (<subsystem>/<program>/<program>.facts, cmake/program_facts.cmake), in
    // the order of the collection_program lines.
    static const std::vector<program_entry> table = {
#include "programs.inc"
    };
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
