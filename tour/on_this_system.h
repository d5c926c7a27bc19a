// What the tour says and does differently on each system: the command lines it
// shows are the ones that system's shell runs (a POSIX shell, cmd on Windows),
// the paths it hands the programs are ones they can open, and its words about
// missing programs fit how the learner got them (a build, or the Windows zip).
// on_this_system_posix.cpp and on_this_system_windows.cpp each give them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tour {

// The words the tour was started with, after its name, in UTF-8 like every
// path and text of the tour.
std::vector<std::string> given_arguments(int argc, char** argv);

// The separator of the paths the tour makes.
extern const char* const path_separator;

// The command line with one setting of the environment, or without it, as
// typed at the system's prompt, after the line with the setting: the POSIX
// form sets it for the one program, so only a setting of the tour's own
// environment is removed; cmd keeps what `set` set, so it is always removed.
std::string with_setting(const std::string& name, const std::string& value, const std::string& command);
std::string without_setting(const std::string& name, const std::string& command);

// One word of a command line, quoted when the shell would cut it.
std::string command_word(const std::string& word);

// What the tour says of a program whose file is not there ("not built yet"),
// and of one whose file is ("built yet", after "none of its programs is").
const char* missing_words();
const char* present_words();

// The tour as a learner starts it on this system ("scripts/tour", "tour.exe"),
// for the commands the page suggests.
extern const char* const tour_command;

// Whether this system's build has the race lab; the page names its commands
// only where it does.
extern const bool has_race_lab;

// The page's one line on its timelines where this build of the tour draws none.
const char* no_timelines_line();

// Said at the end when programs were skipped, whole lines.
std::string missing_report(int skipped);

// The last line of --help: how the missing programs come.
const char* help_closing();

// Before the tour makes its scratch folder: where the system's temporary
// folder cannot be spelled in the code page that the programs take their
// file names in, the tour's scratch folder goes where it can be.
void prepare_scratch_place();
// After a scratch folder could not be made in the temporary folder: points
// the tour's temporary folder to the next place, and says so; false when
// there is none left to try.
bool next_scratch_place();

// The folder the tour made, as a UTF-8 path that the programs can open from
// their command line: on Windows its short (8.3) name where the long one has
// letters the system's code page lacks.
std::string spelled_folder(const std::filesystem::path& folder);

// The user's own folder for documents, where the tour keeps its sample files
// when the programs' folder cannot be written; empty when there is none.
std::filesystem::path documents_folder();

// Why the system cannot start a program at this path (on Windows, one longer
// than MAX_PATH), with what to do; empty when it can.
std::string too_long_to_start(const std::string& path);

// A UTF-8 path as the system's file calls take it (on Windows, not in the
// code page of the moment, which is what a narrow path would mean there).
inline std::filesystem::path utf8_path(const std::string& path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Makes a new, empty file at the path; false when anything is there already
// (a name that is taken is never opened) or it cannot be made.
bool create_new_file(const std::filesystem::path& path);

// Where the programs' sources are read for the page: the list of
// "<program> <path below the top>" lines, and the top those paths start from.
std::filesystem::path source_list();
std::filesystem::path source_top();

}  // namespace tour
