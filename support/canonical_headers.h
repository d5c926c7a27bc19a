// The plain file headers that the tour and the performance report write in
// front of the samples and pixels they make: a canonical 44-byte header of a
// stereo PCM WAV file, and a 54-byte header of a bottom-up 24-bit BMP.
#pragma once

#include <cstdint>
#include <string>

#include "little_endian.h"

namespace canonical {

using little_endian::append16;
using little_endian::append32;

// `data_bytes` must leave room for the 36 header bytes counted in the RIFF size.
inline std::string stereo_wav_header(unsigned bits, std::uint32_t rate, std::uint32_t data_bytes)
{
    const unsigned block = 2 * bits / 8;
    std::string bytes = "RIFF";
    append32(bytes, 36 + data_bytes);
    bytes += "WAVEfmt ";
    append32(bytes, 16);
    append16(bytes, 1);  // PCM
    append16(bytes, 2);  // channels
    append32(bytes, rate);
    append32(bytes, rate * block);  // bytes per second
    append16(bytes, block);
    append16(bytes, bits);
    bytes += "data";
    append32(bytes, data_bytes);
    return bytes;
}

// `width` a multiple of 4, so that the rows need no padding.
inline std::string bmp_header(std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t pixel_bytes = 3 * width * height;
    std::string bytes = "BM";
    append32(bytes, 14 + 40 + pixel_bytes);
    append32(bytes, 0);        // reserved
    append32(bytes, 14 + 40);  // offset of the pixels
    append32(bytes, 40);       // info header size
    append32(bytes, width);
    append32(bytes, height);
    append16(bytes, 1);   // planes
    append16(bytes, 24);  // bits per pixel
    append32(bytes, 0);   // no compression
    append32(bytes, pixel_bytes);
    append32(bytes, 2835);  // 72 dpi
    append32(bytes, 2835);
    append32(bytes, 0);
    append32(bytes, 0);
    return bytes;
}

}  // namespace canonical
