// Writes the seed corpus of bmp_fuzzer into the directory given: pictures
// crafted like those of the loader tests, sound ones of several shapes and
// ones whose header fields break a check each.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bmp_files.h"

using namespace bmp_files;

namespace {

// Takes the bytes by value, so `small` stays whole for the seeds that follow.
std::string changed32(std::string bytes, std::size_t at, std::uint32_t value)
{
    put32(bytes, at, value);
    return bytes;
}

std::string changed16(std::string bytes, std::size_t at, std::uint16_t value)
{
    put16(bytes, at, value);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmp_seeds <directory>\n");
        return 2;
    }
    const std::string small = file_bytes(pattern(4, 2));
    // Against load_bmp_image: size14 leaves nothing to read after the 14-byte file header;
    // offset_inside_header puts the pixels at byte 2, before byte 54 where the headers end; tall
    // asks for 3 * 4 * 1000 = 12000 bytes, far more than the file holds. width_negative is -4,
    // which passes the multiple-of-four test and is refused only by the range check; height_min is
    // -2147483648, whose row count needs more than a signed 32-bit number.
    const std::vector<std::pair<const char*, std::string>> seeds = {
        {"small", small},
        {"wide", file_bytes(pattern(32, 3))},
        {"top_down", file_bytes(pattern(4, -2))},
        {"flat", file_bytes(pattern(4, 0))},
        {"tail", file_bytes(pattern(8, 2)) + std::string(100, 'x')},
        {"short", small.substr(0, 13)},
        {"not_bm", "MB" + small.substr(2)},
        {"bits8", changed16(small, bi_bit_count, 8)},
        {"bits32", changed16(small, bi_bit_count, 32)},
        {"width30", file_bytes(pattern(30, 1))},
        {"size_beyond_file", changed32(small, bf_size, 1000)},
        {"size14", changed32(small, bf_size, 14)},
        {"offset_beyond", changed32(small, bf_off_bits, 5000)},
        {"offset_inside_header", changed32(small, bf_off_bits, 2)},
        {"tall", changed32(small, bi_height, 1000)},
        {"height_min", changed32(small, bi_height, 0x80000000u)},
        {"width_negative", changed32(small, bi_width, 0xFFFFFFFCu)},
    };
    for (const auto& [name, bytes] : seeds) {
        std::FILE* out = std::fopen((std::filesystem::path(argv[1]) / (std::string(name) + ".bmp")).c_str(), "wb");
        // The seed is written as one item, so fwrite returns 1 only when all of it was taken;
        // fclose counts too, because buffered bytes may fail to reach the disk only then.
        if (out == nullptr || std::fwrite(bytes.data(), bytes.size(), 1, out) != 1 || std::fclose(out) != 0) {
            std::fprintf(stderr, "cannot write the seed %s\n", name);
            return 1;
        }
    }
    return 0;
}
