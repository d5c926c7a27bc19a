// The tour on Linux and the other POSIX systems: command lines as a POSIX
// shell reads them, paths and file names as they are, its scratch and
// documents folders, and its words for a program not built (a build away).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "on_this_system.h"

namespace tour {

std::vector<std::string> given_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

const char* const path_separator = "/";

std::string with_setting(const std::string& name, const std::string& value, const std::string& command)
{
    return name + "=" + value + " " + command;
}

std::string without_setting(const std::string& name, const std::string& command)
{
    // With NAME set in the tour's environment, "prog" becomes "env -u NAME prog"; otherwise the
    // command stays bare.
    return std::getenv(name.c_str()) != nullptr ? "env -u " + name + " " + command : command;
}

std::string command_word(const std::string& word)
{
    // Plain words stand as they are; anything a POSIX shell would cut or read
    // (a space, a quote, $, *) goes in single quotes, a quote in it as '\''.
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_./-=,:+@%") == std::string::npos;
    if (plain) {
        return word;
    }
    // "it's" becomes 'it'\''s': close, escaped quote, open again. An empty word becomes '', so it
    // still counts as an argument.
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

const char* const tour_command = "scripts/tour";

const bool has_race_lab = true;

const char* no_timelines_line()
{
    return "This page has no timelines of the threads: this build of the tour draws none.";
}

const char* missing_words()
{
    return "not built yet";
}

const char* present_words()
{
    return "built yet";
}

std::string missing_report(int skipped)
{
    return std::to_string(skipped) + (skipped == 1 ? " program was" : " programs were") +
           " not built yet and skipped.\n";
}

const char* help_closing()
{
    return "scripts/tour builds what is missing first; give it --no-build to skip the build.\n";
}

void prepare_scratch_place() {}

bool next_scratch_place()
{
    // TMPDIR names another folder than the system's own: that one is next.
    const char* temp = std::getenv("TMPDIR");
    if (temp == nullptr || std::string(temp) == "/tmp") {
        return false;
    }
    std::printf("(The temporary folder %s cannot be written in, so the tour's sample files go to /tmp.)\n\n", temp);
    setenv("TMPDIR", "/tmp", 1);
    return true;
}

std::string spelled_folder(const std::filesystem::path& folder)
{
    return folder.string();
}

std::string too_long_to_start(const std::string&)
{
    return {};
}

std::filesystem::path documents_folder()
{
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::filesystem::path(home) : std::filesystem::path();
}

bool create_new_file(const std::filesystem::path& path)
{
    // O_CREAT with O_EXCL checks and creates in one step. On failure errno stays as open left it,
    // which page_file::prepare reads.
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (made < 0) {
        return false;
    }
    ::close(made);
    return true;
}

std::filesystem::path source_list()
{
    return TOUR_SOURCE_LIST;
}

std::filesystem::path source_top()
{
    return TOUR_SOURCE_DIR;
}

}  // namespace tour
