// Every Japanese line a program can print has its English meaning in the
// README of its subsystem, in the table that gives the lines in English.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "source_texts.h"

namespace {

using testing::Contains;
using testing::HasSubstr;

// The code spans of the table rows under the README's headings that promise
// English ("## The Japanese lines in English", "## What a filter prints, in
// English"): the lines as printed, each beside its meaning.
std::vector<std::string> glossed_lines(const std::string& readme)
{
    std::vector<std::string> spans;
    std::istringstream lines(readme);
    bool in_gloss = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("#")) {
            in_gloss = line.find("in English") != std::string::npos;
        } else if (in_gloss && line.starts_with("|")) {
            for (auto open = line.find('`'); open != std::string::npos; open = line.find('`', open)) {
                const auto close = line.find('`', open + 1);
                if (close == std::string::npos) {
                    break;
                }
                spans.push_back(line.substr(open + 1, close - open - 1));
                open = close + 1;
            }
        }
    }
    return spans;
}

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
            rows[found.subsystem] = glossed_lines(texts::read_source(found.subsystem + "/README.md"));
        }
        EXPECT_THAT(rows[found.subsystem], Contains(HasSubstr(found.text)))
            << found.file << " prints \"" << found.text << "\"; " << found.subsystem
            << "/README.md gives it no English meaning in its table of lines in English";
    }
}

}  // namespace
