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
    return std::getenv(name.c_str()) != nullptr ? "env -u " + name + " " + command : command;
}

std::string command_word(const std::string& word)
{
    return word;
}

const char* missing_words()
{
    return "not built yet";
}

const char* present_words()
{
    return "built yet";
}

void report_missing(int skipped)
{
    std::printf("%d %s not built yet and skipped.\n", skipped, skipped == 1 ? "program was" : "programs were");
}

const char* help_closing()
{
    return "scripts/tour builds what is missing first; give it --no-build to skip the build.\n";
}

void prepare_scratch_place() {}

std::string spelled_folder(const std::filesystem::path& folder)
{
    return folder.string();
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
