// What the tour leaves behind when a signal ends it: nothing. The paths it
// would remove are set down beforehand, so that the removal itself takes only
// calls that are safe in a signal handler (unlink, rmdir).
#pragma once

#include <string>

namespace tour {

// Installs the handlers (through the runner, which also ends the running demo).
void end_cleanly_on_signals();
// Paths removed on a signal, in the order given: a file, or an empty folder
// (`folder`: rmdir). Up to a fixed number; longer paths are left alone.
void remove_on_signal(const std::string& path, bool folder = false);
// Forgets them all, before they are removed in the ordinary way.
void forget_removals();

}  // namespace tour
