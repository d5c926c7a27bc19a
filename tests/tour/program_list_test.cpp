// The collection names its programs in four places: the collection_program
// lines of the subsystems' CMakeLists.txt (the source, written out by the
// build), the tour's table, each subsystem's README table and the tests of
// the subsystem. One case per subsystem holds the other three against the
// declarations; the lists are read as they are now, so a subsystem that
// arrives later is checked too. The top README's list of what adding a
// program touches is held against the tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "programs.h"

namespace {

namespace fs = std::filesystem;

using names = std::set<std::string>;
using testing::HasSubstr;
using testing::IsEmpty;

const fs::path top = COLLECTION_SOURCE_DIR;

std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// "<subsystem>/<name>" lines, as the build wrote them.
std::vector<std::pair<std::string, std::string>> declared()
{
    std::vector<std::pair<std::string, std::string>> list;
    std::ifstream file(COLLECTION_PROGRAM_LIST);
    for (std::string line; std::getline(file, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos) {
            list.emplace_back(line.substr(0, slash), line.substr(slash + 1));
        }
    }
    return list;
}

names declared_in(const std::string& subsystem)
{
    names found;
    for (const auto& [where, name] : declared()) {
        if (where == subsystem) {
            found.insert(name);
        }
    }
    return found;
}

names toured_in(const std::string& subsystem)
{
    names found;
    for (const auto& entry : tour::programs()) {
        if (entry.subsystem == subsystem) {
            found.insert(entry.name);
        }
    }
    return found;
}

// The rows of every table whose heading starts with "| program |": the
// program of the first column, and the last column (its output).
std::map<std::string, std::string> readme_rows_of(const std::string& subsystem)
{
    std::map<std::string, std::string> found;
    std::ifstream file(top / subsystem / "README.md");
    const std::regex row(R"(^\|\s*`([^`]+)`\s*\|)");
    bool in_table = false;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("|", 0) != 0) {
            in_table = false;
        } else if (std::regex_search(line, std::regex(R"(^\|\s*program\s*\|)"))) {
            in_table = true;
        } else if (std::smatch match; in_table && std::regex_search(line, match, row)) {
            const std::string cells = line.substr(0, line.find_last_not_of(" |") + 1);
            const auto last = cells.rfind('|');
            const auto first = cells.find_first_not_of(' ', last + 1);
            found.emplace(match[1], first == std::string::npos ? "" : cells.substr(first));
        }
    }
    return found;
}

names readme_table_of(const std::string& subsystem)
{
    names found;
    for (const auto& [name, output] : readme_rows_of(subsystem)) {
        found.insert(name);
    }
    return found;
}

// Whether `text` holds `word` with no letter, digit or underscore on either side.
bool names_word(const std::string& text, const std::string& word)
{
    const auto part_of_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !part_of_name(text[at - 1]);
        const bool ends = at + word.size() == text.size() || !part_of_name(text[at + word.size()]);
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

// The test sources of tests/<subsystem>/ that hold the program's name as a
// string literal.
names tests_naming(const std::string& subsystem, const std::string& program)
{
    names found;
    const fs::path folder = top / "tests" / subsystem;
    if (!fs::is_directory(folder)) {
        return found;
    }
    for (const auto& item : fs::directory_iterator(folder)) {
        const auto extension = item.path().extension();
        if ((extension == ".cpp" || extension == ".h") &&
            read_file(item.path()).find('"' + program + '"') != std::string::npos) {
            found.insert(item.path().filename().string());
        }
    }
    return found;
}

names without(const names& these, const names& those)
{
    names left;
    std::set_difference(these.begin(), these.end(), those.begin(), those.end(), std::inserter(left, left.end()));
    return left;
}

// Every subsystem that either the declarations or the tour knows.
std::vector<std::string> subsystems()
{
    names all;
    for (const auto& entry : declared()) {
        all.insert(entry.first);
    }
    for (const auto& subsystem : tour::subsystems()) {
        all.insert(subsystem.name);
    }
    return {all.begin(), all.end()};
}

TEST(ProgramList, TheBuildWroteTheDeclarations)
{
    EXPECT_THAT(declared(), testing::Not(IsEmpty())) << "read from " << COLLECTION_PROGRAM_LIST;
}

class ProgramListOf : public testing::TestWithParam<std::string> {};

TEST_P(ProgramListOf, TheTourHasEveryDeclaredProgramAndNoOther)
{
    const std::string subsystem = GetParam();
    const names in_cmake = declared_in(subsystem);
    const names in_tour = toured_in(subsystem);
    EXPECT_THAT(without(in_cmake, in_tour), IsEmpty())
        << "declared in " << subsystem << "/CMakeLists.txt but missing from the tour's table (tour/programs.cpp)";
    EXPECT_THAT(without(in_tour, in_cmake), IsEmpty()) << "in the tour's table (tour/programs.cpp) under " << subsystem
                                                       << " but not declared in " << subsystem << "/CMakeLists.txt";
    EXPECT_NE(tour::find_subsystem(subsystem), nullptr)
        << subsystem << "/ declares programs but has no entry in the tour's subsystems (tour/programs.cpp)";
}

TEST_P(ProgramListOf, TheReadmeTableHasEveryDeclaredProgramAndNoOther)
{
    const std::string subsystem = GetParam();
    const names in_cmake = declared_in(subsystem);
    const names in_readme = readme_table_of(subsystem);
    EXPECT_THAT(without(in_cmake, in_readme), IsEmpty())
        << "declared in " << subsystem << "/CMakeLists.txt but missing from the table of " << subsystem << "/README.md";
    EXPECT_THAT(without(in_readme, in_cmake), IsEmpty())
        << "in the table of " << subsystem << "/README.md but not declared in " << subsystem << "/CMakeLists.txt";
}

TEST_P(ProgramListOf, TheReadmeTableGivesEachProgramTheToursOutputWord)
{
    const std::string subsystem = GetParam();
    const auto rows = readme_rows_of(subsystem);
    for (const auto& entry : tour::programs()) {
        const auto row = rows.find(entry.name);
        if (entry.subsystem != subsystem || row == rows.end()) {
            continue;
        }
        // "varies (count)": the word, then what varies.
        const std::string word = tour::output_word(entry.output);
        EXPECT_THAT(row->second, testing::AnyOf(testing::Eq(word), testing::StartsWith(word + " (")))
            << entry.name << " in the table of " << subsystem << "/README.md; its row in tour/programs.cpp says "
            << word;
    }
}

TEST_P(ProgramListOf, EveryDeclaredProgramIsNamedByATestOfItsSubsystem)
{
    const std::string subsystem = GetParam();
    const std::string test_cmake = read_file(top / "tests" / subsystem / "CMakeLists.txt");
    for (const auto& program : declared_in(subsystem)) {
        EXPECT_TRUE(names_word(test_cmake, program))
            << program << " is not among the PROGRAMS of a collection_test() line in tests/" << subsystem
            << "/CMakeLists.txt, which reads:\n"
            << test_cmake;
        EXPECT_THAT(tests_naming(subsystem, program), testing::Not(IsEmpty()))
            << "no test source in tests/" << subsystem << "/ names \"" << program << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Subsystems, ProgramListOf, testing::ValuesIn(subsystems()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// The top README's section on adding a program, from its heading to the next.
std::string how_to_add_a_program()
{
    const std::string readme = read_file(top / "README.md");
    const auto start = readme.find("\n## How to add a program\n");
    if (start == std::string::npos) {
        return "";
    }
    const auto end = readme.find("\n## ", start + 1);
    return readme.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// The code spans of a Markdown text that name a file or folder of the tree:
// a slash in them, no space, and not in a build directory.
std::set<std::string> named_paths(const std::string& text)
{
    std::set<std::string> paths;
    for (auto open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
        const auto close = text.find('`', open + 1);
        if (close == std::string::npos) {
            break;
        }
        const std::string span = text.substr(open + 1, close - open - 1);
        if (span.find('/') != std::string::npos && span.find_first_of(" \n") == std::string::npos &&
            !span.starts_with("build/")) {
            paths.insert(span);
        }
        open = close + 1;
    }
    return paths;
}

std::string replaced(std::string text, const std::string& placeholder, const std::string& by)
{
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + by.size())) {
        text.replace(at, placeholder.size(), by);
    }
    return text;
}

TEST(ReadmeAddingAProgram, NamesEveryPlaceTheProgramListsAreHeldIn)
{
    const std::string section = how_to_add_a_program();
    ASSERT_FALSE(section.empty()) << "README.md has no section \"## How to add a program\"";
    // What the tests of this file and the glossary's tests hold a program against.
    for (const char* place : {"`<subsystem>/<name>/<name>.cpp`", "`<subsystem>/CMakeLists.txt`", "`tour/programs.cpp`",
                              "`<subsystem>/README.md`", "`tests/<subsystem>/CMakeLists.txt`", "`support/glossary.cpp`"}) {
        EXPECT_THAT(section, HasSubstr(place));
    }
}

TEST(ReadmeAddingAProgram, EveryFileItNamesIsThere)
{
    const std::string section = how_to_add_a_program();
    const auto paths = named_paths(section);
    ASSERT_THAT(paths, testing::Not(IsEmpty())) << section;
    for (const auto& path : paths) {
        if (path.find('<') == std::string::npos) {
            EXPECT_TRUE(fs::exists(top / path)) << path << ", named in README.md's \"How to add a program\"";
            continue;
        }
        // A pattern: every subsystem has it, for at least one of its programs.
        for (const auto& subsystem : subsystems()) {
            bool there = false;
            for (const auto& program : declared_in(subsystem)) {
                there =
                    there || fs::exists(top / replaced(replaced(path, "<subsystem>", subsystem), "<name>", program));
            }
            EXPECT_TRUE(there) << path << ", named in README.md's \"How to add a program\", for " << subsystem;
        }
    }
}

}  // namespace
