#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "sanitizer_check.h"
#include "wav_files.h"

namespace {

namespace fs = std::filesystem;
using namespace wav_files;

const std::string usage =
    "ステレオ WAV ファイルの左右チャンネルを入れ替えます.\n"
    "引数に <入力ファイル名> <出力ファイル名> を指定してください.\n\n";

struct converter {
    const char* name;
    const char* label;   // the timing label, printed without a line break
    const char* counter; // the count line up to its number
};

const converter converters[] = {
    {"voicecut_vec", " SIMD mode, ", " Simd mode counter= "},
    {"voicecut_vec_duo", " Thread & Simd, ", " counter= "},
};

harness::run_result convert(const converter& program, const scratch_dir& dir, std::vector<std::string> args)
{
    harness::run_options options;
    options.args = std::move(args);
    options.working_dir = dir.path().string();
    return harness::run_program(program.name, options);
}

// The timing label and count line (any count), then `rest`.
void expect_timing_then(const converter& program, const std::string& out, const std::string& rest)
{
    const std::string head = std::string(program.label) + program.counter;
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    std::size_t at = head.size();
    const std::size_t digits_start = at;
    while (at < out.size() && std::isdigit(static_cast<unsigned char>(out[at]))) {
        ++at;
    }
    EXPECT_GT(at, digits_start) << out;
    EXPECT_EQ(out.substr(at), "\n" + rest);
}

std::string success_line(const std::string& input, const std::string& output)
{
    return "\n[" + input + "] を [" + output + "] へ変換しました.\n";
}

TEST(Converters, WrongArgumentCountPrintsTheUsage)
{
    scratch_dir dir;
    for (const auto& program : converters) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"in.wav"}, {"a", "b", "c"}}) {
            const auto result = convert(program, dir, args);
            EXPECT_EQ(result.err, usage) << program.name << ", " << args.size() << " arguments";
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.status, 255);
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Converters, UnreadableInputsPrintTheReadFailure)
{
    scratch_dir dir;
    write_file(dir / "24bit.wav", canonical(2, 24, random_bytes(60, 1)));
    write_file(dir / "nodata.wav", riff(pcm_fmt(2, 16)));
    write_file(dir / "badalign.wav", riff(fmt_chunk(1, 2, 8000, 0, 0, 16) + chunk("data", random_bytes(64, 2))));
    write_file(dir / "short.wav", riff(pcm_fmt(2, 8) + chunk_sized("data", 1000, random_bytes(64, 3))));
    for (const auto& program : converters) {
        for (const char* input : {"missing.wav", "24bit.wav", "nodata.wav", "badalign.wav", "short.wav"}) {
            const auto result = convert(program, dir, {input, "out.wav"});
            EXPECT_EQ(result.err, "\n\n[" + std::string(input) + "] の読み込み失敗!!!\n\n") << program.name;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.status, 255);
            EXPECT_FALSE(fs::exists(dir / "out.wav"));
        }
    }
}

TEST(Converters, MonoInputPrintsTheStereoMessageOnStandardOutput)
{
    scratch_dir dir;
    write_file(dir / "mono.wav", canonical(1, 16, random_bytes(64, 4)));
    for (const auto& program : converters) {
        const auto result = convert(program, dir, {"mono.wav", "out.wav"});
        EXPECT_EQ(result.out, "\n入力ファイルはステレオでなければなりません.\n") << program.name;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 255);
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

TEST(Converters, AnUncreatableOutputPrintsTheWriteFailureAfterTheTiming)
{
    scratch_dir dir;
    write_file(dir / "in.wav", canonical(2, 16, random_bytes(64, 5)));
    for (const auto& program : converters) {
        const auto result = convert(program, dir, {"in.wav", "missing/out.wav"});
        expect_timing_then(program, result.out, "");
        EXPECT_EQ(result.err, "\n\n[missing/out.wav] の書き込み失敗!!!\n\n") << program.name;
        EXPECT_EQ(result.status, 255);
    }
}

TEST(Converters, WriteTheChannelDifferenceOfEachWidth)
{
    scratch_dir dir;
    for (const auto& program : converters) {
        for (std::uint16_t bits : {8, 16}) {
            SCOPED_TRACE(std::string(program.name) + ", " + std::to_string(bits) + "-bit");
            const std::string data = random_bytes(4000 + bits, bits);
            write_file(dir / "in.wav", canonical(2, bits, data, 44100));
            const auto result = convert(program, dir, {"in.wav", "out.wav"});
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            expect_timing_then(program, result.out, success_line("in.wav", "out.wav"));
            EXPECT_EQ(read_file(dir / "out.wav"), canonical(2, bits, channel_difference(bits, data), 44100));
        }
    }
}

TEST(Converters, TheSamePathForInputAndOutputIsReplacedByItsConversion)
{
    scratch_dir dir;
    const std::string data = random_bytes(1000, 6);
    for (const auto& program : converters) {
        write_file(dir / "song.wav", riff(chunk("LIST", "INFO") + pcm_fmt(2, 16) + chunk("data", data)));
        const auto result = convert(program, dir, {"song.wav", "song.wav"});
        EXPECT_EQ(result.status, 0) << program.name;
        EXPECT_EQ(read_file(dir / "song.wav"), canonical(2, 16, channel_difference(16, data)));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// The two threads' parts together are exactly voicecut_vec's blocks, whatever
// the split: below one block per thread, around block edges, with an
// incomplete last frame, and with parts long enough for each thread to walk
// whole pairs of chunks and a remainder behind them.
TEST(Converters, TheTwoThreadOutputEqualsTheOneThreadOutput)
{
    scratch_dir dir;
    std::vector<std::size_t> frame_counts;
    for (std::size_t frames = 1; frames <= 40; ++frames) {
        frame_counts.push_back(frames);
    }
    for (std::size_t frames : {63, 64, 65, 100, 127, 128, 129, 1000, 4099, 600001}) {
        frame_counts.push_back(frames);
    }
    for (std::uint16_t bits : {8, 16}) {
        const std::size_t frame = bits / 4;
        for (std::size_t frames : frame_counts) {
            for (std::size_t extra : {std::size_t{0}, frame - 1}) {
                SCOPED_TRACE(std::to_string(bits) + "-bit, " + std::to_string(frames) + " frames + " +
                             std::to_string(extra) + " bytes");
                const std::string data = random_bytes(frames * frame + extra, static_cast<unsigned>(frames));
                write_file(dir / "in.wav", canonical(2, bits, data));
                ASSERT_EQ(convert(converters[0], dir, {"in.wav", "one.wav"}).status, 0);
                ASSERT_EQ(convert(converters[1], dir, {"in.wav", "two.wav"}).status, 0);
                const std::string one = read_file(dir / "one.wav");
                EXPECT_EQ(one, canonical(2, bits, channel_difference(bits, data)));
                EXPECT_EQ(read_file(dir / "two.wav"), one);
            }
        }
    }
}

TEST(Converters, TheTwoThreadConverterWorksOnOneProcessor)
{
    scratch_dir dir;
    const std::string data = random_bytes(20000, 9);
    write_file(dir / "in.wav", canonical(2, 16, data));
    harness::run_options options;
    options.args = {"in.wav", "out.wav"};
    options.working_dir = dir.path().string();
    options.cpus = std::vector<int>{harness::one_cpu()};
    const auto result = harness::run_program("voicecut_vec_duo", options);
    EXPECT_EQ(result.status, 0);
    expect_timing_then(converters[1], result.out, success_line("in.wav", "out.wav"));
    EXPECT_EQ(read_file(dir / "out.wav"), canonical(2, 16, channel_difference(16, data)));
}

// With a stack size too large for the address space left, no thread can be
// created: the main thread then converts the front part itself.
TEST(Converters, TheTwoThreadConverterConvertsEverythingWhenNoThreadStarts)
{
    if (std::getenv("COLLECTION_LAUNCHER") != nullptr && *std::getenv("COLLECTION_LAUNCHER") != '\0') {
        GTEST_SKIP() << "the limits are set for the program itself, not for a launcher";
    }
    if (harness::sanitizer_build) {
        GTEST_SKIP() << "a sanitizer's runtime cannot start in so little address space";
    }
    scratch_dir dir;
    for (std::uint16_t bits : {8, 16}) {
        const std::string data = random_bytes(4096, bits);
        write_file(dir / "in.wav", canonical(2, bits, data));
        // Status 77 when the shell may not set the limits here.
        const std::string command = "cd '" + dir.path().string() +
                                    "' && { ulimit -s 1048576 && ulimit -v 600000; } 2>/dev/null || exit 77; '" +
                                    harness::program_path("voicecut_vec_duo") +
                                    "' in.wav out.wav >stdout.txt 2>stderr.txt";
        const int status = std::system(command.c_str());
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            GTEST_SKIP() << "no room to set the stack and address-space limits";
        }
        EXPECT_EQ(status, 0) << bits << "-bit";
        EXPECT_EQ(read_file(dir / "out.wav"), canonical(2, bits, channel_difference(bits, data)));
        EXPECT_EQ(read_file(dir / "stderr.txt"), "");
    }
}

}  // namespace
