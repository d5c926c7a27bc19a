// Where a piece of console text may be cut without cutting a character, in
// the two encodings the programs print in.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "platform/console_text.h"

namespace {

using harness::PrintTo;

struct cut_case {
    const char* name;
    std::string bytes;
    unsigned code_page;
    std::size_t whole;
};

class whole_characters : public testing::TestWithParam<cut_case> {};

TEST_P(whole_characters, KeepsBackOnlyACharacterThatTheNextPieceCompletes)
{
    const cut_case& c = GetParam();
    EXPECT_EQ(platform::whole_characters(c.bytes.data(), c.bytes.size(), c.code_page), c.whole);
}

const std::string file_name_932 = "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc";  // ファイル名
const std::string file_name_utf8 = "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe5\x90\x8d";

INSTANTIATE_TEST_SUITE_P(Cuts, whole_characters,
                         testing::Values(cut_case{"ascii", "min = 1.\n", 932, 9},
                                         cut_case{"cp932_whole", file_name_932 + "=[", 932, 12},
                                         cut_case{"cp932_lead_byte_last", file_name_932.substr(0, 9), 932, 8},
                                         // A trail byte may be an ASCII letter or '\': it is no character of its own.
                                         cut_case{"cp932_trail_is_backslash", "\x95\x5c", 932, 2},
                                         cut_case{"cp932_halfwidth_katakana", "\xbc\xbc", 932, 2},
                                         cut_case{"utf8_whole", file_name_utf8, 65001, 15},
                                         cut_case{"utf8_one_byte_of_three", file_name_utf8.substr(0, 13), 65001, 12},
                                         cut_case{"utf8_two_bytes_of_three", file_name_utf8.substr(0, 14), 65001, 12},
                                         cut_case{"utf8_four_byte_sequence_cut", "a\xf0\x9f\x98", 65001, 1},
                                         // Broken text is shown at once, not held back for ever.
                                         cut_case{"utf8_stray_continuation", "\x80\x80", 65001, 2},
                                         cut_case{"utf8_lead_without_continuation",
                                                  "\xe3"
                                                  "ab",
                                                  65001, 3},
                                         cut_case{"empty", "", 932, 0}),
                         harness::row_name);

}  // namespace
