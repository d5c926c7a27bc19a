// Any file through the image programs' road: load_bmp_image, then the pixel
// passes of both filters over the loaded rows, as their apply_filter walks
// them (rows 0 to biHeight - 1, each 3 * biWidth bytes from image_bits),
// then release_image. The block is allocated to the byte, so ASan sees any
// pixel that the loader let lie outside it.
#include <cstddef>
#include <cstdint>

#include "bmp_grayscale/grey_pixel.h"
#include "bmp_keep_green/keep_green_pixel.h"
#include "bmpview/bmpview.h"
#include "scratch_files.h"

namespace {

template <typename Operation>
void pixel_pass(Operation operation)
{
    const int width = bmp_width();
    const int height = bmp_height();
    // A picture 0 pixels wide may claim two billion rows; walking them, with
    // nothing to touch in any, would only time the fuzzer out.
    if (width <= 0) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        unsigned char* const row = image_bits + static_cast<std::size_t>(y) * 3 * width;
        for (int x = 0; x < width; ++x) {
            operation(row + 3 * static_cast<std::size_t>(x));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string input = scratch_files::write("in.bmp", bytes, size);
    if (load_bmp_image(input.c_str()) != 0) {
        if (image_block != nullptr) {
            __builtin_trap();  // a failed load keeps nothing
        }
        return 0;
    }
    pixel_pass(keep_green);
    pixel_pass(to_grey);
    release_image();
    return 0;
}
