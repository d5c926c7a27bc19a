// The viewer's logic and the file choice against the fake window system: the
// window size, the window procedure, and how the wait ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp_files.h"
#include "bmpview/bmpview.h"
#include "case_name.h"
#include "fake_gui.h"
#include "platform/file_dialog.h"
#include "sanitizer_check.h"
#include "scratch.h"
#include "text.h"

namespace {

using harness::PrintTo;
using platform::wm_close;
using platform::wm_destroy;
using platform::wm_paint;
using platform::wm_quit;

// A loaded picture of the given size, as load_bmp_image leaves it.
class viewer : public testing::Test {
protected:
    // The fake's state is shared by the tests, so each one starts from a fresh log and adds its
    // own settings after this.
    void SetUp() override { fake::reset(); }
    void TearDown() override
    {
        // Cleared, not released: the bytes belong to block_, which frees them itself, and the
        // globals must not point into it once the fixture is gone.
        image_block = nullptr;
        image_bits = nullptr;
    }
    void picture(int width, int height)
    {
        // Dropping the 14 bytes of the BMP file header leaves the info header at the start of the
        // block. Its 40 bytes put the pixels at offset 40. A second call replaces the string, so
        // pointers taken from the first are no longer valid.
        block_ = bmp_files::file_bytes(bmp_files::pattern(width, height)).substr(14);
        image_block = reinterpret_cast<unsigned char*>(block_.data());
        image_bits = image_block + 40;
    }
    // Formats an address so that an expected log entry can name the exact pointer the drawing call
    // received.
    std::string pointer(const void* p)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%p", p);
        return text;
    }
    // Counts entries equal to the whole text; a longer entry that merely contains it does not
    // count.
    int count(const std::string& entry)
    {
        const auto& log = fake::now().log;
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }
    // Runs the wait and returns what it printed.
    std::string run()
    {
        testing::internal::CaptureStdout();
        run_viewer();
        return testing::internal::GetCapturedStdout();
    }

private:
    // Owns the bytes behind image_block and image_bits, so it has to live as long as the test uses
    // them.
    std::string block_;
};

struct window_size {
    const char* name;
    int width, height;
    // The complete log entry expected for the creation, with style, position and outer size.
    const char* created;
};

class ViewerWindowSize : public viewer, public testing::WithParamInterface<window_size> {};

TEST_P(ViewerWindowSize, ComesFromTheThreeMetricsSoTheClientAreaIsThePicture)
{
    const auto& test = GetParam();
    picture(test.width, test.height);
    EXPECT_EQ(create_view_window(), fake::window());
    // ElementsAre fixes the order and allows no further entry. In the Windows numbering metric 4
    // is the title bar's height, 7 and 8 the width and height of a fixed frame.
    EXPECT_THAT(fake::now().log, testing::ElementsAre("instance", "register TEST style 0 own module", "metric 4",
                                                      "metric 7", "metric 8", test.created));
    EXPECT_EQ(fake::now().procedure, &view_window_proc);
}

// With no rows only the frame is left: 4 + 2 x 3 = 10 wide, 0 + 2 x 4 + 20 = 28 high.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ViewerWindowSize,
    testing::Values(
        // 640 + 2 x 3 wide, 480 + 2 x 4 + 20 high.
        window_size{"bottom_up", 640, 480, "create TEST 表示ウィンドウ 10080000 -2147483648 -2147483648 646 x 508"},
        // Rows stored top-down make a window just as high.
        window_size{"top_down", 640, -480, "create TEST 表示ウィンドウ 10080000 -2147483648 -2147483648 646 x 508"},
        window_size{"no_rows", 4, 0, "create TEST 表示ウィンドウ 10080000 -2147483648 -2147483648 10 x 28"}),
    harness::row_name);

// The log ends at the refused registration, which shows that the function returns before it asks
// for a metric or creates anything.
TEST_F(viewer, ReadsNoMetricAndMakesNoWindowWhenTheClassIsRefused)
{
    picture(8, 8);
    fake::now().registration_works = false;
    EXPECT_EQ(create_view_window(), nullptr);
    const std::vector<std::string> expected = {"instance", "register TEST style 0 own module"};
    EXPECT_EQ(fake::now().log, expected);
}

// The parameter is the height as stored in the header; its sign gives the row order.
class ViewerPaint : public viewer, public testing::WithParamInterface<int> {};

TEST_P(ViewerPaint, DrawsTheWholePictureUnscaledFromTheLoadedBytes)
{
    picture(640, GetParam());
    EXPECT_EQ(view_window_proc(fake::window(), wm_paint, 0, 0), 0);
    // Both heights must give this same entry: size and line count are the absolute 480, while the
    // header is passed from the loaded block, where the sign still tells the row order. Drawing
    // has to lie between the begin and the end of the paint.
    EXPECT_THAT(fake::now().log, testing::ElementsAre("begin paint",
                                                      "draw context 0 0 640 480 0 0 0 480 " + pointer(image_bits) +
                                                          " " + pointer(image_block) + " 0",
                                                      "end paint"));
}

INSTANTIATE_TEST_SUITE_P(Heights, ViewerPaint, testing::Values(480, -480),
                         [](const auto& info) { return info.param < 0 ? "top_down" : "bottom_up"; });

TEST_F(viewer, AnswersTheDestroyWithTheQuitAndHandsEverythingElseOn)
{
    picture(4, 4);
    EXPECT_EQ(view_window_proc(fake::window(), wm_destroy, 0, 0), 0);
    // The fake's default handler answers 1000 plus the message number, so 1256 here shows that its
    // result is returned, and the log entry shows both parameters arriving unchanged.
    EXPECT_EQ(view_window_proc(fake::window(), 0x0100, 65, 7), 1000 + 0x0100);
    const std::vector<std::string> expected = {"quit 0", "default 256 65 7"};
    EXPECT_EQ(fake::now().log, expected);
}

TEST_F(viewer, AKeyEndsTheWaitThroughTheDestroyMessageTakingThatOneKey)
{
    picture(4, 4);
    fake::keys_at({3});
    EXPECT_EQ(run(), "Enterキーを押せば終わります...");
    const auto& state = fake::now();
    EXPECT_EQ(state.keys_taken, 1);
    EXPECT_EQ(count("post 2 to the window"), 1);
    EXPECT_EQ(count("quit 0"), 1);
    EXPECT_EQ(state.quits_taken, 1);
    // The key is seen in pass 3, its destroy is taken in pass 4 and the quit in pass 5.
    EXPECT_EQ(state.peeks, 5);      // the destroy is taken in the next pass, the quit in the one after
    EXPECT_FALSE(state.destroyed);  // the window is left to the program's end
    EXPECT_EQ(state.sessions_open, 0);
    EXPECT_EQ(state.log.back(), "session closed");
}

TEST_F(viewer, ClosingTheWindowEndsTheWaitWithoutTakingAKey)
{
    picture(4, 4);
    // The close arrives in pass 4. The default handling destroys the window within that pass, so
    // no destroy has to be posted and the quit is taken in pass 5.
    fake::now().close_at = 4;
    fake::keys_at({1000});  // a key that comes only after the end
    EXPECT_EQ(run(), "Enterキーを押せば終わります...");
    const auto& state = fake::now();
    EXPECT_EQ(state.keys_taken, 0);
    EXPECT_TRUE(state.destroyed);
    EXPECT_EQ(count("default 16 0 0"), 1);
    EXPECT_EQ(count("quit 0"), 1);
    EXPECT_EQ(state.peeks, 5);
}

TEST_F(viewer, KeysWhileTheQuitIsPendingEachTakeOneKeyAndChangeNothing)
{
    picture(4, 4);
    // Passes 3 to 6 take a key each, though three of them are due at pass 4. Their destroys follow
    // one pass behind, and a pending quit is handed out after the posted messages.
    fake::keys_at({3, 4, 4, 4});
    run();
    const auto& state = fake::now();
    // One key per pass that sees one: each posts a destroy, answered by
    // another quit request; the queue holds one quit, taken last.
    EXPECT_EQ(state.keys_taken, 4);
    EXPECT_EQ(count("post 2 to the window"), 4);
    EXPECT_EQ(count("dispatch 2"), 4);
    EXPECT_EQ(state.quits_taken, 1);
    EXPECT_EQ(count("take key while none waits"), 0);
}

TEST_F(viewer, PaintsAndPassesOnOtherMessagesWhileWaiting)
{
    picture(4, 4);
    fake::keys_at({4});
    // Posted before the wait starts, so it is already queued in the first pass, well ahead of the
    // key in pass 4.
    platform::post_message(fake::window(), wm_paint, 0, 0);
    run();
    EXPECT_EQ(count("begin paint"), 1);
    EXPECT_EQ(count("translate 15"), 1);
    EXPECT_EQ(fake::now().quits_taken, 1);
}

struct windowless_end {
    const char* name;
    bool input_ended;
    // Negative when no key is to come.
    int key_at;
    int keys_taken;
};

class ViewerWithoutWindow : public viewer, public testing::WithParamInterface<windowless_end> {};

TEST_P(ViewerWithoutWindow, EndsTheWaitByAKeyOrTheEndOfTheInput)
{
    const auto& test = GetParam();
    picture(4, 4);
    fake::now().creation_works = false;
    fake::now().input_ended = test.input_ended;
    if (test.key_at >= 0) {
        fake::keys_at({test.key_at});
    }
    EXPECT_EQ(run(), "Enterキーを押せば終わります...");
    EXPECT_EQ(fake::now().keys_taken, test.keys_taken);
    EXPECT_EQ(fake::now().quits_taken, 1);
    // A destroy posted without a window would reach no window procedure, and so would never lead
    // to a quit. The wait has to request the quit directly.
    EXPECT_EQ(count("post 2 elsewhere"), 0);
    EXPECT_EQ(count("pass limit"), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, ViewerWithoutWindow,
                         testing::Values(windowless_end{"a_key", false, 3, 1},
                                         windowless_end{"the_end_of_the_input", true, -1, 0}),
                         harness::row_name);

TEST(FileChoice, ShowsTheDialogWithItsSettingsAndCopiesOnlyAConfirmedPath)
{
    fake::reset();
    fake::now().dialog_answer = "/home/user/flower.bmp";
    char path[path_buffer_size] = "";
    EXPECT_EQ(select_bmp_file(path), 1);
    EXPECT_STREQ(path, "/home/user/flower.bmp");
    const auto& state = fake::now();
    // The filter contains NULs, so the length is given explicitly. sizeof counts the literal's own
    // terminator too, which makes up the second of the two NULs that end the list.
    EXPECT_EQ(state.dialog_filter, std::string("BMPファイル(*.bmp)\0*.bmp\0\0", sizeof "BMPファイル(*.bmp)\0*.bmp\0"));
    EXPECT_EQ(state.dialog_file_before, "");
    EXPECT_EQ(state.dialog_index, 1u);
    EXPECT_EQ(state.dialog_max_file, 256u);
    EXPECT_EQ(state.dialog_flags, platform::ofn_file_must_exist | platform::ofn_hide_readonly);

    // After the reset no answer is set, so the dialog counts as cancelled.
    fake::reset();
    char kept[path_buffer_size] = "";
    EXPECT_EQ(select_bmp_file(kept), 0);
    EXPECT_STREQ(kept, "");
}

// Runs load_bmp_image in a child process whose address space is too small for
// the block, and returns its status with what it printed on standard error.
std::pair<int, std::string> load_with_little_memory(const std::string& path, const std::string& err_path)
{
    // The limit applies to a whole process and the hard limit is lowered too, so a child takes it
    // and the test process keeps its memory.
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(err_path.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        const rlimit limit{1u << 30, 1u << 30};
        setrlimit(RLIMIT_AS, &limit);
        const int result = load_bmp_image(path.c_str());
        // _exit does not flush the stdio buffers, so the message has to be written out first. It
        // also keeps the child from running the test program's exit handlers.
        std::fflush(nullptr);
        _exit(result == -1 && image_block == nullptr ? 255 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which neither of its own two statuses, 255 and 1, can be
    // mistaken for.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, harness::read_file(err_path)};
}

TEST(BmpLoader, RefusesABlockThatCannotBeAllocated)
{
    // A sanitizer's runtime cannot run in a small address space.
    if (harness::sanitizer_build) {
        GTEST_SKIP() << "a sanitizer cannot run in a small address space";
    }
    harness::scratch_dir files;
    std::string bytes = bmp_files::file_bytes(bmp_files::pattern(4, 1));
    // The header claims almost 4 GiB for a file of one short row. That is beyond the child's limit
    // of 1 GiB, so the allocation fails.
    bmp_files::put32(bytes, bmp_files::bf_size, 0xFFFFFFF0u);
    const auto [status, err] =
        load_with_little_memory(files.write("big.bmp", bytes), (files.path() / "err.txt").string());
    EXPECT_EQ(status, 255);
    EXPECT_EQ(err, "エラー：メモリが足りない.\n");
}

TEST(BmpLoader, GivesTheBlockBackAfterEveryRefusalAndKeepsItAfterALoad)
{
    harness::scratch_dir files;
    std::string bad = bmp_files::file_bytes(bmp_files::pattern(4, 1));
    bmp_files::put16(bad, bmp_files::bi_bit_count, 8);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_bmp_image(files.write("bad.bmp", bad).c_str()), -1);
    EXPECT_EQ(image_block, nullptr);

    const std::string good = bmp_files::file_bytes(bmp_files::pattern(8, 2));
    EXPECT_EQ(load_bmp_image(files.write("good.bmp", good).c_str()), 0);
    // Both captures end before the ASSERT below, which leaves the test at once when it fails.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(image_block, nullptr);
    EXPECT_EQ(image_bits, image_block + 40);
    // The block must equal the file from its info header on, byte for byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image_block), good.size() - 14), good.substr(14));
    // This block comes from the loader, not from a fixture, so the test has to release it itself.
    release_image();
    EXPECT_EQ(image_block, nullptr);
    release_image();  // nothing left to free
}

}  // namespace
