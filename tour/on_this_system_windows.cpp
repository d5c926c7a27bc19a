// The tour on Windows. Its paths are UTF-8 inside and UTF-16 at the system's
// calls. The programs of the collection take their file names from the
// command line and open them with fopen, in the system's code page (932 on a
// Japanese Windows, 1252 on a Western one): a path handed to them is one that
// code page can spell, which the short (8.3) name of a folder is where the
// long one has other letters.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "on_this_system.h"
#include "program_run.h"
#include "programs.h"
#include "wide_text.h"

namespace tour {

namespace {

// Whether the system's code page has every letter of the text.
bool spellable(const std::wstring& text)
{
    if (GetACP() == CP_UTF8 || text.empty()) {
        return true;
    }
    BOOL lacking = FALSE;
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, &lacking);
    return length > 0 && !lacking;
}

// The path itself when the code page spells it, else its short name when
// that is spelled, else nothing.
std::wstring spelled(const std::wstring& path)
{
    if (spellable(path)) {
        return path;
    }
    std::wstring shorter(MAX_PATH, L'\0');
    DWORD size = GetShortPathNameW(path.c_str(), shorter.data(), static_cast<DWORD>(shorter.size()));
    if (size >= shorter.size()) {
        shorter.resize(size);
        size = GetShortPathNameW(path.c_str(), shorter.data(), static_cast<DWORD>(shorter.size()));
    }
    if (size == 0 || size >= shorter.size()) {
        return {};
    }
    shorter.resize(size);
    return spellable(shorter) ? shorter : std::wstring();
}

std::wstring setting(const wchar_t* name)
{
    std::wstring value(32768, L'\0');
    const DWORD size = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(size < value.size() ? size : 0);
    return value;
}

std::filesystem::path own_folder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) {
            return L".";
        }
        if (size < path.size()) {
            path.resize(size);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

// From the wide command line: argv holds the words in the system's code page,
// which may lack letters of a file name the learner typed.
std::vector<std::string> given_arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> given;
    for (int n = 1; n < count; ++n) {
        given.push_back(platform::utf8_from(words[n]));
    }
    LocalFree(words);
    return given;
}

const char* const path_separator = "\\";

// cmd keeps what `set` sets for the rest of its window; the quotes keep the
// space before "&&" out of the value.
std::string with_setting(const std::string& name, const std::string& value, const std::string& command)
{
    return "set \"" + name + "=" + value + "\" && " + command;
}

std::string without_setting(const std::string& name, const std::string& command)
{
    return "set \"" + name + "=\" && " + command;
}

std::string command_word(const std::string& word)
{
    if (!word.empty() && word.find_first_of(" \t&()^=;,!%<>|") == std::string::npos) {
        return word;
    }
    return "\"" + word + "\"";
}

const char* const tour_command = "tour.exe";

// The lab builds a learner's file with clang under ThreadSanitizer and Archer,
// which MinGW-w64 does not have.
const bool has_race_lab = false;

const char* no_timelines_line()
{
    return "This page has no timelines of the threads: they need clang's OpenMP runtime (libomp) and its tools "
           "interface, which the Windows build does not have; the collection built on Linux draws them.";
}

const char* missing_words()
{
    return "not in this folder";
}

const char* present_words()
{
    return "in this folder";
}

std::string missing_report(int skipped)
{
    std::vector<std::string> missing;
    for (const auto& entry : programs()) {
        if (!runner::program_built(entry.name)) {
            missing.push_back(std::string(entry.name) + ".exe");
        }
    }
    char head[512];
    std::snprintf(head, sizeof head, "%d %s skipped: %zu %s of the zip %s missing from %s:\n", skipped,
                  skipped == 1 ? "program was" : "programs were", missing.size(),
                  missing.size() == 1 ? "file" : "files", missing.size() == 1 ? "is" : "are",
                  platform::utf8_from(own_folder().native()).c_str());
    std::string text = head;
    std::string line = " ";
    for (const auto& file : missing) {
        if (line.size() + file.size() + 1 > 78) {
            text += line + "\n";
            line.erase(1);
        }
        line += " " + file;
    }
    return text + line + "\nUnpack the whole zip into one folder (Extract All...) and start tour.exe from there.\n";
}

const char* help_closing()
{
    return "The programs are found beside tour.exe: unpack the whole zip into one folder and start it there.\n";
}

namespace {

std::wstring temp_folder()
{
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD size = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    temp.resize(size < temp.size() ? size : 0);
    return temp;
}

// Points the temporary folder to the first folder after the ones already
// tried that every user may write in, of plain letters on every Windows, and
// says why; false when none is left.
bool move_temp_on(const std::wstring& temp, const char* why)
{
    static int tried = 0;
    const wchar_t* const names[] = {L"PUBLIC", L"ALLUSERSPROFILE", L"SystemDrive"};
    while (tried < 3) {
        const std::wstring name = names[tried++];
        std::wstring place = setting(name.c_str());
        if (name == L"SystemDrive" && !place.empty()) {
            place += L"\\Temp";
            CreateDirectoryW(place.c_str(), nullptr);
        }
        const DWORD attributes = place.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(place.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            spelled(place).empty()) {
            continue;
        }
        SetEnvironmentVariableW(L"TMP", place.c_str());
        SetEnvironmentVariableW(L"TEMP", place.c_str());
        std::printf("(The temporary folder %s %s, so the tour's sample files go to %s.)\n\n",
                    platform::utf8_from(temp).c_str(), why, platform::utf8_from(place).c_str());
        return true;
    }
    return false;
}

}  // namespace

void prepare_scratch_place()
{
    const std::wstring temp = temp_folder();
    if (!temp.empty() && spelled(temp).empty()) {
        move_temp_on(temp, "has letters that the programs cannot take in a file name");
    }
}

bool next_scratch_place()
{
    return move_temp_on(temp_folder(), "cannot be written in");
}

std::string spelled_folder(const std::filesystem::path& folder)
{
    const std::wstring shown = spelled(folder.native());
    if (shown.empty()) {
        return platform::utf8_from(folder.native());
    }
    if (shown != folder.native()) {
        std::printf("(The tour's sample files are in %s. Its name has letters that the programs cannot take in a "
                    "file name, so they are given its short name, %s.)\n\n",
                    platform::utf8_from(folder.native()).c_str(), platform::utf8_from(shown).c_str());
    }
    return platform::utf8_from(shown);
}

// CreateProcess takes no program path of MAX_PATH characters or more, and
// the programs themselves open their files with the C runtime, which takes
// no longer path either: a shorter folder is the way out.
std::string too_long_to_start(const std::string& path)
{
    const std::size_t length = utf8_path(path).native().size();
    if (length < MAX_PATH) {
        return {};
    }
    return "the path " + path + " is " + std::to_string(length) +
           " characters long, and Windows starts no program whose path has more than " + std::to_string(MAX_PATH - 1) +
           ". Move the folder nearer to the top of the drive (such as C:\\parallel-lessons) and start tour.exe "
           "there.";
}

std::filesystem::path documents_folder()
{
    const std::wstring profile = setting(L"USERPROFILE");
    if (profile.empty()) {
        return {};
    }
    const std::filesystem::path documents = std::filesystem::path(profile) / L"Documents";
    std::error_code error;
    return std::filesystem::is_directory(documents, error) ? documents : std::filesystem::path(profile);
}

bool create_new_file(const std::filesystem::path& path)
{
    const HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        // Told as the POSIX side tells it, so that the caller can try another name.
        const DWORD why = GetLastError();
        errno = why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
        return false;
    }
    CloseHandle(made);
    return true;
}

// The zip's own copy beside tour.exe, else the tree the tour was built from.
std::filesystem::path source_list()
{
    const auto beside = own_folder() / L"source" / L"tour_sources.txt";
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error)) {
        return beside;
    }
    return std::filesystem::path(u8"" TOUR_SOURCE_LIST);
}

std::filesystem::path source_top()
{
    const auto beside = own_folder() / L"source";
    std::error_code error;
    if (std::filesystem::is_regular_file(beside / L"tour_sources.txt", error)) {
        return beside;
    }
    return std::filesystem::path(u8"" TOUR_SOURCE_DIR);
}

}  // namespace tour
