// The English meaning of every Japanese line that a program of the collection
// can print, or show in its window: one table, for the tour, the race lab and
// anything else that shows the programs' output to a learner who reads no
// Japanese.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gloss {

struct gloss_entry {
    const char* subsystem;  // the directory of the programs that print it
    // The line as the program's format writes it, without its leading and
    // trailing line breaks: %d (with or without a width such as %3d) and %lu
    // stand for a number, %s for a text such as a file name.
    const char* japanese;
    // Its meaning, with the same conversions in the same order.
    const char* english;
};

// In the tour's order of subsystems, each with its programs' lines first (in the
// order of their collection_program lines), then its shared code's.
const std::vector<gloss_entry>& glossary();

// Whether the text holds anything beyond ASCII (every Japanese text does).
bool has_japanese(std::string_view text);

// The entry whose line fits `line` as printed (spaces at either end aside),
// or nullptr.
const gloss_entry* gloss_of(std::string_view line);

// The English of `line` with the values it printed put in: "スレッド数=7"
// gives "Number of threads=7". Empty when no entry fits.
std::string english_of(std::string_view line);

}  // namespace gloss
