// A grade's reporters: the CSV of verdicts and the page, each file's row and
// section made from its check's result.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "check_result.h"
#include "exercises.h"

namespace lab {

struct submission {
    std::string path;     // relative to DIR: "ann.cpp", "ann/extremes_race.cpp"
    std::string learner;  // "ann"
};

// One file's grade: its check's result as the check gave it back, or only a
// verdict and a reason when the file was not checked or its check gave back none.
struct graded {
    check_result result;
    bool checked = false;  // the check's own result: its report goes on the page
    // Of a check stopped or ended before its verdict: what it had found, as
    // it wrote it after each finished series. Shown on the page; it decides nothing.
    std::optional<check_result> so_far;
};

// A CSV field, defused with a leading ' when a spreadsheet would take it for a
// formula (= + - @), and quoted when it holds a comma, a quote, a line break or edge spaces.
std::string csv_field(const std::string& text);

// The verdict's word in the CSV: holds, does-not-hold, does-not-build, undecided.
const char* verdict_word(check_status status);

// One row of the CSV, its line break included: submission, exercise, verdict, reason.
std::string csv_row(const submission& handed_in, const std::string& name, const graded& got);

// The page's section of the file at `index` (from 0): its verdict, and the
// check's report as the terminal shows it, or, of a check that gave no
// verdict, the table of the series it had finished.
std::string page_section(std::size_t index, const submission& handed_in, const graded& got);

bool write_csv(std::FILE* csv, const std::string& name, const std::vector<submission>& handed_in,
               const std::vector<graded>& results);
bool write_html(std::FILE* page, const exercise& entry, const std::vector<submission>& handed_in,
                const std::vector<graded>& results);

}  // namespace lab
