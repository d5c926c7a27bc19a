// The Windows zip as a learner gets it: unpacked into an empty folder, it
// holds every program, the tour, the samples and the README, and the tour
// started from that folder finds the programs beside itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "programs.h"
#include "runs.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const char* const folder_name = "parallel-lessons-windows-x64";

std::string head_of(const fs::path& file, std::size_t size)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

class unpacked_zip : public testing::Test {
protected:
    void SetUp() override
    {
        // The Windows suite names the zip that the windows build made.
        const char* zip = std::getenv("COLLECTION_PACKAGE");
        if (zip == nullptr) {
            GTEST_SKIP() << "COLLECTION_PACKAGE names no zip: the Windows suite (scripts/test windows) checks it";
        }
        ASSERT_TRUE(fs::is_regular_file(zip)) << zip << " is missing: cmake --build --preset windows --target package";
        const std::string unpack = "cd '" + scratch_.path().string() + "' && cmake -E tar xf '" + zip + "'";
        ASSERT_EQ(std::system(unpack.c_str()), 0) << unpack;
        folder_ = scratch_ / folder_name;
    }

    harness::scratch_dir scratch_{"package-test"};
    fs::path folder_;
};

TEST_F(unpacked_zip, HoldsEveryProgramTheTourTheSamplesAndTheReadme)
{
    for (const auto& entry : tour::programs()) {
        EXPECT_TRUE(fs::is_regular_file(folder_ / (std::string(entry.name) + ".exe"))) << entry.name;
    }
    for (const char* file : {"tour.exe", "README.txt", "sample.wav", "sample.bmp"}) {
        EXPECT_TRUE(fs::is_regular_file(folder_ / file)) << file;
    }
    EXPECT_EQ(head_of(folder_ / "sample.wav", 4), "RIFF");
    EXPECT_EQ(head_of(folder_ / "sample.bmp", 2), "BM");
    std::ifstream readme(folder_ / "README.txt");
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    EXPECT_THAT(text, HasSubstr("set OMP_NUM_THREADS=4"));
    EXPECT_THAT(text, HasSubstr("tour.exe"));
}

TEST_F(unpacked_zip, TheTourFromTheFolderRunsTheFirstSubsystem)
{
    // The programs are found beside tour.exe, with nothing of the suite's settings.
    setenv("COLLECTION_BIN_DIR", folder_.string().c_str(), 1);
    runner::run_options options;
    options.args = {"--subsystem", "begin", "--plain"};
    options.working_dir = folder_.string();
    options.raw = true;  // the tour prints UTF-8, with the line ends of Windows
    options.unset_env = {"COLLECTION_BIN_DIR", "COLLECTION_LAUNCHER", "COLLECTION_EXE_SUFFIX",
                         "COLLECTION_TEXT_CHARSET", "OMP_NUM_THREADS"};
    const auto run = harness::run_program("tour", options);
    const std::string out = runner::unix_line_ends(run.out);
    EXPECT_EQ(run.status, 0) << out << run.err;
    EXPECT_THAT(out, HasSubstr("$ mode_banner.exe\n    OpenMP mode!\n  [status 0]\n"));
    EXPECT_THAT(out, HasSubstr("-- local_copies_threads --"));
    EXPECT_THAT(out, testing::Not(HasSubstr("not built yet")));
    EXPECT_THAT(out, HasSubstr("The tour is over."));
}

}  // namespace
