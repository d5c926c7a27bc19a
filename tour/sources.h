// Finding a program's source for the page.
#pragma once

#include <string>

namespace tour {

// Finds the source file of a program in the list the build writes
// (name, then the path below the top of the tree) and reads it; false when
// either cannot be read, as for a tour moved away from its tree.
bool read_program_source(const std::string& name, std::string& source_name, std::string& text);

}  // namespace tour
