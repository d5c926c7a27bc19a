// A filter run with the viewer off loads no window system: GTK and the
// libraries under it would take most of a small picture's run to load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "bmp_files.h"
#include "runs.h"
#include "scratch.h"
#include "wine.h"

namespace {

class ViewerOff : public testing::TestWithParam<const char*> {};

TEST_P(ViewerOff, LoadsNoWindowSystem)
{
    SKIP_UNDER_WINE("the Windows programs link the window system of Windows itself");
    harness::scratch_dir files;
    runner::run_options options;
    options.args = {files.write("small.bmp", bmp_files::file_bytes(bmp_files::pattern(8, 4))), "off"};
    options.env["LD_DEBUG"] = "files";  // the dynamic loader names every library it loads
    const auto result = harness::run_program(GetParam(), options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.err, testing::HasSubstr("libc.so"));  // the loader did report
    EXPECT_THAT(result.err, testing::Not(testing::HasSubstr("libgtk")));
    EXPECT_THAT(result.err, testing::Not(testing::HasSubstr("platform_gtk")));
}

INSTANTIATE_TEST_SUITE_P(EachFilter, ViewerOff, testing::Values("bmp_keep_green", "bmp_keep_green_b", "bmp_grayscale"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
