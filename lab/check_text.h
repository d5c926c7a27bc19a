// The terminal's form of a check's result: the lines `lab check` prints, in
// their order. A check that runs long prints its opening and its table's
// rows as they come (check.cpp calls the pieces); the rest, and the whole
// text for a page, come from the finished result.
#pragma once

#include <cstdio>
#include <string>

#include "check_result.h"

namespace lab {

// What comes before the table: the note of a missing sandbox and the line that names the check.
void print_opening(const check_result& result, std::FILE* out);
// A note said while the check waits its turn.
void print_note(const std::string& note, std::FILE* out);
// The line said when the builds start.
void print_building(std::FILE* out);
// The line before the table and the table's head.
void print_table_head(const check_result& result, std::FILE* out);
void print_row(const series_result& series, std::FILE* out);
// Everything after the table's rows, or the lab's or the builds' failure in its place.
void print_closing(const check_result& result, std::FILE* out);

// The whole of it, as `lab check` printed it.
void print_terminal(const check_result& result, std::FILE* out);
std::string terminal_text(const check_result& result);

// What `lab check` had printed when a result that is not complete was
// written: the opening, the notes and, once built, the table of the series
// finished so far, without the words after the table.
std::string progress_text(const check_result& result);

// "%g s".
std::string seconds_text(double seconds);

}  // namespace lab
