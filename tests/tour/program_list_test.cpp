// A program is declared by its collection_program line (the source, written
// out by the build) and described by its facts file beside its source, from
// which the build writes the tour's table and each subsystem's README table.
// One case per subsystem holds the facts files, the tour's table, the README
// and the tests against the declarations; the lists are read as they are
// now, so a subsystem that arrives later is checked too. The top README's
// list of what adding a program touches is held against the tree.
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
#include "text.h"

namespace {

namespace fs = std::filesystem;

using names = std::set<std::string>;
using testing::HasSubstr;
using testing::IsEmpty;

const fs::path top = COLLECTION_SOURCE_DIR;

using harness::read_file;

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
        << "declared in " << subsystem << "/CMakeLists.txt but missing from the tour's table";
    EXPECT_THAT(without(in_tour, in_cmake), IsEmpty())
        << "in the tour's table under " << subsystem << " but not declared in " << subsystem << "/CMakeLists.txt";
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
            << entry.name << " in the table of " << subsystem << "/README.md; its facts file says " << word;
    }
}

// The programs whose facts give an expected output, which the generic test
// (expected_output_test.cpp) runs.
names with_expected_output()
{
    names found;
    const std::string table = read_file(fs::path(COLLECTION_FACTS_DIR) / "expected_outputs.inc");
    const std::regex row(R"re(^\{"([a-z0-9_]+)",)re");
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (std::smatch match; std::regex_search(line, match, row)) {
            found.insert(match[1]);
        }
    }
    return found;
}

TEST_P(ProgramListOf, EveryDeclaredProgramIsTested)
{
    const std::string subsystem = GetParam();
    const names expected = with_expected_output();
    for (const auto& program : declared_in(subsystem)) {
        EXPECT_TRUE(expected.count(program) > 0 || !tests_naming(subsystem, program).empty())
            << "no test source in tests/" << subsystem << "/ names \"" << program
            << "\", and its facts file gives no expected output";
    }
}

// "<program> <source below the top>" lines, as the build wrote them.
std::map<std::string, fs::path> sources()
{
    std::map<std::string, fs::path> found;
    std::istringstream lines(read_file(COLLECTION_TOUR_SOURCE_LIST));
    for (std::string name, source; lines >> name >> source;) {
        found[name] = source;
    }
    return found;
}

TEST_P(ProgramListOf, EveryFactsFileIsBesideTheSourceOfADeclaredProgram)
{
    const std::string subsystem = GetParam();
    const auto source_of = sources();
    names beside_sources;
    for (const auto& program : declared_in(subsystem)) {
        ASSERT_TRUE(source_of.count(program)) << program << " is not in " << COLLECTION_TOUR_SOURCE_LIST;
        const fs::path facts = source_of.at(program).parent_path() / (program + ".facts");
        EXPECT_TRUE(fs::exists(top / facts)) << program << " has no facts file " << facts;
        beside_sources.insert(facts.generic_string());
    }
    for (const auto& item : fs::recursive_directory_iterator(top / subsystem)) {
        if (item.path().extension() == ".facts") {
            const std::string path = fs::relative(item.path(), top).generic_string();
            EXPECT_TRUE(beside_sources.count(path))
                << path << " is the facts file of no program declared in " << subsystem << "/CMakeLists.txt";
        }
    }
}

// A program's source opens with a comment that says what it shows: the
// first lines a learner reads beside its output.
TEST_P(ProgramListOf, EverySourceOpensWithWhatItShows)
{
    const std::string subsystem = GetParam();
    const auto source_of = sources();
    for (const auto& program : declared_in(subsystem)) {
        if (source_of.count(program)) {
            const std::string text = read_file(top / source_of.at(program));
            EXPECT_TRUE(text.starts_with("// "))
                << source_of.at(program).generic_string() << " does not open with a comment saying what " << program
                << " shows";
        }
    }
}

// The README between its markers, where the build target readme-tables puts
// the table it writes from the facts files.
std::string readme_table(const std::string& subsystem)
{
    const std::string readme = read_file(top / subsystem / "README.md");
    const std::string begin =
        "<!-- The table of programs: written from the facts files by the build target readme-tables. -->\n";
    const auto start = readme.find(begin);
    const auto end = readme.find("<!-- End of the table of programs. -->\n");
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return "(no markers)";
    }
    return readme.substr(start + begin.size(), end - start - begin.size());
}

TEST_P(ProgramListOf, TheReadmeTableIsWhatTheFactsFilesWrite)
{
    const std::string subsystem = GetParam();
    EXPECT_EQ(readme_table(subsystem), read_file(fs::path(COLLECTION_FACTS_DIR) / "readme" / (subsystem + ".md")))
        << subsystem << "/README.md's table of programs is not what its facts files say: run\n"
        << "  cmake --build " << COLLECTION_BINARY_DIR << " --target readme-tables";
}

INSTANTIATE_TEST_SUITE_P(Subsystems, ProgramListOf, testing::ValuesIn(subsystems()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// The race lab's exercises made from a program carry its name; its facts
// file says so ("lab:"), and the tour's page links the two.
TEST(ProgramFacts, NameTheLabsExercisesMadeFromThem)
{
    const fs::path exercises = top / "lab" / "exercises";
    for (const auto& entry : tour::programs()) {
        if (entry.lab != nullptr) {
            EXPECT_TRUE(fs::exists(exercises / (std::string(entry.lab) + ".cpp")))
                << entry.name << "'s facts name the lab exercise " << entry.lab << ", which lab/exercises/ lacks";
        }
    }
    for (const auto& item : fs::directory_iterator(exercises)) {
        const std::string stem = item.path().stem().string();
        const tour::program_entry* program = tour::find_program(stem);
        if (item.path().extension() == ".cpp" && program != nullptr) {
            EXPECT_TRUE(program->lab != nullptr && program->lab == stem)
                << "lab/exercises/" << stem << ".cpp is made from " << stem
                << ", whose facts file lacks \"lab: " << stem << "\"";
        }
    }
}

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
    for (const char* place : {"`<subsystem>/<name>/<name>.cpp`", "`<subsystem>/<name>/<name>.facts`",
                              "`<subsystem>/CMakeLists.txt`", "`<subsystem>/README.md`", "`cmake/README.md`"}) {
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
