// Loading through the filter programs: every refusal with its message, its
// stream and its status, and the runs that load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "bmp_files.h"
#include "case_name.h"
#include "runs.h"
#include "scratch.h"

namespace {

using bmp_files::file_bytes;
using bmp_files::pattern;
using bmp_files::put16;
using bmp_files::put32;
using harness::PrintTo;

// The tables in this file are crossed with this list, so a program added here runs against every
// row. Only NoDisplay.TheWaitEndsByAKeyWhileTheInputStaysOpen names its program itself.
const char* const filters[] = {"bmp_keep_green", "bmp_keep_green_b", "bmp_grayscale"};

// Runs a program on one path with the viewer turned off.
runner::run_result load(const char* program, const std::string& path)
{
    runner::run_options options;
    // The second argument is what turns the viewer off. The NoDisplayWait runs below pass the path
    // alone, and they get the key prompt as a fourth line.
    options.args = {path, "no-viewer"};
    return harness::run_program(program, options);
}

struct refusal {
    const char* name;
    // A function, so that a row's picture is built when its test runs and not while the table is
    // being initialised.
    std::function<std::string()> bytes;
    std::string message;
};

// Overwrites one 32-bit field of a picture that is otherwise well formed. The length stays as it
// was, so a header can claim more or less than the file holds. The default 4 x 2 picture has 14 +
// 40 header bytes and 2 rows of 12 pixel bytes, 78 bytes in all.
std::string changed(std::size_t at, std::uint32_t value, int width = 4, int height = 2)
{
    std::string bytes = file_bytes(pattern(width, height));
    put32(bytes, at, value);
    return bytes;
}

// The three messages are built at static initialisation in the order of this file, so they have to
// stay above the table that copies them.
const std::string read_failed = "エラー：ファイル読み込み.\n";
const std::string header_outside = "エラー：情報ヘッダーがファイルに収まっていない.\n";
const std::string pixels_outside = "エラー：画素データの範囲が不正.\n";

class BmpRefusal : public testing::TestWithParam<std::tuple<refusal, const char*>> {};

TEST_P(BmpRefusal, ComesAfterTheNameLineWithItsMessage)
{
    const auto& [test, program] = GetParam();
    harness::scratch_dir files;
    const auto result = load(program, files.write("bad.bmp", test.bytes()));
    // The refused file still gets its name line, which shows the name without its directory.
    EXPECT_EQ(result.out, "ファイル名=[bad.bmp]\n");
    EXPECT_EQ(result.err, test.message);
    // A parent sees only the low eight bits of an exit status, so -1 arrives as 255.
    EXPECT_EQ(result.status, 255);
}

// Many rows sit one step beyond a limit of the 78-byte picture. A bfSize of 13 or 14 leaves
// nothing after the file header and counts as a failed read, while 15 and 53 leave 1 and 39 bytes,
// too few for the 40-byte information header. A biSize of 65 is one more than the 64 bytes after
// the file header. Three rows need 36 pixel bytes where 24 exist, and pixels starting at 55 end at
// 79. A width of -4 passes the multiple-of-4 test and falls to the range test, but -30 does not.
const refusal refusals[] = {
    {"empty_file", [] { return std::string(); }, read_failed},
    {"13_bytes", [] { return file_bytes(pattern(4, 2)).substr(0, 13); }, read_failed},
    {"not_BM", [] { return "MB" + file_bytes(pattern(4, 2)).substr(2); }, "エラー：BMPフォーマットでは無い.\n"},
    // The read comes first: the bit count would fail too.
    {"bfSize_past_the_end",
     [] {
         // 79 is one more than the 78 bytes in the file, so the read comes up short.
         std::string bytes = changed(bmp_files::bf_size, 54 + 24 + 1);
         // This fault has a message of its own. Getting the read message instead shows which test
         // ran first.
         put16(bytes, bmp_files::bi_bit_count, 8);
         return bytes;
     },
     read_failed},
    {"bfSize_14", [] { return changed(bmp_files::bf_size, 14); }, read_failed},
    {"bfSize_13", [] { return changed(bmp_files::bf_size, 13); }, read_failed},
    {"bfSize_0", [] { return changed(bmp_files::bf_size, 0); }, read_failed},
    {"bfSize_4_GiB", [] { return changed(bmp_files::bf_size, 0xFFFFFFFFu); }, read_failed},
    {"bfSize_15", [] { return changed(bmp_files::bf_size, 15); }, header_outside},
    {"bfSize_53", [] { return changed(bmp_files::bf_size, 53); }, header_outside},
    {"biSize_past_the_block", [] { return changed(bmp_files::bi_size, 54 + 24 - 14 + 1); }, header_outside},
    // The bit count and the width are tested before biSize.
    {"8_bits_biSize_past_the_block",
     [] {
         // The largest 32-bit value would fail the header test in any file, so the bit count
         // message can only come from an earlier test.
         std::string bytes = changed(bmp_files::bi_size, 0xFFFFFFFFu);
         put16(bytes, bmp_files::bi_bit_count, 8);
         return bytes;
     },
     "エラー：24ビット ビットマップではない.\n"},
    {"30_wide_biSize_past_the_block",
     [] {
         // 30 leaves 2 when divided by 4, and the bit count is left right, so the width is the
         // first thing to fail.
         std::string bytes = file_bytes(pattern(30, 1));
         put32(bytes, bmp_files::bi_size, 0xFFFFFFFFu);
         return bytes;
     },
     "横幅が4ピクセルの整数倍でない.\n"},
    {"8_bits",
     [] {
         std::string bytes = file_bytes(pattern(4, 2));
         put16(bytes, bmp_files::bi_bit_count, 8);
         return bytes;
     },
     "エラー：24ビット ビットマップではない.\n"},
    {"32_bits",
     [] {
         std::string bytes = file_bytes(pattern(4, 2));
         // With the 8-bit row this checks both sides of 24: more bits are refused as well as
         // fewer.
         put16(bytes, bmp_files::bi_bit_count, 32);
         return bytes;
     },
     "エラー：24ビット ビットマップではない.\n"},
    {"30_wide", [] { return file_bytes(pattern(30, 1)); }, "横幅が4ピクセルの整数倍でない.\n"},
    {"minus_30_wide", [] { return changed(bmp_files::bi_width, static_cast<std::uint32_t>(-30)); },
     "横幅が4ピクセルの整数倍でない.\n"},
    {"negative_width", [] { return changed(bmp_files::bi_width, static_cast<std::uint32_t>(-4)); }, pixels_outside},
    {"one_row_too_many", [] { return changed(bmp_files::bi_height, 3); }, pixels_outside},
    {"one_row_too_many_top_down", [] { return changed(bmp_files::bi_height, static_cast<std::uint32_t>(-3)); },
     pixels_outside},
    {"pixels_end_past_bfSize", [] { return changed(bmp_files::bf_off_bits, 55); }, pixels_outside},
    {"pixels_start_inside_the_file_header", [] { return changed(bmp_files::bf_off_bits, 13); }, pixels_outside},
    {"pixels_start_inside_the_info_header", [] { return changed(bmp_files::bf_off_bits, 53); }, pixels_outside},
    {"pixels_start_inside_a_longer_info_header",
     [] {
         // With a 108-byte information header the pixels can start at 14 + 108 = 122 at the
         // earliest. The offset 121 written below would clear a 40-byte header, so this row fails
         // only if the limit follows biSize and is not fixed at 54.
         std::string bytes = file_bytes(pattern(4, 2, 108));
         put32(bytes, bmp_files::bf_off_bits, 14 + 107);
         return bytes;
     },
     pixels_outside},
    {"pixels_start_at_offset_0", [] { return changed(bmp_files::bf_off_bits, 0); }, pixels_outside},
    {"pixels_start_far_past_the_end", [] { return changed(bmp_files::bf_off_bits, 0xFFFFFFF0u); }, pixels_outside},
    // 3 x width x height overflows 32 and 64-bit int products if taken carelessly.
    {"huge_width_and_height",
     [] {
         // 0x7FFFFFFC is the largest positive 32-bit int that is a multiple of 4, so the width
         // test lets it through.
         std::string bytes = changed(bmp_files::bi_width, 0x7FFFFFFCu);
         // As an int this is -2^31, whose magnitude does not fit an int. The product of 3, the
         // width and that magnitude is about 1.38 x 10^19, above the signed 64-bit limit of about
         // 9.22 x 10^18.
         put32(bytes, bmp_files::bi_height, 0x80000000u);
         return bytes;
     },
     pixels_outside},
    {"width_wrapping_to_a_small_area",
     [] { return changed(bmp_files::bi_width, 0x55555558u, 4, 1); },  // 3 x width is 2^32 + 8
     pixels_outside},
};

INSTANTIATE_TEST_SUITE_P(EachFilter, BmpRefusal,
                         testing::Combine(testing::ValuesIn(refusals), testing::ValuesIn(filters)),
                         harness::row_and_program);

// A path that the loader refuses before it reads: no name line.
struct refused_path {
    const char* name;
    // Takes the scratch directory as an argument because each test makes its own, after the table
    // exists.
    std::function<std::string(const std::filesystem::path& scratch)> path;
    const char* message;
};

class BmpPathRefusal : public testing::TestWithParam<std::tuple<refused_path, const char*>> {};

TEST_P(BmpPathRefusal, ComesWithoutANameLine)
{
    const auto& [test, program] = GetParam();
    harness::scratch_dir files;
    const auto result = load(program, test.path(files.path()));
    // Without a name line the output is empty, which sets these refusals apart from those in
    // BmpRefusal.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, test.message);
    EXPECT_EQ(result.status, 255);
}

// The long path has 1 + 300 + 4 = 305 characters and names no file that exists. An open would fail
// on it too, so the row also checks that the length is what gets reported.
const refused_path refused_paths[] = {
    {"missing", [](const auto& scratch) { return (scratch / "missing.bmp").string(); },
     "エラー：ファイルのオープンに失敗.\n"},
    {"300_characters", [](const auto&) { return "/" + std::string(300, 'a') + ".bmp"; }, "エラー：パス名が長すぎる.\n"},
};

INSTANTIATE_TEST_SUITE_P(EachFilter, BmpPathRefusal,
                         testing::Combine(testing::ValuesIn(refused_paths), testing::ValuesIn(filters)),
                         harness::row_and_program);

struct good_file {
    const char* name;
    // The bare file name, as the name line has to show it. The test adds the directory.
    std::string file;
    std::string bytes;
    const char* size_line;
};

class BmpLoad : public testing::TestWithParam<std::tuple<good_file, const char*>> {};

TEST_P(BmpLoad, PrintsExactlyThreeLinesWithoutTheViewer)
{
    const auto& [test, program] = GetParam();
    harness::scratch_dir files;
    // The dot in the directory name matters for the row whose file has no dot: a search for the
    // last dot in the whole path would find this one.
    std::filesystem::create_directory(files.path() / "sub.dir");
    const auto result = load(program, files.write("sub.dir/" + test.file, test.bytes));
    // Tested on the raw text, since lines() also gives a last piece without a line break as a
    // line; NoDisplayWait relies on that.
    EXPECT_THAT(result.out, testing::EndsWith("\n"));
    // The counter changes from run to run, so only its form is checked. The other two lines must
    // match in full.
    EXPECT_THAT(runner::lines(result.out),
                testing::ElementsAre("ファイル名=[" + test.file + "]", test.size_line,
                                     testing::MatchesRegex(" openMP mode, counter= [0-9]+")));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// These rows mark what the loader must keep accepting: 100 bytes beyond bfSize, a picture without
// rows, and a negative height, which the size line prints with its sign.
INSTANTIATE_TEST_SUITE_P(
    EachFilter, BmpLoad,
    testing::Combine(
        testing::Values(
            good_file{"32_wide", "flower.bmp", file_bytes(pattern(32, 3)), "ビットマップサイズ= 32 x 3"},
            good_file{"4_by_1", "tiny.bmp", file_bytes(pattern(4, 1)), "ビットマップサイズ= 4 x 1"},
            good_file{"bytes_after_bfSize", "tail.bmp", file_bytes(pattern(8, 2)) + std::string(100, 'x'),
                      "ビットマップサイズ= 8 x 2"},
            good_file{"top_down", "down.bmp", file_bytes(pattern(4, -2)), "ビットマップサイズ= 4 x -2"},
            good_file{"height_0", "flat.bmp", file_bytes(pattern(4, 0)), "ビットマップサイズ= 4 x 0"},
            good_file{"no_dot_in_the_name", "picture", file_bytes(pattern(4, 1)), "ビットマップサイズ= 4 x 1"},
            good_file{"two_dots", "a.b.bmp", file_bytes(pattern(4, 1)), "ビットマップサイズ= 4 x 1"},
            // The longer headers that today's tools write, ImageMagick's among them.
            good_file{"version_4_header", "v4.bmp", file_bytes(pattern(8, 2, 108)), "ビットマップサイズ= 8 x 2"},
            good_file{"version_5_header", "v5.bmp", file_bytes(pattern(8, 2, 124)), "ビットマップサイズ= 8 x 2"}),
        testing::ValuesIn(filters)),
    harness::row_and_program);

}  // namespace

namespace {

// With no display there is no dialog and no window; the wait still ends.
runner::run_options without_display()
{
    runner::run_options options;
    // Both variables have to go, because GTK can open a window through X11 or through Wayland.
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    return options;
}

class NoDisplayDialog : public testing::TestWithParam<const char*> {};

TEST_P(NoDisplayDialog, GivesNoPathAndTheOpenFails)
{
    // No arguments are set, so the path has to come from the file dialog. Without a display there
    // is none, and the run ends with the message and status of a missing file.
    const auto result = harness::run_program(GetParam(), without_display());
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "エラー：ファイルのオープンに失敗.\n");
    EXPECT_EQ(result.status, 255);
}

// The parameter here is a plain program name and not a tuple, so it serves as the test name
// directly.
INSTANTIATE_TEST_SUITE_P(EachFilter, NoDisplayDialog, testing::ValuesIn(filters),
                         [](const auto& info) { return std::string(info.param); });

// What the wait reads from a standard input that ends after it.
struct wait_input {
    const char* name;
    const char* input;
};

class NoDisplayWait : public testing::TestWithParam<std::tuple<wait_input, const char*>> {};

TEST_P(NoDisplayWait, EndsByAKeyOrByTheEndOfTheInput)
{
    const auto& [test, program] = GetParam();
    harness::scratch_dir files;
    auto options = without_display();
    // The path is the only argument, which leaves the viewer and its wait turned on.
    options.args = {files.write("shown.bmp", file_bytes(pattern(8, 4)))};
    options.input = test.input;
    const auto result = harness::run_program(program, options);
    // A wait that missed both the key and the end of the input would show up here as a timeout.
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const auto out = runner::lines(result.out);
    // An assertion and not an expectation, because the next line indexes the fourth entry: three
    // lines from the load, then the prompt.
    ASSERT_EQ(out.size(), 4u) << result.out;
    EXPECT_EQ(out[3], "Enterキーを押せば終わります...");  // the last output, no line break
}

INSTANTIATE_TEST_SUITE_P(EachFilter, NoDisplayWait,
                         testing::Combine(testing::Values(wait_input{"no_input", ""}, wait_input{"one_key", "k"},
                                                          wait_input{"several_keys", "more keys than one"}),
                                          testing::ValuesIn(filters)),
                         harness::row_and_program);

// In the runs above the input ends after its keys, so its end could finish the wait too. Here it
// stays open and only the key can.
TEST(NoDisplay, TheWaitEndsByAKeyWhileTheInputStaysOpen)
{
    harness::scratch_dir files;
    auto options = without_display();
    options.args = {files.write("shown.bmp", file_bytes(pattern(4, 1)))};
    harness::child program("bmp_grayscale", options);
    // The key is sent only once the prompt is out, so the program is known to have got as far as
    // the wait. Finishing makes no sense without it, hence the assertion.
    ASSERT_TRUE(program.wait_for_output("Enterキーを押せば終わります...", std::chrono::seconds(60)));
    program.send("x");
    const auto result = program.finish(std::chrono::seconds(60));
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, testing::EndsWith("Enterキーを押せば終わります..."));
}

}  // namespace
