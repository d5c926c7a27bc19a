// Grading a class: one exercise's check on every learner's file of a folder,
// a few checks at a time, into a CSV of verdicts and, if asked, one page.
//
//   lab grade NAME DIR [--csv FILE] [--html FILE] [--jobs N] [check options]
//
// DIR holds the files as handed in: DIR/*.cpp (the learner named by the file)
// and DIR/LEARNER/NAME.cpp (one folder per learner, as an unpacked hand-in
// archive leaves it).
#pragma once

#include <string>
#include <vector>

#include "check.h"
#include "grade_report.h"

namespace lab {

// The files of DIR to grade for the exercise NAME, in the order of their paths.
std::vector<submission> submissions(const std::string& dir, const std::string& name);

// The learner folders of DIR that hold no NAME.cpp: not handed in.
std::vector<std::string> folders_without(const std::string& dir, const std::string& name);

// The names of DIR that look like hand-ins but are links, FIFOs, devices or
// sockets, each with what it is ("ann.cpp (a link)"): skipped, never followed.
std::vector<std::string> skipped_names(const std::string& dir, const std::string& name);

// How many checks run side by side when none is chosen: each check already
// runs teams of up to one thread per processor, so a quarter of them, at least one.
int default_jobs();

// The command: its arguments after "grade". Exit status 0 when every file was
// graded, 2 for a bad command line or DIR.
int grade_command(const places& where, const std::vector<std::string>& args);

}  // namespace lab
