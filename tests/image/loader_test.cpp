// Loading through the filter programs: every refusal with its message, its
// stream and its status, and the runs that load.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "bmp_files.h"
#include "program_run.h"

namespace {

using bmp_files::file_bytes;
using bmp_files::pattern;
using bmp_files::put16;
using bmp_files::put32;

const char* const filters[] = {"bmp_keep_green", "bmp_keep_green_b", "bmp_grayscale"};

// Runs a program on one path with the viewer turned off.
harness::run_result load(const char* program, const std::string& path)
{
    harness::run_options options;
    options.args = {path, "no-viewer"};
    return harness::run_program(program, options);
}

struct refusal {
    const char* what;
    std::function<std::string()> bytes;
    const char* message;
};

std::string changed(std::size_t at, std::uint32_t value, int width = 4, int height = 2)
{
    std::string bytes = file_bytes(pattern(width, height));
    put32(bytes, at, value);
    return bytes;
}

TEST(BmpLoading, RefusesEachBadFileAfterItsNameLineWithItsMessage)
{
    const std::string read_failed = "エラー：ファイル読み込み.\n";
    const std::string header_outside = "エラー：情報ヘッダーがファイルに収まっていない.\n";
    const std::string pixels_outside = "エラー：画素データの範囲が不正.\n";
    const refusal table[] = {
        {"empty file", [] { return std::string(); }, read_failed.c_str()},
        {"13 bytes", [] { return file_bytes(pattern(4, 2)).substr(0, 13); }, read_failed.c_str()},
        {"not BM", [] { return "MB" + file_bytes(pattern(4, 2)).substr(2); }, "エラー：BMPフォーマットでは無い.\n"},
        // The read comes first: the bit count would fail too.
        {"bfSize past the end",
         [] {
             std::string bytes = changed(bmp_files::bf_size, 54 + 24 + 1);
             put16(bytes, bmp_files::bi_bit_count, 8);
             return bytes;
         },
         read_failed.c_str()},
        {"bfSize 14", [] { return changed(bmp_files::bf_size, 14); }, read_failed.c_str()},
        {"bfSize 13", [] { return changed(bmp_files::bf_size, 13); }, read_failed.c_str()},
        {"bfSize 0", [] { return changed(bmp_files::bf_size, 0); }, read_failed.c_str()},
        {"bfSize 4 GiB", [] { return changed(bmp_files::bf_size, 0xFFFFFFFFu); }, read_failed.c_str()},
        {"bfSize 15", [] { return changed(bmp_files::bf_size, 15); }, header_outside.c_str()},
        {"bfSize 53", [] { return changed(bmp_files::bf_size, 53); }, header_outside.c_str()},
        {"biSize past the block", [] { return changed(bmp_files::bi_size, 54 + 24 - 14 + 1); }, header_outside.c_str()},
        // The bit count and the width are tested before biSize.
        {"8 bits, biSize past the block",
         [] {
             std::string bytes = changed(bmp_files::bi_size, 0xFFFFFFFFu);
             put16(bytes, bmp_files::bi_bit_count, 8);
             return bytes;
         },
         "エラー：24ビット ビットマップではない.\n"},
        {"30 wide, biSize past the block",
         [] {
             std::string bytes = file_bytes(pattern(30, 1));
             put32(bytes, bmp_files::bi_size, 0xFFFFFFFFu);
             return bytes;
         },
         "横幅が4ピクセルの整数倍でない.\n"},
        {"8 bits",
         [] {
             std::string bytes = file_bytes(pattern(4, 2));
             put16(bytes, bmp_files::bi_bit_count, 8);
             return bytes;
         },
         "エラー：24ビット ビットマップではない.\n"},
        {"32 bits",
         [] {
             std::string bytes = file_bytes(pattern(4, 2));
             put16(bytes, bmp_files::bi_bit_count, 32);
             return bytes;
         },
         "エラー：24ビット ビットマップではない.\n"},
        {"30 wide", [] { return file_bytes(pattern(30, 1)); }, "横幅が4ピクセルの整数倍でない.\n"},
        {"-30 wide", [] { return changed(bmp_files::bi_width, static_cast<std::uint32_t>(-30)); },
         "横幅が4ピクセルの整数倍でない.\n"},
        {"negative width", [] { return changed(bmp_files::bi_width, static_cast<std::uint32_t>(-4)); },
         pixels_outside.c_str()},
        {"one row too many", [] { return changed(bmp_files::bi_height, 3); }, pixels_outside.c_str()},
        {"one row too many, top-down", [] { return changed(bmp_files::bi_height, static_cast<std::uint32_t>(-3)); },
         pixels_outside.c_str()},
        {"pixels end past bfSize", [] { return changed(bmp_files::bf_off_bits, 55); }, pixels_outside.c_str()},
        {"pixels start inside the file header", [] { return changed(bmp_files::bf_off_bits, 13); },
         pixels_outside.c_str()},
        {"pixels start inside the info header", [] { return changed(bmp_files::bf_off_bits, 53); },
         pixels_outside.c_str()},
        {"pixels start inside a longer info header",
         [] {
             std::string bytes = file_bytes(pattern(4, 2, 108));
             put32(bytes, bmp_files::bf_off_bits, 14 + 107);
             return bytes;
         },
         pixels_outside.c_str()},
        {"pixels start at offset 0", [] { return changed(bmp_files::bf_off_bits, 0); }, pixels_outside.c_str()},
        {"pixels start far past the end", [] { return changed(bmp_files::bf_off_bits, 0xFFFFFFF0u); },
         pixels_outside.c_str()},
        // 3 x width x height overflows 32 and 64-bit int products if taken carelessly.
        {"huge width and height",
         [] {
             std::string bytes = changed(bmp_files::bi_width, 0x7FFFFFFCu);
             put32(bytes, bmp_files::bi_height, 0x80000000u);
             return bytes;
         },
         pixels_outside.c_str()},
        {"width wrapping to a small area",
         [] { return changed(bmp_files::bi_width, 0x55555558u, 4, 1); },  // 3 x width is 2^32 + 8
         pixels_outside.c_str()},
    };
    bmp_files::scratch files;
    for (const auto& test : table) {
        const std::string path = files.write("bad.bmp", test.bytes());
        for (const char* program : filters) {
            const auto result = load(program, path);
            EXPECT_EQ(result.out, "ファイル名=[bad.bmp]\n") << test.what << ", " << program;
            EXPECT_EQ(result.err, test.message) << test.what << ", " << program;
            EXPECT_EQ(result.status, 255) << test.what << ", " << program;
        }
    }
}

TEST(BmpLoading, RefusesPathsItCannotOpenOrHoldWithoutANameLine)
{
    bmp_files::scratch files;
    const std::string long_name(300, 'a');
    const struct {
        std::string path;
        const char* message;
    } table[] = {
        {(files.path() / "missing.bmp").string(), "エラー：ファイルのオープンに失敗.\n"},
        {"/" + long_name + ".bmp", "エラー：パス名が長すぎる.\n"},
    };
    for (const auto& test : table) {
        for (const char* program : filters) {
            const auto result = load(program, test.path);
            EXPECT_EQ(result.out, "") << test.path << ", " << program;
            EXPECT_EQ(result.err, test.message) << test.path << ", " << program;
            EXPECT_EQ(result.status, 255) << test.path << ", " << program;
        }
    }
}

TEST(BmpLoading, LoadsGoodFilesAndPrintsExactlyThreeLinesWithoutTheViewer)
{
    const struct {
        const char* what;
        std::string name;
        std::string bytes;
        const char* size_line;
    } table[] = {
        {"32 wide", "flower.bmp", file_bytes(pattern(32, 3)), "ビットマップサイズ= 32 x 3"},
        {"4 x 1", "tiny.bmp", file_bytes(pattern(4, 1)), "ビットマップサイズ= 4 x 1"},
        {"bytes after bfSize", "tail.bmp", file_bytes(pattern(8, 2)) + std::string(100, 'x'),
         "ビットマップサイズ= 8 x 2"},
        {"top-down", "down.bmp", file_bytes(pattern(4, -2)), "ビットマップサイズ= 4 x -2"},
        {"height 0", "flat.bmp", file_bytes(pattern(4, 0)), "ビットマップサイズ= 4 x 0"},
        {"no dot in the name", "picture", file_bytes(pattern(4, 1)), "ビットマップサイズ= 4 x 1"},
        {"two dots", "a.b.bmp", file_bytes(pattern(4, 1)), "ビットマップサイズ= 4 x 1"},
        // The longer headers that today's tools write, ImageMagick's among them.
        {"version 4 header", "v4.bmp", file_bytes(pattern(8, 2, 108)), "ビットマップサイズ= 8 x 2"},
        {"version 5 header", "v5.bmp", file_bytes(pattern(8, 2, 124)), "ビットマップサイズ= 8 x 2"},
    };
    bmp_files::scratch files;
    std::filesystem::create_directory(files.path() / "sub.dir");
    for (const auto& test : table) {
        const std::string path = files.write("sub.dir/" + test.name, test.bytes);
        for (const char* program : filters) {
            const auto result = load(program, path);
            const auto out = harness::lines(result.out);
            EXPECT_TRUE(result.out.ends_with("\n"));
            ASSERT_EQ(out.size(), 3u) << test.what << ", " << program << ":\n" << result.out;
            EXPECT_EQ(out[0], "ファイル名=[" + test.name + "]") << test.what;
            EXPECT_EQ(out[1], test.size_line) << test.what;
            EXPECT_TRUE(std::regex_match(out[2], std::regex(" openMP mode, counter= [0-9]+"))) << out[2];
            EXPECT_EQ(result.err, "") << test.what;
            EXPECT_EQ(result.status, 0) << test.what;
        }
    }
}

}  // namespace

namespace {

// With no display there is no dialog and no window; the wait still ends.
harness::run_options without_display()
{
    harness::run_options options;
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    return options;
}

TEST(NoDisplay, WithoutAPathTheDialogGivesNoneAndTheOpenFails)
{
    for (const char* program : filters) {
        const auto result = harness::run_program(program, without_display());
        EXPECT_EQ(result.out, "") << program;
        EXPECT_EQ(result.err, "エラー：ファイルのオープンに失敗.\n") << program;
        EXPECT_EQ(result.status, 255) << program;
    }
}

TEST(NoDisplay, TheWaitEndsByAKeyOrByTheEndOfTheInput)
{
    bmp_files::scratch files;
    const std::string path = files.write("shown.bmp", file_bytes(pattern(8, 4)));
    for (const char* input : {"", "k", "more keys than one"}) {
        for (const char* program : filters) {
            auto options = without_display();
            options.args = {path};
            options.input = input;
            const auto result = harness::run_program(program, options);
            EXPECT_FALSE(result.timed_out) << program;
            EXPECT_EQ(result.status, 0) << program;
            EXPECT_EQ(result.err, "") << program;
            const auto out = harness::lines(result.out);
            ASSERT_EQ(out.size(), 4u) << result.out;
            EXPECT_EQ(out[3], "Enterキーを押せば終わります...") << program;  // the last output, no line break
        }
    }
}

TEST(NoDisplay, TheWaitEndsByAKeyWhileTheInputStaysOpen)
{
    bmp_files::scratch files;
    auto options = without_display();
    options.args = {files.write("shown.bmp", file_bytes(pattern(4, 1)))};
    harness::child program("bmp_grayscale", options);
    ASSERT_TRUE(program.wait_for_output("Enterキーを押せば終わります...", std::chrono::seconds(60)));
    program.send("x");
    const auto result = program.finish(std::chrono::seconds(60));
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.ends_with("Enterキーを押せば終わります...")) << result.out;
}

}  // namespace
