// Splitting a path into its parts, in the manner of the C runtime's _splitpath.
#pragma once

namespace platform {

// Puts the base name (the text after the last directory separator, up to the
// last dot in it) into `name` and the extension (from that dot on, dot
// included; empty when there is no dot) into `extension`. Each buffer must
// hold as many characters as `path` plus the terminating zero.
void split_path(const char* path, char* name, char* extension);

}  // namespace platform
