// Crafted BMP files, for the image tests and the seeds of the BMP fuzzer: a
// well-formed 24-bit picture whose header fields can be changed one by one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "little_endian.h"

namespace bmp_files {

// One pixel as stored: blue, green, red.
struct pixel {
    unsigned char blue, green, red;
};

struct picture {
    std::int32_t width = 4;
    std::int32_t height = 2;
    std::vector<pixel> pixels;     // stored rows, first stored row first
    std::uint32_t info_size = 40;  // 108 or 124 for the later headers that other tools write
};

// A picture of the given size with a different colour in every pixel.
inline picture pattern(std::int32_t width, std::int32_t height, std::uint32_t info_size = 40)
{
    picture made{width, height, {}, info_size};
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    for (std::int64_t y = 0; y < rows; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            made.pixels.push_back({static_cast<unsigned char>(x * 37 + y * 11 + 5),
                                   static_cast<unsigned char>(x * 13 + y * 59 + 100),
                                   static_cast<unsigned char>(x * 7 + y * 3 + 200)});
        }
    }
    return made;
}

// Rewrites a field of a file's bytes.
using little_endian::put16;
using little_endian::put32;

// The bytes of a well-formed file: file header, info header, pixels.
inline std::string file_bytes(const picture& shown)
{
    const std::uint32_t bits_offset = 14 + shown.info_size;
    std::string bytes(bits_offset, '\0');
    for (const auto& p : shown.pixels) {
        bytes += static_cast<char>(p.blue);
        bytes += static_cast<char>(p.green);
        bytes += static_cast<char>(p.red);
    }
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));  // bfSize
    put32(bytes, 10, bits_offset);                              // bfOffBits
    put32(bytes, 14, shown.info_size);                          // biSize
    put32(bytes, 18, static_cast<std::uint32_t>(shown.width));
    put32(bytes, 22, static_cast<std::uint32_t>(shown.height));
    put16(bytes, 26, 1);                                                    // biPlanes
    put16(bytes, 28, 24);                                                   // biBitCount
    put32(bytes, 34, static_cast<std::uint32_t>(shown.pixels.size() * 3));  // biSizeImage
    put32(bytes, 38, 2835);                                                 // 72 dots per inch, both ways
    put32(bytes, 42, 2835);
    return bytes;
}

// Field offsets in the file.
constexpr std::size_t bf_size = 2, bf_off_bits = 10, bi_size = 14, bi_width = 18, bi_height = 22, bi_bit_count = 28;

}  // namespace bmp_files
