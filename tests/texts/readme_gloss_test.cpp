// Every Japanese line a program can print has its English meaning in the
// README of its subsystem, in the table that gives the lines in English.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "source_texts.h"

namespace {

using testing::Contains;
using testing::HasSubstr;

TEST(ReadmeGloss, TheSourcesHoldJapaneseTextsInEverySubsystem)
{
    // A reader that finds nothing would pass the test below for nothing.
    std::map<std::string, int> per_subsystem;
    for (const auto& found : texts::japanese_source_texts()) {
        ++per_subsystem[found.subsystem];
    }
    for (const char* subsystem : {"begin", "sync", "sound", "image", "reference", "unparallel"}) {
        EXPECT_GT(per_subsystem[subsystem], 0) << subsystem;
    }
    EXPECT_GE(per_subsystem["sound"], 9);  // its shared container's texts count too
    EXPECT_GE(per_subsystem["image"], 14);
}

TEST(ReadmeGloss, EveryJapaneseLineHasARowInItsSubsystemsReadme)
{
    std::map<std::string, std::vector<std::string>> rows;
    for (const auto& found : texts::japanese_source_texts()) {
        if (rows.count(found.subsystem) == 0) {
            rows[found.subsystem] = texts::readme_glossed_lines(found.subsystem);
        }
        EXPECT_THAT(rows[found.subsystem], Contains(HasSubstr(found.text)))
            << found.file << " prints \"" << found.text << "\"; " << found.subsystem
            << "/README.md gives it no English meaning in its table of lines in English";
    }
}

}  // namespace
