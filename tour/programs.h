// The table that drives the tour: every program of the collection, in the
// order the tour visits them, with what to look for and how to judge a run:
// the build writes it from the programs' facts files (cmake/program_facts.cmake).
#pragma once

#include <string>
#include <vector>

#include "judges.h"

namespace tour {

// The tour speaks the judges' words.
using judging::judge;

enum class kind {
    shown,    // run once, its output shown (abridged when long)
    silent,   // prints nothing: explained, run once, its status shown
    race,     // a race demonstration: run several times, each run judged, beside its partner
    guarded,  // the guarded form of a race demonstration: judged like it, never fails
    sound,    // run by the sound section on the tour's own sample recording
    image,    // run by the image section on the tour's own sample picture
    setting,  // run with its setting of the environment, then once without it
};

// What a learner should expect of a program's output.
enum class output_kind {
    fixed,    // the same on every run and every machine
    varies,   // part of it changes from run to run or from machine to machine
    nothing,  // the program prints nothing
};

// "fixed", "varies" or "nothing", as the program list shows it.
const char* output_word(output_kind output);

struct program_entry {
    const char* name;
    const char* subsystem;
    kind how;
    const char* look_for;  // one sentence: what the output shows
    output_kind output;
    int team = 0;                     // threads fixed by num_threads(n) in the program; 0: the default team
    judge judged = nullptr;           // race and guarded programs
    const char* partner = nullptr;    // race programs: the guarded form shown beside them
    const char* race_sign = nullptr;  // race programs: what a run that raced looks like
    // Race programs whose judge reads only part of the output: what a right run
    // had there ("every thread line at 4950"), and the part that stays right
    // whether the race shows or not, with its judge.
    const char* right_means = nullptr;
    judge steady = nullptr;
    const char* steady_means = nullptr;
    const char* setting = nullptr;  // setting programs: the "NAME=value" they run with first
    const char* lab = nullptr;      // the race lab's exercise made from it, if any
};

struct subsystem_entry {
    const char* name;  // its directory
    const char* title;
    const char* teaches;
};

// In the order of the tour: the order in which the collection was built.
const std::vector<subsystem_entry>& subsystems();
const std::vector<program_entry>& programs();

const program_entry* find_program(const std::string& name);
const subsystem_entry* find_subsystem(const std::string& name);

}  // namespace tour
