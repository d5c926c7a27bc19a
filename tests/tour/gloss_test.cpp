// The table of the programs' Japanese lines that the tour and the lab share,
// and the lookup that fits a printed line to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "glossary.h"
#include "programs.h"
#include "source_texts.h"

namespace {

using harness::PrintTo;

using testing::Contains;
using testing::HasSubstr;

// A line as a program prints it, and the English that must come back with the printed values in
// place.
struct lookup_case {
    const char* name;
    const char* printed;
    const char* english;  // empty: no entry fits
};

class GlossLookup : public testing::TestWithParam<lookup_case> {};

// Both lookups must agree: where english_of gives an empty string, gloss_of gives null, and where
// there is English there is an entry.
TEST_P(GlossLookup, FitsThePrintedLineAndPutsItsValuesIn)
{
    EXPECT_EQ(gloss::english_of(GetParam().printed), GetParam().english);
    EXPECT_EQ(gloss::gloss_of(GetParam().printed) != nullptr, *GetParam().english != '\0');
}

// The cases fix the edges of the match. Padding is kept as printed, a minus sign belongs to the
// number, and a text may itself contain the bracket that closes it: "[a] b].wav]" holds the value
// "a] b].wav". The line has to fit from start to end, so a missing number or anything after the
// line means no entry.
INSTANTIATE_TEST_SUITE_P(
    Lines, GlossLookup,
    testing::Values(
        lookup_case{"plain_line", "エラー発生!!!", "An error occurred!!! (this trial's difference was not 20000)"},
        lookup_case{"number", "スレッド数=7", "Number of threads=7"},
        lookup_case{"number_of_two_digits", "スレッド数=15", "Number of threads=15"},
        lookup_case{"indented_with_a_period", "  動的調整=1.", "Dynamic adjustment=1."},
        lookup_case{"width_keeps_its_padding", "forループ中の j=  0", "j in the for loop=  0"},
        lookup_case{"two_numbers", "section1: スレッド番号=0, スレッド数=4",
                    "section 1: thread number=0, number of threads=4"},
        lookup_case{"negative_number", "ビットマップサイズ= 64 x -48", "Bitmap size= 64 x -48"},
        lookup_case{"two_texts", "[in.wav] を [out put.wav] へ変換しました.", "Converted [in.wav] to [out put.wav]."},
        lookup_case{"text_with_brackets", "[a] b].wav] の読み込み失敗!!!", "Reading [a] b].wav] failed!!!"},
        lookup_case{"prompt_without_line_break", "Enterキーを押せば終わります...", "Press the Enter key to finish..."},
        lookup_case{"line_made_of_two_calls", "このプログラムは無圧縮PCMのみを対象とします.",
                    "This program handles uncompressed PCM only."},
        lookup_case{"english_line", "OpenMP mode!", ""}, lookup_case{"number_missing", "スレッド数=", ""},
        lookup_case{"something_after_the_line", "スレッド数=7 more", ""},
        lookup_case{"unknown_japanese", "未知の行", ""}),
    [](const testing::TestParamInfo<lookup_case>& info) { return std::string(info.param.name); });

// The conversions of a format, in order: "%d", "%3d", "%s".
std::vector<std::string> conversions(const std::string& format)
{
    // Each piece runs from the percent sign over digits and the letter l to the next character,
    // which is taken as the type: "%3d" gives at = 0, end = 2 and a length of 3.
    std::vector<std::string> found;
    for (auto at = format.find('%'); at != std::string::npos; at = format.find('%', at + 1)) {
        auto end = format.find_first_not_of("0123456789l", at + 1);
        found.push_back(format.substr(at, end + 1 - at));
    }
    return found;
}

// Values move from the Japanese line into the English one by position, so the conversions must
// agree in kind, width and order. An English sentence that needs its values the other way round
// has to be reworded.
TEST(GlossTable, EveryEntryIsJapaneseWithItsValuesInTheSameOrder)
{
    for (const auto& entry : gloss::glossary()) {
        EXPECT_TRUE(gloss::has_japanese(entry.japanese)) << entry.japanese;
        EXPECT_FALSE(gloss::has_japanese(entry.english)) << entry.english;
        EXPECT_EQ(conversions(entry.japanese), conversions(entry.english)) << entry.japanese;
        EXPECT_NE(tour::find_subsystem(entry.subsystem), nullptr) << entry.japanese;
    }
}

// A source text may be just part of an entry, since it is trimmed and a printed line can be made
// by two calls. Hence the search for a substring and not for an equal line.
TEST(GlossTable, EveryJapaneseLineOfTheSourcesHasAnEntry)
{
    std::vector<std::string> glossed;
    for (const auto& entry : gloss::glossary()) {
        glossed.push_back(entry.japanese);
    }
    for (const auto& found : texts::japanese_source_texts()) {
        EXPECT_THAT(glossed, Contains(HasSubstr(found.text))) << found.file << " prints \"" << found.text << "\"";
    }
}

// The reverse of the test above: starts from the table and looks for each entry in the sources and
// the README.
TEST(GlossTable, EveryEntryIsInTheSourcesAndInItsSubsystemsReadme)
{
    // No entry for a line that no program prints any more, and the README
    // gives the same lines as the tour.
    const auto sources = texts::japanese_source_texts();
    for (const auto& entry : gloss::glossary()) {
        bool printed = false;
        for (const auto& found : sources) {
            // The entry has to contain the source text, not the other way round, so one piece of a
            // line printed in parts is enough. The subsystem must match too, or a like text
            // elsewhere would count.
            printed = printed || (found.subsystem == entry.subsystem &&
                                  std::string(entry.japanese).find(found.text) != std::string::npos);
        }
        EXPECT_TRUE(printed) << entry.japanese;
        // Here the README must hold the entry whole, within a single code span.
        EXPECT_THAT(texts::readme_glossed_lines(entry.subsystem), Contains(HasSubstr(entry.japanese)))
            << entry.subsystem << "/README.md lacks " << entry.japanese;
    }
}

}  // namespace
