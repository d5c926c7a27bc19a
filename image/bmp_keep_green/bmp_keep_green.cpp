// Loads a 24-bit BMP picture, keeps only the green component of every pixel
// with an OpenMP loop over the rows, prints the loop's cycle count and shows
// the result until a key is pressed. A second argument turns the viewer off.
#include <cstddef>
#include <cstdint>

#include "bmp_keep_green/keep_green_pixel.h"
#include "bmpview/bmpview.h"
#include "platform/cycle_count.h"

void apply_filter(int width, int height)
{
    unsigned char* const bits = image_bits;
    const std::uint64_t first = platform::read_cycle_counter();
    // Every row belongs to one thread, and rows do not overlap: no lock needed.
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        unsigned char* const row = bits + static_cast<std::size_t>(y) * 3 * width;
        for (int x = 0; x < width; ++x) {
            keep_green(row + 3 * static_cast<std::size_t>(x));
        }
    }
    const std::uint64_t second = platform::read_cycle_counter();
    platform::print_cycle_count(" openMP mode,", " counter= %lu\n", first, second);
}

int main(int argc, char* argv[])
{
    int show_view = 1;
    char path[path_buffer_size] = "";
    if (argc > 1) {
        if (copy_bmp_path(argv[1], path) != 0) {
            return -1;
        }
    } else {
        select_bmp_file(path);  // a cancelled dialog leaves the path empty, which fails to open
    }
    if (argc > 2) {
        show_view = 0;
    }
    if (load_bmp_image(path) == -1) {
        return -1;
    }
    apply_filter(bmp_width(), bmp_height());
    if (show_view == 1) {
        run_viewer();
    }
    release_image();
    return 0;
}
