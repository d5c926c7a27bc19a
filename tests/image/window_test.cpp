// The real window, end to end: each filter program on a generated picture
// under a virtual X server (Xvfb). The test finds the window by its title,
// checks that its client area is the picture's size, reads back every pixel
// and ends the program by a key on its standard input or by closing the window.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bmp_files.h"
#include "bmp_grayscale/grey_pixel.h"
#include "bmp_keep_green/keep_green_pixel.h"
#include "runs.h"
#include "scratch.h"
#include "wine.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

const char* const title = "表示ウィンドウ";
const char* const filters[] = {"bmp_keep_green", "bmp_keep_green_b", "bmp_grayscale"};
const char* const prompt = "Enterキーを押せば終わります...";
constexpr auto patience = 60s;  // a slow, shared machine may take long; a working run takes well under a second

bool xvfb_installed()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        if (access((dirs.substr(start, end - start) + "/Xvfb").c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// An Xvfb of our own on a display number that it picks itself as free.
class x_server {
public:
    x_server() : server_(xvfb::start({"-screen", "0", "800x600x24"}, patience))
    {
        if (!server_.name.empty()) {
            display_ = XOpenDisplay(server_.name.c_str());
        }
    }
    ~x_server()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        xvfb::stop(server_);
    }
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    Display* display() const { return display_; }
    const std::string& name() const { return server_.name; }

    // The viewable top-level window with this title, once there is one.
    std::optional<Window> find(const std::string& wanted, clock_type::time_point deadline)
    {
        const Atom name_atom = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        while (clock_type::now() < deadline) {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            std::optional<Window> found;
            if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
                for (unsigned n = 0; n < count && !found; ++n) {
                    XWindowAttributes attributes;
                    if (XGetWindowAttributes(display_, children[n], &attributes) != 0 &&
                        attributes.map_state == IsViewable && title_of(children[n], name_atom, utf8) == wanted) {
                        found = children[n];
                    }
                }
                XFree(children);
            }
            if (found) {
                return found;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    // Lays a black window over the whole screen and takes it away again: what
    // lay under it must be painted anew.
    void cover_and_uncover()
    {
        const Window root = DefaultRootWindow(display_);
        const Window cover = XCreateSimpleWindow(display_, root, 0, 0, 800, 600, 0, 0, BlackPixel(display_, 0));
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(display_, cover, CWOverrideRedirect, &attributes);
        XMapRaised(display_, cover);
        XSync(display_, False);
        XDestroyWindow(display_, cover);
        XSync(display_, False);
    }

    // Asks the window to close, as the close box of a window manager does.
    void close_window(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

private:
    std::string title_of(Window window, Atom name_atom, Atom utf8)
    {
        Atom type;
        int format;
        unsigned long items, left;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display_, window, name_atom, 0, 1024, False, utf8, &type, &format, &items, &left,
                               &data) == Success &&
            data != nullptr) {
            text.assign(reinterpret_cast<char*>(data), items);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return text;
    }

    xvfb::server server_;
    Display* display_ = nullptr;
};

// What the screen should show: row 0 is the top line.
using screen_rows = std::vector<std::vector<bmp_files::pixel>>;

screen_rows expected_screen(const bmp_files::picture& stored, const std::string& program)
{
    const bool bottom_up = stored.height > 0;
    const int rows = bottom_up ? stored.height : -stored.height;
    screen_rows screen(rows);
    for (int row = 0; row < rows; ++row) {
        for (int x = 0; x < stored.width; ++x) {
            bmp_files::pixel p = stored.pixels[static_cast<std::size_t>(row) * stored.width + x];
            // A top-down picture has a negative height, so the filter's loop runs no row.
            if (bottom_up) {
                unsigned char bytes[3] = {p.blue, p.green, p.red};
                program == "bmp_grayscale" ? to_grey(bytes) : keep_green(bytes);
                p = {bytes[0], bytes[1], bytes[2]};
            }
            screen[bottom_up ? rows - 1 - row : row].push_back(p);
        }
    }
    return screen;
}

// The first difference between the window's pixels and the expected ones, or "".
std::string difference(Display* display, Window window, const screen_rows& expected)
{
    const int height = static_cast<int>(expected.size());
    const int width = static_cast<int>(expected[0].size());
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return "no image";
    }
    std::string found;
    for (int y = 0; y < height && found.empty(); ++y) {
        for (int x = 0; x < width && found.empty(); ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            const bmp_files::pixel want = expected[y][x];
            const unsigned long wanted = static_cast<unsigned long>(want.red) << 16 | want.green << 8 | want.blue;
            if ((value & 0xFFFFFF) != wanted) {
                char text[100];
                std::snprintf(text, sizeof text, "at %d,%d: %06lx instead of %06lx", x, y, value & 0xFFFFFF, wanted);
                found = text;
            }
        }
    }
    XDestroyImage(image);
    return found;
}

struct showing {
    const char* program;
    int width, height;
    std::uint32_t info_size;
    bool by_key;          // else by closing the window
    const char* threads;  // OMP_NUM_THREADS
};

void PrintTo(const showing& run, std::ostream* out)
{
    *out << run.program << " " << run.width << " x " << run.height << (run.by_key ? ", key" : ", close") << ", "
         << run.threads << " threads";
}

class real_window : public testing::TestWithParam<showing> {};

TEST_P(real_window, ShowsTheFilteredPictureExactlyAndEndsWithThePrompt)
{
    if (!xvfb_installed()) {
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the real window is not tested";
    }
    const showing& run = GetParam();
    x_server server;
    ASSERT_NE(server.display(), nullptr) << "Xvfb did not start";

    harness::scratch_dir files;
    const bmp_files::picture stored = bmp_files::pattern(run.width, run.height, run.info_size);
    runner::run_options options;
    options.args = {files.write("shown.bmp", bmp_files::file_bytes(stored))};
    options.env["DISPLAY"] = server.name();
    options.env["OMP_NUM_THREADS"] = run.threads;
    options.unset_env = {"WAYLAND_DISPLAY", "GDK_BACKEND"};
    harness::child program(run.program, options);
    ASSERT_TRUE(program.wait_for_output(prompt, patience)) << program.output_so_far();

    const auto deadline = clock_type::now() + patience;
    const auto window = server.find(title, deadline);
    ASSERT_TRUE(window.has_value()) << "no window titled " << title;
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(server.display(), *window, &attributes), 0);
    const int rows = run.height < 0 ? -run.height : run.height;
    EXPECT_EQ(attributes.width, run.width);
    EXPECT_EQ(attributes.height, rows);

    // The first paint may come a little after the window is mapped.
    const screen_rows expected = expected_screen(stored, run.program);
    std::string mismatch = difference(server.display(), *window, expected);
    while (!mismatch.empty() && clock_type::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        mismatch = difference(server.display(), *window, expected);
    }
    EXPECT_EQ(mismatch, "");

    // Uncovered, the window shows the whole filtered picture again.
    server.cover_and_uncover();
    mismatch = difference(server.display(), *window, expected);
    while (!mismatch.empty() && clock_type::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        mismatch = difference(server.display(), *window, expected);
    }
    EXPECT_EQ(mismatch, "") << "after the window was uncovered";

    if (run.by_key) {
        program.send("q");
    } else {
        server.close_window(*window);
    }
    const auto result = program.finish(patience);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.ends_with(prompt)) << result.out;
    EXPECT_EQ(runner::lines(result.out).size(), 4u) << result.out;
    EXPECT_EQ(result.err, "");
}

// Windows widens a window with a title bar to its minimum tracking size
// (about 136 pixels outside, more with a larger title font), so every
// picture is wider than that: then its client area is the picture's size
// there as well.
INSTANTIATE_TEST_SUITE_P(EachFilter, real_window,
                         testing::Values(showing{"bmp_keep_green", 168, 20, 40, true, "3"},
                                         showing{"bmp_keep_green", 168, 20, 40, false, "3"},
                                         showing{"bmp_keep_green_b", 172, 24, 40, true, "2"},
                                         showing{"bmp_keep_green_b", 172, 24, 40, false, "2"},
                                         showing{"bmp_grayscale", 176, 48, 40, true, "4"},
                                         showing{"bmp_grayscale", 176, 48, 124, false, "4"},
                                         // Threads without a row do nothing.
                                         showing{"bmp_grayscale", 160, 4, 40, true, "8"},
                                         // Rows stored top-down: shown the other way up, left unfiltered.
                                         showing{"bmp_keep_green", 164, -8, 40, false, "2"}),
                         [](const testing::TestParamInfo<showing>& info) {
                             const showing& run = info.param;
                             return std::string(run.program) + "_" + std::to_string(run.width) + "x" +
                                    (run.height < 0 ? "minus" + std::to_string(-run.height)
                                                    : std::to_string(run.height)) +
                                    "_header" + std::to_string(run.info_size) + (run.by_key ? "_key" : "_close") + "_" +
                                    run.threads + "threads";
                         });

// Without a path the file-open dialog comes up; closing it chooses nothing,
// so the empty path fails to open.
TEST(FileDialog, ClosingTheDialogChoosesNothing)
{
    if (!xvfb_installed()) {
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the real dialog is not tested";
    }
    x_server server;
    ASSERT_NE(server.display(), nullptr) << "Xvfb did not start";
    for (const char* program_name : filters) {
        runner::run_options options;
        options.env["DISPLAY"] = server.name();
        options.env["GSETTINGS_BACKEND"] = "memory";  // no settings service on a bare X server
        options.unset_env = {"WAYLAND_DISPLAY", "GDK_BACKEND"};
        harness::child program(program_name, options);
        // The dialog has no title of its own; GTK shows the program's name,
        // Windows its own title for the dialog ("開く" in Japanese).
        const std::string dialog_title = harness::under_wine() ? "開く" : program_name;
        const auto dialog = server.find(dialog_title, clock_type::now() + patience);
        ASSERT_TRUE(dialog.has_value()) << "no dialog of " << program_name;
        server.close_window(*dialog);
        const auto result = program.finish(patience);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 255) << program_name;
        EXPECT_EQ(result.out, "") << program_name;
        // GTK may add its own warnings before; the program's message is the last.
        EXPECT_TRUE(result.err.ends_with("エラー：ファイルのオープンに失敗.\n")) << result.err;
    }
}

// On a system whose own code page is not Japanese (a Western Windows, or Wine
// under a C locale) the title still reads 表示ウィンドウ: it reaches the window
// system in UTF-16 there, not in the system's code page.
TEST(WindowTitle, ReadsRightUnderAWesternLocale)
{
    if (!xvfb_installed()) {
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the real window is not tested";
    }
    x_server server;
    ASSERT_NE(server.display(), nullptr) << "Xvfb did not start";
    harness::scratch_dir files;
    runner::run_options options;
    options.args = {files.write("shown.bmp", bmp_files::file_bytes(bmp_files::pattern(168, 20)))};
    options.env = {{"DISPLAY", server.name()}, {"LC_ALL", "C"}, {"LANG", "C"}};
    options.unset_env = {"WAYLAND_DISPLAY", "GDK_BACKEND"};
    harness::child program("bmp_grayscale", options);
    ASSERT_TRUE(program.wait_for_output(prompt, patience)) << program.output_so_far();
    EXPECT_TRUE(server.find(title, clock_type::now() + patience).has_value()) << "no window titled " << title;
    program.send("q");
    EXPECT_EQ(program.finish(patience).status, 0);
}

}  // namespace
