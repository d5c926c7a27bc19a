// What the configure step says of a program's facts file: each fault it
// must refuse, with a message naming the program, and a whole file that it
// reads. The file is read by the build's own reader, in script mode
// (read_facts.cmake beside this test).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "scratch.h"
#include "text.h"

namespace {

struct facts_case {
    const char* name;
    const char* facts;  // nullptr: no file at all
    const char* says;   // a part of the message, or "read" when the file passes
};

void PrintTo(const facts_case& test, std::ostream* os)
{
    *os << test.name;
}

// A shown program with every fact it needs, to which a case adds its lines.
#define WHOLE "kind: shown\nlook for: one line.\noutput: fixed\nshows: one line\n"

// What the reader printed, its line breaks and indents made single spaces
// (CMake wraps its messages).
std::string read_facts(const std::filesystem::path& file)
{
    const std::string command = std::string("'") + CMAKE_COMMAND + "' -DPROJECT_SOURCE_DIR='" + COLLECTION_SOURCE_DIR +
                                "' -DFACTS='" + file.string() + "' -DNAME=throwaway -P '" + READ_FACTS_SCRIPT +
                                "' 2>&1";
    return std::regex_replace(harness::output_of(command), std::regex("\\s+"), " ");
}

class FactsCheck : public testing::TestWithParam<facts_case> {};

TEST_P(FactsCheck, RefusesAFaultNamingTheProgramAndReadsAWholeFile)
{
    harness::scratch_dir scratch("facts");
    const auto file = scratch.path() / "throwaway.facts";
    if (GetParam().facts != nullptr) {
        harness::write_file(file, GetParam().facts);
    }
    const std::string said = read_facts(file);
    EXPECT_THAT(said, testing::HasSubstr(GetParam().says));
    if (std::string(GetParam().says) == "read") {
        EXPECT_THAT(said, testing::Not(testing::HasSubstr("Error")));
    } else {
        EXPECT_THAT(said, testing::HasSubstr("throwaway.facts: "));
        EXPECT_THAT(said, testing::HasSubstr("program throwaway"));
        EXPECT_THAT(said, testing::Not(testing::EndsWith("read ")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FactsCheck,
    testing::Values(
        facts_case{"whole", WHOLE "gloss: スレッド数=%d = Number of threads=%d\nexpected:\n  |a; [b] \\c\n", "read"},
        facts_case{"race_with_every_fact",
                   "kind: race\nlook for: x\noutput: varies (order)\nshows: x\nteam: 4\njudge: guarded_sum_1\n"
                   "partner: guarded_sum_2\nrace sign: x\nright means: x\nsteady: guarded_total\nsteady means: x\n",
                   "read"},
        facts_case{"no_file", nullptr, "missing: the facts of program throwaway"},
        facts_case{"missing_fact", "kind: shown\nlook for: one line.\noutput: fixed\n", "lacks the fact \"shows\""},
        facts_case{"unknown_key", WHOLE "colour: red\n", "line 5: unknown key \"colour\""},
        facts_case{"key_twice", WHOLE "kind: silent\n", "\"kind\" given twice"},
        facts_case{"continuation_first", "  more\n" WHOLE, "a continuation line before any key"},
        facts_case{"bad_kind", "kind: shwn\nlook for: x\noutput: fixed\nshows: x\n", "kind \"shwn\" is none of"},
        facts_case{"bad_output", "kind: shown\nlook for: x\noutput: often\nshows: x\n", "output \"often\""},
        facts_case{"bad_team", WHOLE "team: four\n", "team \"four\""},
        facts_case{"unknown_judge", "kind: guarded\nlook for: x\noutput: fixed\nshows: x\njudge: nobody\n",
                   "judge \"nobody\" is not among the judges"},
        facts_case{"race_without_judge", "kind: race\nlook for: x\noutput: varies\nshows: x\nrace sign: x\n",
                   "lacks the fact \"judge\""},
        facts_case{"race_fact_on_shown", WHOLE "partner: guarded_sum_2\n", "\"partner\" is a fact of race programs"},
        facts_case{"steady_alone",
                   "kind: race\nlook for: x\noutput: varies\nshows: x\njudge: chain\nrace sign: x\nsteady: chain\n",
                   "\"steady\" and \"steady means\" come together"},
        facts_case{"setting_without_value", "kind: setting\nlook for: x\noutput: varies\nshows: x\n",
                   "lacks the fact \"setting\""},
        facts_case{"expected_of_varying_output",
                   "kind: shown\nlook for: x\noutput: varies\nshows: x\nexpected:\n  |a\n",
                   "an expected output needs output fixed"},
        facts_case{"expected_line_without_bar", WHOLE "expected:\n  a\n",
                   "each line of an expected output starts with"},
        facts_case{"gloss_without_english", WHOLE "gloss: スレッド数=%d\n", "is not \"<Japanese line> = <English>\""},
        facts_case{"unknown_lab", WHOLE "lab: no_such_exercise\n", "lab \"no_such_exercise\" is not an exercise"}),
    [](const testing::TestParamInfo<facts_case>& info) { return std::string(info.param.name); });

}  // namespace
