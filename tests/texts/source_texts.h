// The Japanese texts that the programs' sources hold, read from the sources
// themselves at test time, so that a text added to a program is checked
// without anyone listing it by hand.
#pragma once

#include <string>
#include <vector>

namespace texts {

struct source_text {
    std::string file;       // relative to the top of the source tree
    std::string subsystem;  // whose README must give its meaning
    std::string text;       // one line of a string literal, trimmed: as the format writes it
};

// Every line of every string literal with Japanese in it, in the program
// sources of the six subsystems (their shared parts, sound/wave and
// image/bmpview, included), in modern/ (whose programs speak English, so a
// Japanese line there needs its English too) and in the platform layer's own
// texts.
std::vector<source_text> japanese_source_texts();

// A file of the source tree, whole.
std::string read_source(const std::string& relative_path);

// The lines that the subsystem's README gives in English: the code spans of
// the table rows under its headings that say "in English" ("## The Japanese
// lines in English", "## What a filter prints, in English").
std::vector<std::string> readme_glossed_lines(const std::string& subsystem);

}  // namespace texts
