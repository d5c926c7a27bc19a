// The collection names its programs in three places: the collection_program
// lines of the subsystems' CMakeLists.txt (the source, written out by the
// build), the tour's table, and each subsystem's README table. One case per
// subsystem holds the other two against the declarations; the lists are read
// as they are now, so a subsystem that arrives later is checked too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "programs.h"

namespace {

using names = std::set<std::string>;
using testing::IsEmpty;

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

// The first column of every table whose heading starts with "| program |".
names readme_table_of(const std::string& subsystem)
{
    names found;
    std::ifstream file(std::string(COLLECTION_SOURCE_DIR) + "/" + subsystem + "/README.md");
    const std::regex row(R"(^\|\s*`([^`]+)`\s*\|)");
    bool in_table = false;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("|", 0) != 0) {
            in_table = false;
        } else if (std::regex_search(line, std::regex(R"(^\|\s*program\s*\|)"))) {
            in_table = true;
        } else if (std::smatch match; in_table && std::regex_search(line, match, row)) {
            found.insert(match[1]);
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

INSTANTIATE_TEST_SUITE_P(Subsystems, ProgramListOf, testing::ValuesIn(subsystems()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
