// The JSON form of a check's result: what a grade's check process hands back
// to the grade, and what `lab check --json FILE` writes. Written whole or not
// at all; read strictly, so that a missing, cut or malformed file is an
// error with its reason and never a verdict. A result written while the
// check ran reads back whole, with `complete` false: its reader decides
// nothing from it.
#pragma once

#include <string>

#include "check_result.h"

namespace lab {

std::string result_json(const check_result& result);

// False, with `why`, for anything but a whole result of this form.
bool result_from_json(const std::string& text, check_result& result, std::string& why);

// Writes beside `path` and renames it into place: the file is there whole or not at all.
bool write_result_file(const std::string& path, const check_result& result, std::string& why);

// Reads a result written by write_result_file; false, with `why`, when it
// is missing, too large, cut short or not a result.
bool read_result_file(const std::string& path, check_result& result, std::string& why);

}  // namespace lab
