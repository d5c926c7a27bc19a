// Handing in: the learner's exercise files and the lab's last verdict on
// each, in one archive named by the learner, for the teacher to collect.
//
//   lab pack --name LEARNER [--out FILE]
//
// The archive is a plain tar (ustar) of one folder:
//   LEARNER/NAME.cpp      every exercise started in lab/NAME/NAME.cpp
//   LEARNER/verdicts.csv  exercise,verdict: passed (the file is the one the
//                         last passing check saw) or not-passed
// Unpacked side by side in one folder (tar -xf on Linux, and on Windows 10 and
// later), the archives make the folder that scripts/lab grade NAME DIR reads.
#pragma once

#include <string>
#include <vector>

#include "check.h"

namespace lab {

struct packed_file {
    std::string name;   // in the archive, e.g. "ann/chain_par.cpp"
    std::string bytes;  // its contents
};

// A learner's name that can name a folder on every system: not empty, no
// more than 99 bytes, no slash, backslash, colon, control character or other
// character that Windows refuses in a file name, and not "." or "..".
bool good_learner_name(const std::string& learner);

// The archive's bytes: a folder entry for each folder named, then the files.
std::string tar_archive(const std::string& folder, const std::vector<packed_file>& files);

// The command: its arguments after "pack". Exit status 0 when the archive is
// written, 2 for a bad command line, nothing to pack or a file not written.
int pack_command(const places& where, const std::vector<std::string>& args);

}  // namespace lab
