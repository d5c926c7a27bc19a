#include <gtest/gtest.h>

#include "runs.h"

namespace {

// The bytes as printed, but for the line ends of the build under test.
runner::run_options raw()
{
    runner::run_options options;
    options.raw = true;
    return options;
}

TEST(Charset, TextsAreStoredAndPrintedAsUtf8)
{
    const auto run = harness::run_program("known_text_utf8", raw());
    EXPECT_EQ(runner::unix_line_ends(run.out),
              "\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x82\xA6\xE3\x82\xA3\xE3\x83\xB3\xE3\x83\x89\xE3\x82\xA6\n");
}

TEST(Charset, TheShiftJisOptionConvertsEveryCharacterWhole)
{
    if (!SJIS_AVAILABLE) {
        GTEST_SKIP() << "Shift_JIS texts are built with g++ only";
    }
    const auto run = harness::run_program("known_text_cp932", raw());
    // 表 示 ウ ィ ン ド ウ, the first with 0x5C as its second byte.
    EXPECT_EQ(runner::unix_line_ends(run.out), "\x95\x5C\x8E\xA6\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\n");
}

}  // namespace
