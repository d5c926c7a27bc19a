/*
 * Loads WAV files built in memory through wav_container and checks the returned code, the sample
 * buffer, the kept path names and the bytes save_wav writes back. The table rows feed
 * parameterised tests: a row's file goes to disk in a scratch directory, is loaded into a fresh
 * container and is compared with what the row expects. The other tests set up conditions a file's
 * content cannot, such as a refused allocation, a full disk, or a link or device as the target.
 * Those that lower a process-wide limit put it back before they check results, so that neither
 * gtest's reports nor later tests run under it.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "program_run.h"
#include "sanitizer_check.h"
#include "scratch.h"
#include "text.h"
#include "wav_container.h"
#include "wav_files.h"

namespace {

namespace fs = std::filesystem;
using namespace wav_files;
using harness::PrintTo;
using harness::read_file;
using harness::scratch_dir;
using harness::write_file;

struct load_case {
    const char* name;
    std::string file;
    // As the rows show: -2 for a file under 12 bytes, -3 for the form type, -4 for the RIFF
    // identifier, -5 for a short fmt block, -7 for missing, empty or short data, -8 for no fmt or
    // a tag other than PCM, -9 for sizes that do not fit. With neither chunk present the answer is
    // -8, so a missing fmt is judged before missing data.
    int code;
    std::string saved;  // what save_wav writes after a successful load
};

// The rows put the chunks together by hand, so a header can contradict what follows it. A refused
// row leaves the saved text empty, as the test returns before it would save.
std::vector<load_case> load_cases()
{
    const std::string d8 = random_bytes(32, 1);
    const std::string d16 = random_bytes(40, 2);
    // Differs from d8 in length and content, so a load that kept the first of two data chunks
    // would show in the saved file.
    const std::string other = random_bytes(18, 3);
    const std::string fmt8 = pcm_fmt(2, 8);
    const std::string fmt16 = pcm_fmt(2, 16);
    const std::string data8 = chunk("data", d8);
    const std::string data16 = chunk("data", d16);
    // The expected output for differently built inputs: extra chunks, a longer fmt block or a
    // wrong byte rate must all come out as this one plain file. The saved header is therefore
    // rebuilt from the format and not copied from the input.
    const std::string stereo8 = canonical(2, 8, d8);
    const std::string stereo16 = canonical(2, 16, d16);
    return {
        {"empty file", "", -2, ""},
        {"11 bytes", riff("").substr(0, 11), -2, ""},
        {"12-byte file: no chunk, so no fmt", riff(""), -8, ""},
        {"form type not WAVE", "RIFF" + le32(4) + "WAVX", -3, ""},
        {"not RIFF", "RIFX" + le32(4) + "WAVE" + fmt8 + data8, -4, ""},
        {"neither: the form type is tested first", "RIFX" + le32(4) + "AVI ", -3, ""},
        {"fmt cut short", riff(chunk_sized("fmt ", 16, format_block(1, 2, 8000, 16000, 2, 8).substr(0, 10))), -5, ""},
        {"fmt of 18 bytes", riff(fmt_chunk(1, 2, 8000, 16000, 2, 8, 2) + data8), 0, stereo8},
        // The next header lies 12 bytes behind the fmt header: nBlockAlign and
        // wBitsPerSample as its identifier, then a size of 0, then the data.
        {"fmt declaring 12 bytes: the walk goes back inside the block",
         riff(chunk_sized("fmt ", 12, format_block(1, 2, 8000, 16000, 2, 8)) + le32(0) + data8), 0, stereo8},
        {"fmt of 40 bytes, extensible tag", riff(fmt_chunk(0xFFFE, 2, 8000, 32000, 4, 16, 24) + data16), -8, ""},
        {"list and fact chunks around the data",
         riff(chunk("LIST", "INFOISFT" + le32(4) + "tool") + fmt16 + chunk("fact", le32(10)) + data16 +
              chunk("LIST", "INFO")),
         0, stereo16},
        {"odd chunk, next header right behind it", riff(chunk("junk", "abc") + fmt8 + data8), 0, stereo8},
        {"odd chunk with a pad byte: no pad is assumed", riff(chunk("junk", "abc") + '\0' + fmt8 + data8), -8, ""},
        {"outer size ignored", "RIFF" + le32(4) + "WAVE" + fmt8 + data8, 0, stereo8},
        {"identifiers are case sensitive", riff(chunk("FMT ", format_block(1, 2, 8000, 16000, 2, 8)) + data8), -8, ""},
        {"data before fmt", riff(data16 + fmt16), 0, stereo16},
        {"data longer than the file", riff(fmt8 + chunk_sized("data", 100, d8)), -7, ""},
        {"data size near 4 GiB, no wrap of the buffer size", riff(fmt8 + chunk_sized("data", 0xFFFFFFFF, d8)), -7, ""},
        {"empty data", riff(fmt8 + chunk("data", "")), -7, ""},
        {"no data chunk", riff(fmt16), -7, ""},
        {"no fmt chunk", riff(data8), -8, ""},
        {"24-bit", riff(pcm_fmt(2, 24) + chunk("data", random_bytes(36, 4))), -9, ""},
        {"mono loads (check_format refuses it)", riff(pcm_fmt(1, 16) + data16), 0, canonical(1, 16, d16)},
        {"wrong nAvgBytesPerSec is recomputed", riff(fmt_chunk(1, 2, 8000, 12345, 4, 16) + data16), 0, stereo16},
        {"nBlockAlign above a frame is recomputed", riff(fmt_chunk(1, 2, 8000, 64000, 8, 16) + data16), 0, stereo16},
        {"nBlockAlign 0", riff(fmt_chunk(1, 2, 8000, 32000, 0, 16) + data16), -9, ""},
        {"nBlockAlign below a frame", riff(fmt_chunk(1, 2, 8000, 16000, 2, 16) + data16), -9, ""},
        {"a second fmt replaces the first", riff(pcm_fmt(1, 16, 44100) + pcm_fmt(2, 8) + data8), 0, stereo8},
        {"a second data replaces the first", riff(fmt8 + chunk("data", other) + data8), 0, stereo8},
        {"a chunk size near 4 GiB ends the walk", riff(fmt8 + data8 + chunk_sized("junk", 0xFFFFFFF0, "abcd")), 0,
         stereo8},
        {"a data chunk at an odd offset", riff(fmt8 + chunk("junk", "a") + data8), 0, stereo8},
    };
}

// Writes `file` as in.wav in `dir` and loads it; load_wav's code.
int load_from(const scratch_dir& dir, const std::string& file, wav_container& wave)
{
    // The name is fixed, so a second call with the same directory overwrites the first file.
    write_file(dir / "in.wav", file);
    return wave.load_wav((dir / "in.wav").c_str());
}

class LoadCases : public testing::TestWithParam<load_case> {};

// One path serves both outcomes: a refused file ends after the check of the input name, a loaded
// one goes on to be saved and compared byte for byte.
TEST_P(LoadCases, LoadsOrRefusesTheCraftedFile)
{
    const load_case& test = GetParam();
    scratch_dir dir;
    const fs::path input = dir / "in.wav";
    const fs::path output = dir / "out.wav";
    write_file(input, test.file);
    wav_container wave;
    // Fatal on a mismatch, because the branch below is chosen by the expected code and would
    // otherwise judge a container in the wrong state.
    ASSERT_EQ(wave.load_wav(input.c_str()), test.code);
    if (test.code != 0) {
        // The container is new, so this shows that a refused load does not record the name it was
        // given.
        EXPECT_STREQ(wave.input_path(), "");
        return;
    }
    EXPECT_STREQ(wave.input_path(), input.c_str());
    ASSERT_EQ(wave.save_wav(output.c_str()), 0);
    EXPECT_STREQ(wave.output_path(), output.c_str());
    // Compares the whole file, header included, so a wrong size or rate field fails here just as a
    // wrong sample does.
    EXPECT_EQ(read_file(output), test.saved);
}

INSTANTIATE_TEST_SUITE_P(WavContainer, LoadCases, testing::ValuesIn(load_cases()), harness::row_name);

// A buffer that was read stays after -5, -8 and -9; after -6 and -7 none is
// left, also when an earlier "data" chunk had been read whole.
struct buffer_case {
    const char* name;
    std::string file;
    int code;
    bool buffer;
};

// In each row a first data chunk of 32 bytes is read whole before the load fails for another
// reason. Only the last row starts a second read, which promises 64 bytes and finds 3, and there
// the earlier buffer must be gone as well.
std::vector<buffer_case> buffer_cases()
{
    const std::string data = chunk("data", random_bytes(32, 8));
    return {
        {"fmt cut short behind the data", riff(pcm_fmt(2, 8) + data + "fmt " + le32(16) + "abc"), -5, true},
        {"no fmt chunk", riff(data), -8, true},
        {"24-bit", riff(pcm_fmt(2, 24) + data), -9, true},
        {"a second data chunk cut short", riff(pcm_fmt(2, 8) + data + chunk_sized("data", 64, "abc")), -7, false},
    };
}

class BufferCases : public testing::TestWithParam<buffer_case> {};

TEST_P(BufferCases, KeepAReadBufferOnlyAfterAWholeRead)
{
    const buffer_case& test = GetParam();
    scratch_dir dir;
    wav_container wave;
    ASSERT_EQ(load_from(dir, test.file, wave), test.code);
    // Only the presence of the buffer is compared; its content after a refused load is not looked
    // at.
    EXPECT_EQ(wave.sample_data() != nullptr, test.buffer);
}

INSTANTIATE_TEST_SUITE_P(WavContainer, BufferCases, testing::ValuesIn(buffer_cases()), harness::row_name);

// With the address space held to what the process has and 256 MiB more, a
// buffer for a "data" chunk of nearly 4 GiB cannot be had.
TEST(WavContainer, ABufferThatCannotBeAllocatedIsRefused)
{
    scratch_dir dir;
    // The chunk declares 4294967280 bytes but 64 follow. Expecting -6 and not -7 also fixes the
    // order: the buffer is requested before the missing bytes are noticed.
    write_file(dir / "in.wav", riff(pcm_fmt(2, 16) + chunk_sized("data", 0xFFFFFFF0, random_bytes(64, 9))));
    std::size_t pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    // The first number in statm is the total size of the address space, counted in pages.
    ASSERT_EQ(std::fscanf(statm, "%zu", &pages), 1);
    std::fclose(statm);

    if (harness::sanitizer_build) {
        GTEST_SKIP() << "a sanitizer's allocator reports the failed allocation instead of returning null";
    }
    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    // Only the soft limit is lowered in this copy. The hard limit stays, which is what lets an
    // unprivileged process raise the soft limit again afterwards.
    rlimit small = before;
    // With 2000 pages of 4096 bytes this gives 8192000 + 268435456 = 276627456 bytes, enough for
    // ordinary work but far below the size the chunk asks for.
    small.rlim_cur = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + (std::size_t{256} << 20);
    // If the present limit is lower than the computed one, setting the new value would raise it
    // instead of lowering it.
    if (before.rlim_cur != RLIM_INFINITY && before.rlim_cur < small.rlim_cur) {
        GTEST_SKIP() << "the address space is already limited";
    }
    // Without the limit in force the allocation could succeed, and the load would then end with -7
    // for the short data.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &small), 0);
    wav_container wave;
    const int code = wave.load_wav((dir / "in.wav").c_str());
    // Restored before the expectations, since the limit covers the whole process and a failure
    // report needs memory too.
    setrlimit(RLIMIT_AS, &before);

    EXPECT_EQ(code, -6);
    EXPECT_EQ(wave.sample_data(), nullptr);
    EXPECT_STREQ(wave.input_path(), "");
}

// The texts of the three tests, each on its stream; load_wav refuses what
// fails the first and the third, yet leaves the fields it read.
struct format_case {
    const char* name;
    std::string file;
    // Both texts empty stand for a format that is accepted.
    std::string out;
    std::string err;
};

// The first row has 32-bit samples as well as a tag other than PCM, yet expects only the PCM text,
// so the check stops at the first test that fails. The other refused rows fail a single test each.
std::vector<format_case> format_cases()
{
    return {
        {"not PCM", riff(fmt_chunk(3, 2, 8000, 64000, 8, 32) + chunk("data", random_bytes(16, 10))), "",
         "\nこのプログラムは無圧縮PCMのみを対象とします.\n"},
        {"mono", canonical(1, 8, random_bytes(16, 11)), "\n入力ファイルはステレオでなければなりません.\n", ""},
        {"24-bit", canonical(2, 24, random_bytes(18, 12)), "",
         "\nこのプログラムは8/16ビットサンプリングされたものを対象とします\n"},
        {"stereo 16-bit", canonical(2, 16, random_bytes(16, 13)), "", ""},
    };
}

class FormatCases : public testing::TestWithParam<format_case> {};

TEST_P(FormatCases, CheckFormatPrintsWhyItRefuses)
{
    const format_case& test = GetParam();
    scratch_dir dir;
    wav_container wave;
    // The code is left unchecked on purpose: some rows are refused by load_wav, and check_format
    // is then asked about the fields that were read before the refusal.
    load_from(dir, test.file, wave);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool accepted = wave.check_format();
    // Both captures end here, before the expectations, so that a failure message reaches the real
    // streams.
    const std::string err = runner::normalise(testing::internal::GetCapturedStderr());
    const std::string out = runner::normalise(testing::internal::GetCapturedStdout());
    EXPECT_EQ(accepted, test.out.empty() && test.err.empty());
    EXPECT_EQ(out, test.out);
    EXPECT_EQ(err, test.err);
}

INSTANTIATE_TEST_SUITE_P(WavContainer, FormatCases, testing::ValuesIn(format_cases()), harness::row_name);

TEST(WavContainer, MissingFileCannotBeOpened)
{
    scratch_dir dir;
    wav_container wave;
    EXPECT_EQ(wave.load_wav((dir / "missing.wav").c_str()), -1);
    EXPECT_EQ(wave.sample_data(), nullptr);
    EXPECT_EQ(wave.frame_count(), 0u);
}

// Runs through each data size from 1 to 48 bytes, which covers three full cycles of the 16-byte
// block, with sizes just below, on and just above a boundary.
TEST(WavContainer, BufferIsAlignedWithZeroedSlackOfTwoToThreeBlocks)
{
    scratch_dir dir;
    for (std::size_t size = 1; size <= 48; ++size) {
        SCOPED_TRACE(size);
        const std::string data = random_bytes(size, static_cast<unsigned>(size));
        write_file(dir / "in.wav", canonical(2, 8, data));
        wav_container wave;
        ASSERT_EQ(wave.load_wav((dir / "in.wav").c_str()), 0);
        const std::uint8_t* samples = wave.sample_data();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(samples) % 16, 0u);
        // An 8-bit stereo frame takes 2 bytes and an incomplete one is not counted: 7 bytes give 3
        // frames, and 1 byte loads with 0 frames.
        EXPECT_EQ(wave.frame_count(), size / 2);
        EXPECT_EQ(std::memcmp(samples, data.data(), size), 0);
        // The end of the zeroed area: size 15 gives 48, a slack of 33 bytes, and size 16 gives 64,
        // a slack of 48. The loop below reads up to there, so the buffer has to be at least this
        // long.
        const std::size_t end = (size / 16 + 3) * 16;
        for (std::size_t at = size; at < end; ++at) {
            ASSERT_EQ(samples[at], 0) << "slack byte " << at;
        }
    }
}

// A path of exactly `length` bytes inside `dir`, its directories made.
std::string path_of_length(const fs::path& dir, std::size_t length)
{
    std::string path = dir.string();
    // Keeps each path component under the usual limit of 255 bytes. A round adds 151 bytes and
    // leaves at least 50, so the file name ends up with at most 199. For a directory of 20 bytes
    // and a length of 259, one round leads to 171, and a slash with 87 letters fills the rest. The
    // directory must be shorter than the wanted length, because the subtraction is unsigned.
    while (length - path.size() > 200) {
        path += "/" + std::string(150, 'd');
        // A later call for another length meets the same directories; create_directory accepts one
        // that exists already.
        fs::create_directory(path);
    }
    return path + "/" + std::string(length - path.size() - 1, 'f');
}

// Tests both sides of each limit: 259 bytes pass and 260 fail for the input, 251 pass and 252 fail
// for the output.
TEST(WavContainer, PathsMustFitTheNameFields)
{
    scratch_dir dir;
    const std::string file = canonical(2, 16, random_bytes(16, 5));
    const std::string longest_input = path_of_length(dir.path(), 259);
    const std::string too_long_input = path_of_length(dir.path(), 260);
    write_file(longest_input, file);
    // The file does exist under the long name, so the -1 below comes from the length and not from
    // a missing file.
    write_file(too_long_input, file);

    wav_container wave;
    EXPECT_EQ(wave.load_wav(too_long_input.c_str()), -1);
    // The same container is used again, which shows that a refused path does not spoil the next
    // load.
    ASSERT_EQ(wave.load_wav(longest_input.c_str()), 0);
    EXPECT_EQ(wave.input_path(), longest_input);

    const std::string longest_output = path_of_length(dir.path(), 251);
    const std::string too_long_output = path_of_length(dir.path(), 252);
    EXPECT_EQ(wave.save_wav(too_long_output.c_str()), -1);
    EXPECT_FALSE(fs::exists(too_long_output));
    EXPECT_STREQ(wave.output_path(), "");
    ASSERT_EQ(wave.save_wav(longest_output.c_str()), 0);
    EXPECT_EQ(wave.output_path(), longest_output);
    EXPECT_EQ(read_file(longest_output), file);
}

// A loaded container with `size` bytes of 16-bit stereo data.
struct loaded {
    // EXPECT is used because gtest's ASSERT macros return from the function and cannot stand in a
    // constructor.
    explicit loaded(const fs::path& dir, std::size_t size = 4000) : file(canonical(2, 16, random_bytes(size, 6)))
    {
        write_file(dir / "source.wav", file);
        EXPECT_EQ(wave.load_wav((dir / "source.wav").c_str()), 0);
        // The samples are in memory by now. Removing the source leaves the directory empty, which
        // the count of files after a failed save relies on.
        fs::remove(dir / "source.wav");
    }
    std::string file;
    wav_container wave;
};

TEST(WavContainer, FailedSaveLeavesTheTargetAsItWas)
{
    scratch_dir dir;
    loaded source(dir.path());
    const fs::path target = dir / "keep.wav";
    write_file(target, "the user's recording");

    // A disk that fills up during the data: the file size limit stands in for it.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending the
    // test process.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // Less than the 4000 data bytes of the loaded container, so the save must break off before its
    // end.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const int code = source.wave.save_wav(target.c_str());
    // The limit holds for any file the process writes, a redirected test log included, so it is
    // lifted before anything is reported.
    setrlimit(RLIMIT_FSIZE, &before);

    EXPECT_EQ(code, -3);
    EXPECT_STREQ(source.wave.output_path(), "");
    EXPECT_EQ(read_file(target), "the user's recording");
    // Only keep.wav may remain; a partly written file under another name would raise the count to
    // 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "the new file was left behind";
}

TEST(WavContainer, SaveReplacesAFileKeepingItsPermissionBits)
{
    scratch_dir dir;
    loaded source(dir.path());
    const fs::path target = dir / "kept.wav";
    write_file(target, "old");
    // 0640 differs from the 0644 a new file gets under the common umask of 022, so bits that were
    // not carried over would be noticed.
    chmod(target.c_str(), 0640);
    ASSERT_EQ(source.wave.save_wav(target.c_str()), 0);
    EXPECT_EQ(read_file(target), source.file);
    struct stat info {};
    stat(target.c_str(), &info);
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file gets what the umask leaves of 0666, as fopen would give it.
    const mode_t mask = umask(022);
    // The umask is set explicitly so that the result does not depend on the caller's: 0666 without
    // 022 is 0644.
    const fs::path fresh = dir / "fresh.wav";
    ASSERT_EQ(source.wave.save_wav(fresh.c_str()), 0);
    umask(mask);
    stat(fresh.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(WavContainer, SaveThroughALinkReplacesTheLinkedFile)
{
    scratch_dir dir;
    loaded source(dir.path());
    write_file(dir / "real.wav", "old");
    fs::create_symlink(dir / "real.wav", dir / "link.wav");
    ASSERT_EQ(source.wave.save_wav((dir / "link.wav").c_str()), 0);
    // is_symlink does not follow the link, so a save that put a regular file in the link's place
    // would fail here.
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(read_file(dir / "real.wav"), source.file);
}

TEST(WavContainer, SaveWritesDevicesDirectlyAndReportsTheirFailures)
{
    scratch_dir dir;
    loaded source(dir.path());
    EXPECT_EQ(source.wave.save_wav("/dev/null"), 0);
    // A save that renamed a finished file over its target could turn the device into a regular
    // file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Every write to /dev/full fails; stdio only finds out when it flushes.
    EXPECT_EQ(source.wave.save_wav("/dev/full"), -3);
    // The successful save just before does not leave its name behind once a later one fails.
    EXPECT_STREQ(source.wave.output_path(), "");
}

// Both cases return -1, the code for a file that cannot be opened, and the existing directory must
// survive the attempt.
TEST(WavContainer, SaveCannotCreateInAMissingDirectoryOrOverADirectory)
{
    scratch_dir dir;
    loaded source(dir.path());
    EXPECT_EQ(source.wave.save_wav((dir / "missing" / "out.wav").c_str()), -1);
    fs::create_directory(dir / "folder");
    EXPECT_EQ(source.wave.save_wav((dir / "folder").c_str()), -1);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

}  // namespace
