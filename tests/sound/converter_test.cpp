/*
 * Runs the two converter programs as child processes in scratch directories and compares their
 * output, status and files with what the helpers in wav_files compute. A test writes its input
 * files, calls convert() with names relative to the directory, and checks the printed text through
 * expect_timing_then() and the saved bytes through canonical() and channel_difference(). The
 * parameterised suites run both programs through failing runs, special targets and both sample
 * widths. The tests behind them compare the programs with each other and put the two-thread one
 * under tight processor and memory limits.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "platform/files.h"
#include "runs.h"
#include "sanitizer_check.h"
#include "scratch.h"
#include "text.h"
#include "wav_files.h"
#include "wine.h"

namespace {

namespace fs = std::filesystem;
using namespace wav_files;
using harness::PrintTo;
using harness::read_file;
using harness::scratch_dir;
using harness::write_file;
using testing::HasSubstr;

// Has to stay above failure_cases, which copies it: objects in one source file are initialised in
// the order they are defined.
const std::string usage = "ステレオ WAV ファイルの左右チャンネルを入れ替えます.\n"
                          "引数に <入力ファイル名> <出力ファイル名> を指定してください.\n\n";

struct converter {
    const char* name;
    const char* label;    // the timing label, printed without a line break
    const char* counter;  // the count line up to its number
};

// The order counts: the tests further down use row 0 as the one-thread converter and row 1 as the
// two-thread one.
const converter converters[] = {
    {"voicecut_vec", " SIMD mode, ", " Simd mode counter= "},
    {"voicecut_vec_duo", " Thread & Simd, ", " counter= "},
};

// The child starts inside the scratch directory, so the short names in args find the test's files
// and appear unchanged in the messages that are compared.
runner::run_result convert(const converter& program, const scratch_dir& dir, std::vector<std::string> args)
{
    runner::run_options options;
    options.args = std::move(args);
    options.working_dir = dir.path().string();
    return harness::run_program(program.name, options);
}

// The timing label and count line (any count), then `rest`.
void expect_timing_then(const converter& program, const std::string& out, const std::string& rest)
{
    const std::string head = std::string(program.label) + program.counter;
    // A failed ASSERT leaves only this helper; the calling test goes on with its other checks.
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    std::size_t at = head.size();
    const std::size_t digits_start = at;
    // The cast is needed because the bytes of the Japanese text can be negative as char, which
    // isdigit does not accept.
    while (at < out.size() && std::isdigit(static_cast<unsigned char>(out[at]))) {
        ++at;
    }
    // The loop also stops at once when no digit follows the label, so an empty number has to be
    // ruled out here.
    EXPECT_GT(at, digits_start) << out;
    EXPECT_EQ(out.substr(at), "\n" + rest);
}

// Every entry of the directory with what it holds: a file's bytes, a link's
// target, or a mark for a directory.
std::map<std::string, std::string> contents_of(const fs::path& dir)
{
    // The map sorts by name, so two snapshots compare equal whatever order the directory is listed
    // in.
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Links are tested first because is_directory() and read_file() would follow them, and the
        // two links of the failure test point at each other and lead nowhere.
        if (entry.is_symlink()) {
            contents[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            contents[name] = "directory";
        } else {
            contents[name] = read_file(entry.path());
        }
    }
    return contents;
}

std::string success_line(const std::string& input, const std::string& output)
{
    return "\n[" + input + "] を [" + output + "] へ変換しました.\n";
}

// Every way a run can fail before or at the save: the message, the status,
// and the target of the save (and everything else in the directory) as it
// was before the run.
struct failure_case {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique among the rows.
    const char* name;
    std::vector<std::string> args;
    std::string out;  // after the timing lines when `timed`
    // Separates the two stages of failure: with false the run ended before converting and out is
    // the whole standard output, with true it failed at the save.
    bool timed;       // the conversion ran, so its timing was printed
    std::string err;
};

std::string read_failure(const std::string& input)
{
    return "\n\n[" + input + "] の読み込み失敗!!!\n\n";
}

std::string write_failure(const std::string& output)
{
    return "\n\n[" + output + "] の書き込み失敗!!!\n\n";
}

// The mono row is the one whose message is expected on standard output, with standard error empty.
// The last three rows have a good input and fail at the target alone, which is why they are timed.
const failure_case failure_cases[] = {
    {"no_arguments", {}, "", false, usage},
    {"one_argument", {"in.wav"}, "", false, usage},
    {"three_arguments", {"in.wav", "out.wav", "extra"}, "", false, usage},
    {"missing_input", {"missing.wav", "out.wav"}, "", false, read_failure("missing.wav")},
    {"input_24_bit", {"24bit.wav", "out.wav"}, "", false, read_failure("24bit.wav")},
    {"input_without_data", {"nodata.wav", "out.wav"}, "", false, read_failure("nodata.wav")},
    {"input_with_block_align_0", {"badalign.wav", "out.wav"}, "", false, read_failure("badalign.wav")},
    {"input_cut_short", {"short.wav", "out.wav"}, "", false, read_failure("short.wav")},
    {"mono_input", {"mono.wav", "out.wav"}, "\n入力ファイルはステレオでなければなりません.\n", false, ""},
    {"output_in_a_missing_directory", {"in.wav", "missing/out.wav"}, "", true, write_failure("missing/out.wav")},
    {"output_is_a_directory", {"in.wav", "folder"}, "", true, write_failure("folder")},
    {"output_is_a_loop_of_links", {"in.wav", "loop_a.wav"}, "", true, write_failure("loop_a.wav")},
};

// Combines each program with each row of failure_cases, 2 * 12 = 24 tests.
class ConverterFailures : public testing::TestWithParam<std::tuple<converter, failure_case>> {};

// Every test gets the full set of input files, though its arguments name at most a few of them, so
// one snapshot shows whether a run touched, removed or added anything in the directory.
TEST_P(ConverterFailures, PrintOneMessageAndLeaveTheFilesAsTheyWere)
{
    const auto& [program, test] = GetParam();
    scratch_dir dir;
    write_file(dir / "in.wav", canonical(2, 16, random_bytes(64, 5)));
    // Text instead of a recording, so that any write to an existing target shows up in the
    // comparison.
    write_file(dir / "out.wav", "the user's recording");
    write_file(dir / "24bit.wav", canonical(2, 24, random_bytes(60, 1)));
    // Has a format chunk and no data chunk behind it.
    write_file(dir / "nodata.wav", riff(pcm_fmt(2, 16)));
    write_file(dir / "badalign.wav", riff(fmt_chunk(1, 2, 8000, 0, 0, 16) + chunk("data", random_bytes(64, 2))));
    // The data chunk announces 1000 bytes but only 64 follow.
    write_file(dir / "short.wav", riff(pcm_fmt(2, 8) + chunk_sized("data", 1000, random_bytes(64, 3))));
    write_file(dir / "mono.wav", canonical(1, 16, random_bytes(64, 4)));
    fs::create_directory(dir / "folder");
    // Each link names the other, so opening either one fails for want of a real file at the end.
    fs::create_symlink("loop_b.wav", dir / "loop_a.wav");
    fs::create_symlink("loop_a.wav", dir / "loop_b.wav");
    // Taken after the last fixture is made and before the program starts; files created later
    // would count as a change.
    const auto before = contents_of(dir.path());

    const auto result = convert(program, dir, test.args);
    if (test.timed) {
        expect_timing_then(program, result.out, test.out);
    } else {
        EXPECT_EQ(result.out, test.out);
    }
    EXPECT_EQ(result.err, test.err);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(contents_of(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Converters, ConverterFailures,
                         testing::Combine(testing::ValuesIn(converters), testing::ValuesIn(failure_cases)),
                         harness::row_and_program);

// A FIFO and a pipe have no position and cannot be replaced: they receive
// the file directly, exactly the bytes a file would get.
class ConverterTargets : public testing::TestWithParam<converter> {};

TEST_P(ConverterTargets, AFifoReceivesExactlyTheFile)
{
    SKIP_UNDER_WINE("a Unix FIFO is not a file the Windows programs can name");
    const converter& program = GetParam();
    scratch_dir dir;
    write_file(dir / "in.wav", canonical(2, 16, random_bytes(300000, 11)));
    // An ordinary save by the same program gives the reference that the FIFO's bytes are compared
    // with.
    ASSERT_EQ(convert(program, dir, {"in.wav", "file.wav"}).status, 0);
    ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO waits for the other end, and 300000 bytes are more than a pipe usually holds,
    // so the reading has to go on beside the program. No ASSERT may stand between here and join():
    // leaving the test with a joinable thread would end the whole test process.
    std::thread reader([&] { received = read_file(dir / "out.fifo"); });
    const auto result = convert(program, dir, {"in.wav", "out.fifo"});
    // Should the program never open the FIFO, the reader is let go here.
    const int release = open((dir / "out.fifo").c_str(), O_WRONLY | O_NONBLOCK);
    // A non-blocking open for writing fails when nobody has the FIFO open for reading, which is
    // the normal case once the reader is done. If the reader still waits, the open succeeds and
    // the close gives it an end of file.
    if (release >= 0) {
        close(release);
    }
    // received is written by the other thread and may be read only after this.
    reader.join();
    EXPECT_EQ(result.status, 0);
    expect_timing_then(program, result.out, success_line("in.wav", "out.fifo"));
    EXPECT_EQ(received, read_file(dir / "file.wav"));
    // A save that replaced the target by renaming would have left a regular file here.
    EXPECT_TRUE(fs::is_fifo(dir / "out.fifo"));
}

TEST_P(ConverterTargets, StandardOutputInAPipeReceivesTheFile)
{
    SKIP_UNDER_WINE("/dev/stdout is no path of Windows");
    const converter& program = GetParam();
    scratch_dir dir;
    const std::string data = random_bytes(4000, 12);
    write_file(dir / "in.wav", canonical(2, 16, data));
    runner::run_options options;
    options.args = {"in.wav", "/dev/stdout"};
    options.working_dir = dir.path().string();
    // The output mixes WAV bytes with text, and any conversion of the text would also change the
    // samples.
    options.raw = true;
    const auto result = harness::run_program(program.name, options);
    EXPECT_EQ(result.status, 0);
    const std::string wav = canonical(2, 16, channel_difference(16, data));
    const auto at = result.out.find(wav);
    // The file is searched for, not expected at the start, since other text may come before it.
    // Without a match the offset used below would mean nothing, so the test stops.
    ASSERT_NE(at, std::string::npos);
    // The file's bytes stay as they are; the texts after them come in the build's code page.
    EXPECT_THAT(runner::normalise(result.out.substr(at + wav.size())),
                HasSubstr(success_line("in.wav", "/dev/stdout")));
}

// A process number no system gives out at the moment: above Linux's
// highest, and none that Windows (or Wine) has handed out.
constexpr unsigned long no_process = 999999999;

TEST_P(ConverterTargets, ASaveRemovesWhatAnEndedRunLeftBesideTheTarget)
{
    const converter& program = GetParam();
    scratch_dir dir;
    write_file(dir / "in.wav", canonical(2, 16, random_bytes(400, 13)));
    write_file(dir / "out.wav", "the user's recording");
    // Builds the name with the program's own naming function, so the test follows if the pattern
    // changes.
    const fs::path left = dir / platform::unfinished_name("out.wav", no_process, 0);
    write_file(left, "half a recording");
    const auto result = convert(program, dir, {"in.wav", "out.wav"});
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(fs::exists(left));
    // Just in.wav and out.wav: the old leftover is gone and this run has left none of its own.
    EXPECT_EQ(contents_of(dir.path()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Converters, ConverterTargets, testing::ValuesIn(converters), harness::row_name);

class ConverterWidths : public testing::TestWithParam<std::tuple<converter, std::uint16_t>> {};

TEST_P(ConverterWidths, WriteTheChannelDifference)
{
    const auto& [program, bits] = GetParam();
    scratch_dir dir;
    // The length differs by width: 4008 bytes are 2004 frames at 8 bits, 4016 bytes are 1004
    // frames at 16 bits.
    const std::string data = random_bytes(4000 + bits, bits);
    write_file(dir / "in.wav", canonical(2, bits, data, 44100));
    const auto result = convert(program, dir, {"in.wav", "out.wav"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    expect_timing_then(program, result.out, success_line("in.wav", "out.wav"));
    // The sample rate given to the input is expected again in the output's header.
    EXPECT_EQ(read_file(dir / "out.wav"), canonical(2, bits, channel_difference(bits, data), 44100));
}

INSTANTIATE_TEST_SUITE_P(Converters, ConverterWidths,
                         testing::Combine(testing::ValuesIn(converters), testing::Values<std::uint16_t>(8, 16)),
                         [](const testing::TestParamInfo<ConverterWidths::ParamType>& info) {
                             // Gives names such as voicecut_vec_8_bit, which gtest needs to be
                             // unique and free of spaces and dashes.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "_bit";
                         });

TEST(Converters, TheSamePathForInputAndOutputIsReplacedByItsConversion)
{
    scratch_dir dir;
    const std::string data = random_bytes(1000, 6);
    for (const auto& program : converters) {
        // Written afresh for each program, because the run before has replaced it. The LIST chunk
        // stands before the format chunk; the reader has to step over it, and the canonical output
        // no longer has it.
        write_file(dir / "song.wav", riff(chunk("LIST", "INFO") + pcm_fmt(2, 16) + chunk("data", data)));
        const auto result = convert(program, dir, {"song.wav", "song.wav"});
        EXPECT_EQ(result.status, 0) << program.name;
        EXPECT_EQ(read_file(dir / "song.wav"), canonical(2, 16, channel_difference(16, data)));
        // One entry means that no temporary file is left beside the song.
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
        // Two channels of bits / 8 bytes each: 2 bytes at 8 bits, 4 at 16 bits.
        const std::size_t frame = bits / 4;
        for (std::size_t frames : frame_counts) {
            // Each count runs once with whole frames and once with a last frame that lacks a
            // single byte.
            for (std::size_t extra : {std::size_t{0}, frame - 1}) {
                SCOPED_TRACE(std::to_string(bits) + "-bit, " + std::to_string(frames) + " frames + " +
                             std::to_string(extra) + " bytes");
                const std::string data = random_bytes(frames * frame + extra, static_cast<unsigned>(frames));
                write_file(dir / "in.wav", canonical(2, bits, data));
                // ASSERT rather than EXPECT, because after a failed run the file of the round
                // before would still be there and be compared instead.
                ASSERT_EQ(convert(converters[0], dir, {"in.wav", "one.wav"}).status, 0);
                ASSERT_EQ(convert(converters[1], dir, {"in.wav", "two.wav"}).status, 0);
                const std::string one = read_file(dir / "one.wav");
                // Checked against the formula as well, since two equal outputs could both be
                // wrong.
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
    runner::run_options options;
    options.args = {"in.wav", "out.wav"};
    options.working_dir = dir.path().string();
    // Both threads have to share a single processor, so neither can count on the other running at
    // the same moment.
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
    // Set but empty counts as no launcher.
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
        const std::string command =
            "cd '" + dir.path().string() + "' && { ulimit -s 1048576 && ulimit -v 600000; } 2>/dev/null || exit 77; '" +
            runner::program_path("voicecut_vec_duo") + "' in.wav out.wav >stdout.txt 2>stderr.txt";
        // The shell's ulimit counts in units of 1024 bytes: a stack of 1048576 is 1 GiB, while the
        // address space is held to about 586 MiB. On Linux a new thread's default stack takes its
        // size from that limit, so it cannot be mapped. The limits hold for this shell and its
        // child, not for the test itself.
        const int status = std::system(command.c_str());
        // system() returns a wait status, not the exit code, so it has to be unpacked before the
        // comparison with 77.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            GTEST_SKIP() << "no room to set the stack and address-space limits";
        }
        EXPECT_EQ(status, 0) << bits << "-bit";
        EXPECT_EQ(read_file(dir / "out.wav"), canonical(2, bits, channel_difference(bits, data)));
        // Falling back to one thread must not print any message.
        EXPECT_EQ(read_file(dir / "stderr.txt"), "");
    }
}

}  // namespace
